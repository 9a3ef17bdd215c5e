/*
 * Finds text across a book's chapters. SearchBook loads each chapter the way the reader's page
 * does, through LoadChapterPage, so that a match's position fits the document the page shows.
 * MatchLine cuts the paragraph around a match down to a short line for the results list.
 */
#include "reader/BookSearch.h"

#include "platform/Errors.h"
#include "reader/Book.h"
#include "reader/ChapterDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QString MatchLine(const QString& paragraph, int start, int length, int context)
{
    // E.g. a paragraph of 200 characters, start 10, length 5, context 40: from is 0 and to is 55,
    // so the line gets an ellipsis at its end only.
    const int from = std::max(0, start - context);
    const int to = std::min(int(paragraph.size()), start + length + context);
    QString line = paragraph.mid(from, to - from).simplified();
    if (from > 0) line.prepend(QChar(0x2026));
    if (to < paragraph.size()) line.append(QChar(0x2026));
    return line;
}

QList<TBookMatch> SearchBook(TBook& book, const QString& text, bool matchCase, int limit)
{
    QList<TBookMatch> matches;
    if (text.isEmpty()) return matches;
    const QTextDocument::FindFlags flags =
        matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    for (int c = 0; c < book.Chapters().size() && matches.size() < limit; ++c) {
        QTextDocument document;
        try {
            LoadChapterPage(document, book.ChapterData(c));
        } catch (const TError&) {
            continue;
        }
        // Each search goes on from the end of the last match, so matches never overlap: "aa" in
        // "aaaa" is found at 0 and at 2.
        for (QTextCursor found = document.find(text, 0, flags); !found.isNull() && matches.size() < limit;
             found = document.find(text, found.selectionEnd(), flags)) {
            const QTextBlock block = found.block();
            TBookMatch match;
            match.Chapter = c;
            match.Position = found.selectionStart();
            match.Length = found.selectionEnd() - found.selectionStart();
            match.Line = MatchLine(block.text(), match.Position - block.position(), match.Length);
            matches << match;
        }
    }
    return matches;
}
