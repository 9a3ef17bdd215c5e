#pragma once

// Finding text in the whole book: every chapter's visible text (winbook::ChapterPlainText)
// searched in reading order. A match is known by its chapter and by which occurrence of
// the text in that chapter it is, so the page can find the same one in what it shows
// (where pictures and paragraph ends count differently).

#include <string>
#include <string_view>
#include <vector>

namespace winbook {
class TBook;
}

namespace winreader {

struct TBookMatch
{
    int Chapter = -1;
    int Occurrence = 0; // 0 for the chapter's first match
    std::wstring Line;  // the paragraph around the match, for the results list
};

// The starts of the matches of `text` in `haystack`, one after the other (a match starts
// after the end of the one before).
std::vector<size_t> FindAll(std::wstring_view haystack, std::wstring_view text, bool matchCase,
                            size_t limit = size_t(-1));

// Every match of `text` in the book, in reading order, at most `limit`. Chapters that
// cannot be read are passed over (the page says so when one is shown).
std::vector<TBookMatch> SearchBook(winbook::TBook& book, std::wstring_view text, bool matchCase,
                                   size_t limit = 5000);

// The line shown for a match: the paragraph with at most `context` characters either side
// of it, blanks simplified, "…" where it was cut.
std::wstring MatchLine(std::wstring_view paragraph, size_t start, size_t length, size_t context = 40);

} // namespace winreader
