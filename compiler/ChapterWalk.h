#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TBookProject;
struct TChapterEntry;

// One chapter a book holds: its section (null in a book without sections and in a book of
// one chapter list), its title and its file.
struct TWalkedChapter
{
    QString section;
    QString title;
    QString file;
    int row = 0;            // 1-based, within its list
    bool anonymous = false; // of a book without sections
};

// The end of a section, or of the one list of a book without sections (`anonymous`).
struct TSectionEnd
{
    QString section;
    bool anonymous = false;
    bool added = false; // false: the section adds nothing to the book
    QStringList titles; // its chapters' titles, in order
};

// Which chapters go into a book, in which order, and the checks on the way: the one rule
// that Create Book, its name check, the section compile and the EPUB export follow.
//
// A book with sections holds each section as stored in the project, in order (each is read
// from the archive in turn); a section whose first row names no file adds nothing. A book
// without sections holds the list in memory by the same rule. An untitled row stops the
// walk with its message ("... does not have a title!"); the name check that runs before a
// book is written ends the section there quietly instead, since the run will stop at it.
class TChapterWalk
{
public:
    enum class Untitled
    {
        Stop,       // show the message, end the walk
        EndsSection // say nothing, go on with the next section
    };

    // Each chapter in book order.
    std::function<void(const TWalkedChapter&)> Chapter;
    // The end of each section.
    std::function<void(const TSectionEnd&)> SectionEnd;

    // The whole book. False when an untitled row stopped it (its message has been shown).
    bool WalkBook(TBookProject& project, Untitled untitled = Untitled::Stop) const;
    // One chapter list, every row a chapter of `section`: the section compile and a
    // section's EPUB, whose rows CompleteRows has checked.
    void WalkList(const QList<TChapterEntry>& rows, const QString& section) const;

    // Every row names its file and its title; else the message for the first that does
    // not, and false.
    static bool CompleteRows(const QList<TChapterEntry>& rows);

private:
    bool walkSection(const TBookProject& project, const QString& section, bool anonymous,
                     Untitled untitled) const;
};

// A chapter file read as plain text, by its extension.
bool IsTextChapter(const QString& file);
