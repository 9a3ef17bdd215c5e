#pragma once

#include "richtext/WordCount.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TBookProject;

// One chapter of the book, counted. `Problem` says why it was not (a missing or unreadable
// file); its count is then empty.
struct TChapterCount
{
    QString Section; // empty in a book without sections
    QString Title;
    QString File;
    TTextCount Count;
    QString Problem;
};

// Counts the words of the chapters a book holds (TChapterWalk's rule), each file read as
// the compiler reads it. The project's current section and its list, changes not yet
// saved included, are as they were afterwards; the current list counts as it is in memory.
class TBookWordCount
{
public:
    // The chapter open in the editor counts its unsaved text: given a chapter file, its
    // count, or nothing to read the file.
    std::function<std::optional<TTextCount>(const QString& file)> OpenChapter;

    QList<TChapterCount> Chapters; // in book order
    QStringList Sections;          // every section, in order
    QStringList SectionProblems;   // sections whose lists could not be read

    void CountBook(TBookProject& project);

    TTextCount SectionTotal(const QString& section) const;
    TTextCount BookTotal() const;
    // The chapters that could not be counted.
    QList<TChapterCount> Unread() const;
};

// A chapter file's count: read as plain text when `plainText` or its extension says so,
// else as RTF. Throws when the file cannot be read.
TTextCount CountChapterFile(const QString& file, bool plainText);
