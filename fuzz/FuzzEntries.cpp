/*
 * Runs arbitrary bytes through the project's readers for fuzzing. Each entry function swallows a
 * TError refusal as a correct answer. A failed self-check, such as data changed by a
 * write-and-read round trip or a file left outside the extraction folder, becomes a FuzzFinding
 * through finding(). Inputs read from a path are first written into a work folder, made once per
 * process under the temp folder and named by the process id. The project and book targets pass
 * their bytes through archiveInput, which keeps a ZIP file as it is or builds one from named
 * pieces. EntryFor maps a target's folder name to its function.
 */
#include "fuzz/FuzzEntries.h"

#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "archive/ZipFormat.h"
#include "baggage/Baggage.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/ScriptedDialogs.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"
#include "project/BookProject.h"
#include "project/ChapterList.h"
#include "project/ProjectPrefs.h"
#include "reader/Book.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>

#include <unistd.h>

namespace FuzzEntries {

namespace {

// Marked noreturn, so a caller can end a branch with it and needs no return after it.
[[noreturn]] void finding(const QString& what)
{
    throw FuzzFinding(what.toStdString());
}

// A private folder of this process for the inputs that are read from a file.
const QString& workFolder()
{
    // The lambda runs once per process. The pid in the name keeps parallel fuzzer processes out of
    // each other's files.
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/tw-fuzz-%1").arg(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// Overwrites any earlier input of the same name. A failed open or a short write is a FuzzFinding,
// not a TError, so it is never swallowed as a refusal.
QString writeInput(QByteArrayView data, const QString& name)
{
    const QString path = workFolder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data.data(), data.size()) != data.size())
        finding(QStringLiteral("cannot write the input file %1").arg(path));
    return path;
}

// Message boxes answer nothing; the scripted dialogs only record them.
TScriptedDialogs& dialogs()
{
    // Both statics are made on first use, so the scope stays installed for the rest of the
    // process. Clearing on each call leaves only the current input's dialogs recorded.
    static TScriptedDialogs scripted;
    static TDialogsScope scope(scripted);
    scripted.clear();
    return scripted;
}

// An archive input: the bytes themselves when they begin as a ZIP file does, else entries
// to write with `password`, each "name\n" and its bytes, separated by the bytes FF FE (so
// that the fuzzer can reach what lies inside encrypted entries).
QByteArray archiveInput(QByteArrayView data, const QByteArray& password)
{
    if (data.startsWith(ZipFormat::kSignaturePrefix)) return data.toByteArray();
    const QString path = workFolder() + QStringLiteral("/built.zip");
    QFile::remove(path);
    {
        TZipArchive zip;
        zip.SetZipName(path);
        zip.SetPassword(password);
        zip.BeginUpdate();
        qsizetype start = 0;
        int count = 0;
        // Takes up to 64 pieces. The '<=' lets a separator at the very end yield one more, empty
        // piece. Example: the 7 bytes "a\nxy", FF FE, "b" give entry "a" with bytes "xy"; then
        // start 6 gives entry "b" with no bytes; then start 9 ends the loop. An empty input gives
        // one entry with an empty name.
        while (start <= data.size() && count < 64) {
            qsizetype end = QByteArrayView(data).sliced(start).indexOf("\xff\xfe");
            end = end < 0 ? data.size() : start + end;
            const QByteArrayView piece = data.sliced(start, end - start);
            const qsizetype newline = piece.indexOf('\n');
            const QByteArray name = (newline < 0 ? piece : piece.first(newline)).toByteArray();
            const QByteArrayView bytes = newline < 0 ? QByteArrayView() : piece.sliced(newline + 1);
            try {
                // Every entry is written at PackLevel 0. A refused name or entry is skipped, so
                // the rest still go in.
                zip.ZipFromBuffer(bytes.data(), bytes.size(), Win1252::decode(name), {.PackLevel = 0});
            } catch (const TError&) {
            }
            ++count;
            start = end + 2;
        }
        try {
            zip.EndUpdate();
        } catch (const TError&) {
            // An archive that cannot be finished becomes an empty input instead of ending the run.
            return {};
        }
    }
    // The zip object went out of scope at the end of the block above, before the file is read
    // back.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray ZipPassword()
{
    return QByteArrayLiteral("fuzz-zip-password");
}

void ChapterList(QByteArrayView data)
{
    // A list the plain reader refuses ends the run before any project is built.
    try {
        (void)ChapterListText::Read(data, FieldSeparator);
    } catch (const TError&) {
        return;
    }
    TBookProject first(QByteArray{});
    try {
        first.LoadChapts(data, FieldSeparator);
    } catch (const TError&) {
        return; // a list beyond the limits
    }
    const QByteArray written = first.ChaptsText(FieldSeparator);
    TBookProject again(QByteArray{});
    // This call is not inside a try. A TError here, on text the project wrote itself, leaves the
    // function and counts as a fault.
    again.LoadChapts(written, FieldSeparator); // our own list must read
    if (again.Chapters != first.Chapters || again.ColumnTitles != first.ColumnTitles)
        finding(QStringLiteral("a chapter list changed on its way through a save"));
}

void Preferences(QByteArrayView data)
{
    TProjectPrefs prefs;
    try {
        prefs.SetUpPrefs(Win1252::decode(data), QStringLiteral("the fuzz record"));
    } catch (const TError&) {
        return;
    }
    QByteArray written;
    try {
        written = prefs.EntryBytes();
    } catch (const TEncodingError&) {
        return; // a value that the record cannot carry back; the dialogs refuse it
    }
    TProjectPrefs again;
    // As with the chapter list, there is no try here, so a refusal of the record just written
    // escapes as a fault.
    again.SetUpPrefs(Win1252::decode(written), QStringLiteral("the written record"));
    if (!(again == prefs)) finding(QStringLiteral("a preferences record changed on its way through a save"));
}

void BaggageOptions(QByteArrayView data)
{
    for (const QString& line : TextLines::SplitDecoded(data)) {
        TBaggageOptions options;
        try {
            options = ParseBaggageOptions(line, QStringLiteral("fuzz"));
        } catch (const TError&) {
            continue;
        }
        (void)options.ChapterKeys();
        // Only options with no reported problem go through the write-and-parse round trip.
        if (!BaggageOptionsProblem(options).isEmpty()) continue;
        const QString written = FormatBaggageOptions(options);
        if (!(ParseBaggageOptions(written, QStringLiteral("written")) == options))
            finding(QStringLiteral("an option string changed on its way through a save"));
    }
    QList<TBaggageEntry> entries;
    try {
        // The whole input serves as both the names text and the options text.
        entries = BaggageFromText(data, data, QStringLiteral("fuzz"));
        (void)BuildFileLinks(entries);
    } catch (const TError&) {
        return;
    }
}

void ZipArchive(QByteArrayView data)
{
    // A folder of its own, so that only the extraction can have put anything beside the input.
    const QString folder = workFolder() + QStringLiteral("/zip");
    QDir().mkpath(folder);
    const QString path = writeInput(data, QStringLiteral("zip/input.zip"));
    const QString out = folder + QStringLiteral("/out");
    // Makes two passes over one input file, the first with the right password and the second with
    // a wrong one. Errors on a single entry are swallowed so the other entries are still read.
    for (const QByteArray& password : {ZipPassword(), QByteArrayLiteral("a wrong password")}) {
        TZipArchive zip;
        zip.SetZipName(path);
        zip.SetPassword(password);
        // 16 << 20 is 16,777,216 bytes.
        zip.MaxBufferSize = qint64(16) << 20;
        try {
            zip.ReadZip();
        } catch (const TError&) {
            // A directory that does not read ends both passes.
            return;
        }
        const int count = std::min(zip.Count(), 64);
        for (int i = 0; i < count; ++i) {
            try {
                (void)zip.FullName(i);
                (void)zip.Pathname(i);
                (void)zip.UnzippedSize(i);
                if (zip.HasComment(i)) (void)zip.FileComment(i);
                QByteArray bytes;
                zip.UnZipIndexToBuffer(i, bytes);
            } catch (const TError&) {
            }
        }
        // out is emptied before and after each extraction, so every pass and the next input start
        // with no earlier files there.
        QDir(out).removeRecursively();
        try {
            (void)zip.UnZipAll({.DestDir = out, .RecreateDirs = true});
        } catch (const TError&) {
        }
        // Extraction stays inside its folder, whatever the names say.
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : left)
            if (name != QLatin1String("input.zip") && name != QLatin1String("out"))
                finding(QStringLiteral("extraction wrote %1 outside its folder").arg(name));
        QDir(out).removeRecursively();
    }
}

void ProjectLoader(QByteArrayView data)
{
    const QString path =
        writeInput(archiveInput(data, TArchivePasswords::instance().Project), QStringLiteral("input.twk"));
    TScriptedDialogs& scripted = dialogs();
    TBookProject project(TArchivePasswords::instance().Project);
    project.Archive.MaxBufferSize = ProjectEntryLimit;
    try {
        // A false result from LoadProject ends the run. Otherwise up to 32 sections are selected
        // in turn, so each section's list is switched to.
        if (!project.LoadProject(path)) return;
        for (int i = 0; i < std::min<qsizetype>(project.Sections.size(), 32); ++i)
            project.SelectSection(i);
    } catch (const TError&) {
    }
    (void)scripted.calls();
}

void BookOpening(QByteArrayView data)
{
    const QString path =
        writeInput(archiveInput(data, TArchivePasswords::instance().Book), QStringLiteral("book.dat"));
    TBook book;
    try {
        book.Open(path, TArchivePasswords::instance().Book);
    } catch (const TError&) {
        return;
    }
    // At most 64 chapters and 64 baggage entries are visited. A chapter whose data raises a TError
    // does not stop the rest.
    for (int c = 0; c < std::min<qsizetype>(book.Chapters().size(), 64); ++c) {
        (void)book.LinkedBaggage(c);
        try {
            (void)TBook::IsRtf(book.ChapterData(c));
        } catch (const TError&) {
        }
    }
    for (int b = 0; b < std::min<qsizetype>(book.Baggage().size(), 64); ++b) {
        (void)book.Baggage()[b].Caption();
        (void)book.LinkedChapters(b);
        (void)book.StoredEntryName(b);
        (void)book.FindBaggage(book.Baggage()[b].Name);
    }
}

void RtfRoundTrip(QByteArrayView data)
{
    QTextDocument document;
    // Only TFormatError counts as a refusal here. Any other exception from the reader leaves the
    // function as a fault.
    try {
        Rtf::read(data, document);
    } catch (const TFormatError&) {
        return; // not RTF at all
    }
    (void)RichText::toPlainTextBytes(document);
    const QByteArray written = Rtf::write(document);
    QTextDocument again;
    try {
        Rtf::read(written, again);
    } catch (const TFormatError& error) {
        finding(QStringLiteral("our own RTF does not read: ") + error.text());
    }
    // The two documents are compared by their visible text only.
    if (RichText::visibleText(again) != RichText::visibleText(document))
        finding(QStringLiteral("what the RTF writer wrote reads back as other text"));
}

Entry EntryFor(const QString& target)
{
    // Names must match exactly. An unknown name gives null, on which the libFuzzer target aborts.
    if (target == QLatin1String("chapter-list")) return ChapterList;
    if (target == QLatin1String("preferences")) return Preferences;
    if (target == QLatin1String("baggage")) return BaggageOptions;
    if (target == QLatin1String("zip")) return ZipArchive;
    if (target == QLatin1String("project")) return ProjectLoader;
    if (target == QLatin1String("book")) return BookOpening;
    if (target == QLatin1String("rtf")) return RtfRoundTrip;
    return nullptr;
}

} // namespace FuzzEntries
