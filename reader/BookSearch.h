#pragma once

#include <QList>
#include <QString>

class TBook;

// One place in a book where the searched text stands: the chapter (in reading order), the
// match's position and length in the chapter's document as the page shows it, and the
// line (paragraph) it stands in, shortened around the match for a results list.
struct TBookMatch
{
    int Chapter = -1;
    int Position = 0;
    int Length = 0;
    QString Line;
};

// Every match of `text` in the book's chapters, in reading order. Chapters that cannot be
// read are passed over (the page says so when one is shown). At most `limit` matches.
QList<TBookMatch> SearchBook(TBook& book, const QString& text, bool matchCase, int limit = 5000);

// The line shown for a match: the paragraph's text with at most `context` characters
// either side of the match, "…" where it was cut.
QString MatchLine(const QString& paragraph, int start, int length, int context = 40);
