/*
 * Helpers for the reader tests build books and read back what the reader prints. Passwords come
 * once from the build's passwords.ini. Entries are written in the reader's formats: Windows-1252
 * with CR LF, and keys joined by U+00AC. compileBook and run start the programs; parseDump splits
 * --dump output into head lines and chapters, which TBookDump::section then searches.
 */
#include "tests/reader/ReaderTestSupport.h"

#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "compiler/BookSettings.h"
#include "platform/Win1252.h"
#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace test {

namespace {
const TArchivePasswords& passwords()
{
    // Loaded on the first call and reused for the rest of the run.
    static const TArchivePasswords loaded =
        TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    return loaded;
}
} // namespace

QByteArray supportEntry(int index)
{
    TZipArchive zip;
    zip.SetZipName(kSupport);
    zip.SetPassword(supportPassword());
    QByteArray data;
    // Extracts the entry at `index` in the archive's order into `data`.
    zip.UnZipIndexToBuffer(index, data);
    return data;
}

ProcessResult compileBook(const QString& project, const QString& book, const QStringList& more)
{
    QDir().mkpath(QFileInfo(book).absolutePath());
    QStringList args{project, QStringLiteral("--output"), book};
    if (!more.contains(QStringLiteral("--size-limit")))
        args << QStringLiteral("--size-limit") << QStringLiteral("combined");
    return run(kCompiler, args + more);
}

QByteArray bookPassword()
{
    return passwords().Book;
}

QByteArray supportPassword()
{
    return passwords().Support;
}

void writeBookArchive(const QString& path, const QList<TBookEntry>& entries)
{
    // Removing the file first makes the archive hold only `entries`, packed at level 9.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    TZipArchive zip;
    zip.SetZipName(path);
    zip.SetPassword(bookPassword());
    zip.BeginUpdate();
    for (const TBookEntry& e : entries)
        zip.ZipFromBuffer(e.data, e.name, {.PackLevel = 9});
    zip.EndUpdate();
}

void writeCombinedBook(const QString& bookPath, const QByteArray& stub, const QList<TBookEntry>& entries)
{
    // The stub and archive are written in a temporary folder. MakeSFX joins them into a file whose
    // path it returns. That file is copied to bookPath before `work` deletes the folder.
    QTemporaryDir work;
    const QString stubPath = work.filePath(QStringLiteral("stub"));
    writeFile(stubPath, stub);
    const QString archive = work.filePath(QStringLiteral("book.dat"));
    writeBookArchive(archive, entries);
    TZipArchive zip;
    zip.SetZipName(archive);
    const QString sfx = zip.MakeSFX(stubPath);
    QFile::remove(bookPath);
    QDir().mkpath(QFileInfo(bookPath).absolutePath());
    QFile::copy(sfx, bookPath);
}

QByteArray settingsEntry(const TProjectPrefs& prefs, bool sectionForm)
{
    // The fixed 12345 makes the record the same on every run. chop(1) drops the record's last
    // encoded byte.
    QByteArray record = Win1252::encode(
        BuildBookSettings(prefs, sectionForm ? TBookSettingsForm::Section : TBookSettingsForm::Full, 12345));
    record.chop(1);
    return record;
}

QByteArray listEntry(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += Win1252::encode(line) + "\r\n";
    return out;
}

QString key(const QString& section, const QString& title)
{
    return section + QChar(0x00AC) + title;
}

QByteArray win1252(const QString& text)
{
    return Win1252::encode(text);
}

QByteArray rtf(const QString& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 " + Win1252::encode(body) +
           "\\par}";
}

QList<TBookEntry> baggageEntries(const QList<TBaggageEntry>& baggage)
{
    return {{BaggageEntryName, BaggageNamesText(baggage)}, {OptionsEntryName, BaggageOptionsText(baggage)}};
}

TBaggageEntry baggage(const QString& name, int storage, int action, const QString& value, bool save,
                      const QStringList& extract)
{
    TBaggageOptions o;
    o.StorageType = storage;
    o.Action = action;
    o.ActionValue = value;
    o.SaveToDisk = save;
    o.ExtractFiles = extract;
    return TBaggageEntry{name, FormatBaggageOptions(o)};
}

QString sourceText(const QString& chapterFile)
{
    TRichTextBuffer buffer;
    buffer.LoadFromFile(chapterFile);
    QString text = RichText::visibleText(*buffer.Document());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// An exact "title:" line is tried first, then a line equal to `title`, such as "Baggage: 7
// entries". The result is the following two-space-indented lines without their indent, or empty
// when no line matches.
QStringList TBookDump::section(const QString& title) const
{
    QStringList lines;
    qsizetype at = head.indexOf(title + u':');
    if (at < 0) at = head.indexOf(title);
    if (at < 0) return lines;
    for (qsizetype i = at + 1; i < head.size() && head[i].startsWith(QLatin1String("  ")); ++i)
        lines << head[i].mid(2);
    return lines;
}

// Lines before the first "=== Chapter " marker form the head. Each marker starts a chapter whose
// heading drops the "=== ". Lines after "=== End of the book" are dropped.
TBookDump parseDump(const QByteArray& out)
{
    TBookDump dump;
    const QStringList lines = QString::fromUtf8(out).split(u'\n');
    TBookDump::Chapter* current = nullptr;
    QStringList text;
    // For example, text "A\n" printed with the dump's own line end splits into "A" and "". Joined
    // again, they give "A\n".
    auto close = [&] {
        // The dump ends every chapter's text with one line end of its own.
        if (current) current->text = text.join(u'\n');
        text.clear();
    };
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("=== Chapter "))) {
            close();
            dump.chapters.append({line.mid(4), QString()});
            current = &dump.chapters.last();
        } else if (line == QLatin1String("=== End of the book")) {
            close();
            current = nullptr;
            dump.ended = true;
        } else if (current) {
            text << line;
        } else if (!dump.ended) {
            dump.head << line;
        }
    }
    return dump;
}

} // namespace test
