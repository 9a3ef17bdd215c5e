/*
 * Keeps the reader's remembered state in one INI file shared by every book, reached through a
 * single lazily built QSettings. Per-book values (the place left and whether programs may run)
 * live under a group named by BookKey, a hash of the book's resolved path and title. The
 * recent-books list and the fixed-width choice are top-level keys. Every setter syncs at once, so
 * each change is on disk before the call returns.
 */
#include "reader/ReaderSettings.h"

#include "reader/Book.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The reader's own settings file: one for every book on this account, in the user's
// configuration folder.
QSettings& store()
{
    // A function-local static, built on the first call and shared by every member below.
    static QSettings settings(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                  .filePath(QStringLiteral("TarnwickPro/tarnwick-reader.ini")),
                              QSettings::IniFormat);
    return settings;
}

QString placeGroup(const QString& key)
{
    return QStringLiteral("Books/") + key;
}

QString absolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist, so the absolute path is used
    // instead. For an existing file, links and relative paths then resolve to one string.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QString TReaderSettings::BookKey(const TBook& book)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(absolute(book.BookPath()).toUtf8());
    // The separator keeps path and title apart, so moving characters from the path's end to the
    // title's start changes the hash.
    hash.addData(QByteArrayView("\n"));
    hash.addData(book.Settings().Title.toUtf8());
    // Hex SHA-1: a fixed 40-character Latin-1 string, usable as a settings group name whatever the
    // title holds.
    return QString::fromLatin1(hash.result().toHex());
}

TReaderSettings::TPlace TReaderSettings::Place(const QString& bookKey)
{
    QSettings& s = store();
    s.beginGroup(placeGroup(bookKey));
    TPlace place;
    // A book never saved gets -1/0/0, the same as TPlace's defaults.
    place.Chapter = s.value(QStringLiteral("Chapter"), -1).toInt();
    place.Scroll = s.value(QStringLiteral("Scroll"), 0).toInt();
    place.Zoom = s.value(QStringLiteral("Zoom"), 0).toInt();
    s.endGroup();
    return place;
}

void TReaderSettings::SetPlace(const QString& bookKey, const TPlace& place)
{
    QSettings& s = store();
    s.beginGroup(placeGroup(bookKey));
    s.setValue(QStringLiteral("Chapter"), place.Chapter);
    s.setValue(QStringLiteral("Scroll"), place.Scroll);
    s.setValue(QStringLiteral("Zoom"), place.Zoom);
    s.endGroup();
    s.sync();
}

QStringList TReaderSettings::RecentBooks()
{
    QStringList books;
    // Missing files and repeats are dropped while the order is kept. The stored list itself is not
    // rewritten here.
    for (const QString& path : store().value(QStringLiteral("Recent/Books")).toStringList())
        if (QFileInfo(path).isFile() && !books.contains(path)) books << path;
    // Caps the result at MaxRecentBooks even when the stored list is longer.
    return books.mid(0, MaxRecentBooks);
}

void TReaderSettings::AddRecentBook(const QString& path)
{
    const QString full = absolute(path);
    QStringList books = store().value(QStringLiteral("Recent/Books")).toStringList();
    // Removing the path before prepending keeps it listed once. For example, adding B to [A,B,C]
    // gives [B,A,C].
    books.removeAll(full);
    books.prepend(full);
    store().setValue(QStringLiteral("Recent/Books"), books.mid(0, MaxRecentBooks));
    store().sync();
}

void TReaderSettings::RemoveRecentBook(const QString& path)
{
    QStringList books = store().value(QStringLiteral("Recent/Books")).toStringList();
    books.removeAll(absolute(path));
    // Both forms are removed, because once the file is gone absolute() can no longer resolve links
    // and may differ from the form stored while it existed.
    books.removeAll(path);
    store().setValue(QStringLiteral("Recent/Books"), books);
    store().sync();
}

bool TReaderSettings::FixedWidthPlainText()
{
    return store().value(QStringLiteral("View/FixedWidthPlainText"), false).toBool();
}

void TReaderSettings::SetFixedWidthPlainText(bool fixed)
{
    store().setValue(QStringLiteral("View/FixedWidthPlainText"), fixed);
    store().sync();
}

bool TReaderSettings::ProgramsAllowed(const QString& bookKey)
{
    // Kept inside the book's group beside its place. It defaults to false, so a book never allowed
    // has to ask.
    return store().value(placeGroup(bookKey) + QStringLiteral("/ProgramsAllowed"), false).toBool();
}

void TReaderSettings::SetProgramsAllowed(const QString& bookKey, bool allowed)
{
    store().setValue(placeGroup(bookKey) + QStringLiteral("/ProgramsAllowed"), allowed);
    store().sync();
}
