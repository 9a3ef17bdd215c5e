#pragma once

#include <QString>
#include <QStringList>

class TBook;

// What the reader remembers between runs, in its own settings file in the user's
// configuration folder (never beside a book): for each book, where it was left and at what
// size its text was read; the books opened recently; how plain-text chapters are shown.
class TReaderSettings
{
public:
    // Where a book was left: the chapter (in reading order), the page's scroll position
    // and the zoom step (0 is the book's own size).
    struct TPlace
    {
        int Chapter = -1;
        int Scroll = 0;
        int Zoom = 0;
    };

    static constexpr int MaxRecentBooks = 9;

    // The book's identity in the settings: its title together with the file it was
    // opened from, so that two books of one title in two folders keep their own places.
    static QString BookKey(const TBook& book);

    static TPlace Place(const QString& bookKey);
    static void SetPlace(const QString& bookKey, const TPlace& place);

    // The books opened recently, newest first; only files that still exist are listed.
    static QStringList RecentBooks();
    // Puts `path` first (once), keeping at most MaxRecentBooks.
    static void AddRecentBook(const QString& path);
    static void RemoveRecentBook(const QString& path);

    // Whether the reader let a book opened from elsewhere start programs.
    static bool ProgramsAllowed(const QString& bookKey);
    static void SetProgramsAllowed(const QString& bookKey, bool allowed);

    // Plain-text chapters in a fixed-width font rather than a proportional one.
    static bool FixedWidthPlainText();
    static void SetFixedWidthPlainText(bool fixed);
};
