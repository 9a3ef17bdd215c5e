#pragma once

#include "baggage/Baggage.h"
#include "project/ProjectPrefs.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace test {

// The programs and files of the build that whole-book tests use.
inline const QString kBin = QStringLiteral(TW_BIN_DIR);
inline const QString kCompiler = kBin + QStringLiteral("/tarnwick-compile");
inline const QString kReader = kBin + QStringLiteral("/tarnwick-reader");
inline const QString kSupport = kBin + QStringLiteral("/kivarune.dll");
inline const QString kGuide = kBin + QStringLiteral("/../examples/Guide.twk");

// The entry of the build's support archive at `index`.
QByteArray supportEntry(int index);

// Runs tarnwick-compile on `project`, the book going to `book` (its folder made first), with
// the options `more`. The size question is answered "combined" unless `more` answers it:
// the question weighs the reader too, and a build with the sanitizers makes readers of many
// megabytes.
ProcessResult compileBook(const QString& project, const QString& book, const QStringList& more = {});

// The passwords of the build (bin/passwords.ini), as the compiler and reader use them.
QByteArray bookPassword();
QByteArray supportPassword();

// A book archive written entry by entry, for cases the compiler does not make.
struct TBookEntry
{
    QString name;
    QByteArray data;
};
// Writes a plain book archive (the form of a .dat file) at `path`.
void writeBookArchive(const QString& path, const QList<TBookEntry>& entries);
// The same archive appended to `stub`, as a combined book at `bookPath`.
void writeCombinedBook(const QString& bookPath, const QByteArray& stub, const QList<TBookEntry>& entries);

// The settings entry as the compiler stores it.
QByteArray settingsEntry(const TProjectPrefs& prefs, bool sectionForm = false);
// A list entry: each line followed by CR LF.
QByteArray listEntry(const QStringList& lines);
// A chapter key / entry name: section, U+00AC, title.
QString key(const QString& section, const QString& title);
QByteArray win1252(const QString& text);
QByteArray rtf(const QString& body);

// The baggage lists of a book.
QList<TBookEntry> baggageEntries(const QList<TBaggageEntry>& baggage);
TBaggageEntry baggage(const QString& name, int storage, int action, const QString& value = QString(),
                      bool save = false, const QStringList& extract = {});

// The visible text of a chapter file as the rich-text engine reads it, "\n" line ends.
QString sourceText(const QString& chapterFile);

// What "--dump" printed, taken apart: the lines before the chapters, and each chapter's
// heading line and text.
struct TBookDump
{
    QStringList head;
    struct Chapter
    {
        QString heading;
        QString text;
    };
    QList<Chapter> chapters;
    bool ended = false;
    // The indented lines after the line "title:" (or the line "title").
    QStringList section(const QString& title) const;
};
TBookDump parseDump(const QByteArray& out);

} // namespace test
