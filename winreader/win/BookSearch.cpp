/*
 * Searches every chapter's plain text for a string and returns each hit with its chapter, its
 * number within that chapter and a short line of context. SearchBook widens each chapter's text,
 * gets hit positions from FindAll and builds each context line with MatchLine, sharing one limit
 * across all chapters. Chapters whose text cannot be read are skipped.
 */
#include "win/BookSearch.h"

#include "WinBook.h"
#include "win/Text.h"

#include <algorithm>

namespace winreader {

// Hits do not overlap, because each search resumes after the previous match: "aa" in "aaa" is
// found only at 0. An empty text finds nothing, and no more than limit hits are returned.
std::vector<size_t> FindAll(std::wstring_view haystack, std::wstring_view text, bool matchCase, size_t limit)
{
    std::vector<size_t> starts;
    if (text.empty()) return starts;
    const std::wstring foldedHaystack = matchCase ? std::wstring() : Folded(haystack);
    const std::wstring foldedText = matchCase ? std::wstring() : Folded(text);
    const std::wstring_view in = matchCase ? haystack : std::wstring_view(foldedHaystack);
    const std::wstring_view what = matchCase ? text : std::wstring_view(foldedText);
    for (size_t at = in.find(what); at != std::wstring_view::npos && starts.size() < limit;
         at = in.find(what, at + what.size()))
        starts.push_back(at);
    return starts;
}

std::wstring MatchLine(std::wstring_view paragraph, size_t start, size_t length, size_t context)
{
    // Takes up to context characters on each side, clipped to the paragraph, and marks each cut
    // side with an ellipsis. With start 50, length 4 and context 10, the line covers 40 to 64.
    const size_t from = start > context ? start - context : 0;
    const size_t to = std::min(paragraph.size(), start + length + context);
    std::wstring line = Simplified(paragraph.substr(from, to - from));
    if (from > 0) line.insert(line.begin(), L'\u2026');
    if (to < paragraph.size()) line += L'\u2026';
    return line;
}

std::vector<TBookMatch> SearchBook(winbook::TBook& book, std::wstring_view text, bool matchCase, size_t limit)
{
    std::vector<TBookMatch> matches;
    if (text.empty()) return matches;
    for (int c = 0; c < int(book.Chapters().size()) && matches.size() < limit; ++c) {
        std::wstring plain;
        try {
            plain = Wide(winbook::ChapterPlainText(book.ChapterData(c)));
        } catch (const std::exception&) {
            continue;
        }
        int occurrence = 0;
        // Passing the remaining room keeps the total within limit. Occurrence counts hits within
        // the chapter from 0.
        for (const size_t at : FindAll(plain, text, matchCase, limit - matches.size())) {
            // The paragraph runs between the newlines around the hit, or to the ends of the text.
            const size_t begin = plain.rfind(L'\n', at);
            const size_t paragraphStart = begin == std::wstring::npos ? 0 : begin + 1;
            const size_t paragraphEnd = std::min(plain.find(L'\n', at), plain.size());
            TBookMatch match;
            match.Chapter = c;
            match.Occurrence = occurrence++;
            match.Line =
                MatchLine(std::wstring_view(plain).substr(paragraphStart, paragraphEnd - paragraphStart),
                          at - paragraphStart, text.size());
            matches.push_back(std::move(match));
        }
    }
    return matches;
}

} // namespace winreader
