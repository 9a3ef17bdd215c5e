// Writes small starting inputs for every fuzz target, made with the programs' own code:
//
//   make_fuzz_inputs <folder>      writes <folder>/<target>/<name>
//
// The RTF target starts from the shared RTF fixtures instead.
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "baggage/Baggage.h"
#include "compiler/BookSettings.h"
#include "fuzz/FuzzEntries.h"
#include "platform/Errors.h"
#include "platform/Win1252.h"
#include "project/BookProject.h"
#include "project/ChapterList.h"
#include "project/ProjectPrefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// The output root, set by main from its argument before any writer runs. put resolves each
// target's folder against it.
QDir g_root;

// Makes the target's folder under the root and writes the input, replacing a file of the same
// name. A failed open or short write throws TFileError, which main reports with exit code 1.
void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    g_root.mkpath(target);
    QFile file(g_root.filePath(target + u'/' + name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw TFileError(QStringLiteral("cannot write the input %1").arg(file.fileName()));
}

// Throws TFileError when the file cannot be opened, so a missing temporary archive stops the run.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TFileError(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Shared by the preferences, project and book inputs, so the settings in each describe the same
// book. 0x00E6F4FA is the value the example project builds from the bytes 250, 244 and 230.
TProjectPrefs samplePrefs()
{
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("A Walker's Guide");
    prefs.CompiledBookPath = QStringLiteral("/home/author/books/guide");
    prefs.AllowCopy = prefs.AllowFind = prefs.ShowAbout = true;
    prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
    prefs.MaxBookSize = 12;
    prefs.PaperColour = 0x00E6F4FA;
    prefs.AuthorText = QStringLiteral("Written by the club.\r\nMaps by its members.");
    return prefs;
}

// Five entries: a map linked to chapters, a viewer run with arguments, a file hidden in the DLL, a
// relative path with the default path options and a named command. Fields left unset keep
// TBaggageOptions' initial values. The map's links add an "Anonymous¬First" pair to a pair of the
// sectioned sample. The viewer's ExtractFiles names the map's own path.
QList<TBaggageEntry> sampleBaggage()
{
    TBaggageOptions map;
    map.SaveToDisk = map.LinkChapter = map.DisplayWithText = true;
    map.ChapterLinks = QStringLiteral("Setting Out\u00acWhat to Bring;Anonymous\u00acFirst;");
    map.Action = baPassToExternalProgram;
    map.ActionValue = QStringLiteral("xdg-open");
    map.Description = {QStringLiteral("The area map."), QStringLiteral("Save it to print it.")};
    TBaggageOptions viewer;
    viewer.Action = baRunWithArguments;
    viewer.ActionValue = QStringLiteral("--title \"notes\"");
    viewer.ExtractFiles = {QStringLiteral("/home/author/map.txt")};
    TBaggageOptions hidden;
    hidden.StorageType = stHideInDll;
    hidden.Action = baNone;
    TBaggageOptions command;
    command.StorageType = stCommandString;
    command.LinkChapter = command.DisplayWithText = true;
    command.ChapterLinks = QStringLiteral("Setting Out\u00acWhat to Bring;");
    command.ActionValue = QStringLiteral("xdg-open https://example.org/tides");
    return {{QStringLiteral("/home/author/map.txt"), FormatBaggageOptions(map)},
            {QStringLiteral("/home/author/viewer.sh"), FormatBaggageOptions(viewer)},
            {QStringLiteral("/home/author/hidden.dat"), FormatBaggageOptions(hidden)},
            {QStringLiteral("photos/harbour.jpg"), DefaultPathOptions},
            {QStringLiteral("Tide Tables"), FormatBaggageOptions(command)}};
}

// An RTF chapter with a font table, a bold group and one hex-escaped character, used by the ZIP
// and book inputs.
const QByteArray kRtfChapter = QByteArrayLiteral(
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello {\\b bold} \\'ac world\\par}");

// An archive of `entries` (name, bytes), written by the archive component.
QByteArray archive(const QList<QPair<QString, QByteArray>>& entries, const QByteArray& password,
                   int level = 6)
{
    // Builds the archive in a temp file named by the process id, removed before writing and after
    // reading. The zip object goes out of scope before the file is read. level becomes each
    // entry's PackLevel, 6 by default. Any TError from the archive component reaches main.
    const QString path =
        QDir::temp().filePath(QStringLiteral("tw-fuzz-input-%1.zip").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    {
        TZipArchive zip;
        zip.SetZipName(path);
        zip.SetPassword(password);
        zip.BeginUpdate();
        for (const auto& [name, bytes] : entries)
            zip.ZipFromBuffer(bytes, name, {.PackLevel = level});
        zip.EndUpdate();
    }
    const QByteArray bytes = readAll(path);
    QFile::remove(path);
    return bytes;
}

// The same entries as the structured input of the project and book targets: each "name\n"
// and its bytes, separated by FF FE.
QByteArray structured(const QList<QPair<QString, QByteArray>>& entries)
{
    // A separator goes only between entries, never before the first or after the last, matching
    // how archiveInput splits input. Two entries give "a\n" and A's bytes, then FF FE, then "b\n"
    // and B's bytes. The name ends at the first newline, so names hold none, while bytes may.
    QByteArray out;
    for (const auto& [name, bytes] : entries) {
        if (!out.isEmpty()) out += "\xff\xfe";
        out += Win1252::encode(name) + '\n' + bytes;
    }
    return out;
}

// Writes three chapter lists. The first is written by ChapterListText::Write with the default
// column titles and two rows, the second row with no name. The second has a fourth column title
// and a five-cell row. The third mixes CR, LF and CRLF line ends and ends with a blank line.
void chapterLists()
{
    put(QStringLiteral("chapter-list"), QStringLiteral("three-rows"),
        ChapterListText::Write(
            {DefaultColumnTitles,
             {QStringLiteral(" Menu"), QStringLiteral("/home/a/one.rtf"), QStringLiteral("One")},
             {QStringLiteral(" Menu"), QStringLiteral("/home/a/two.txt"), QString()}},
            3, FieldSeparator));
    // The literal is split after each "\xa4" that a hex digit follows. Otherwise the escape would
    // take in the next letter, as in "\xa4C".
    put(QStringLiteral("chapter-list"), QStringLiteral("extra-cells"),
        QByteArrayLiteral("\xa4"
                          "Chapter File\xa4"
                          "Chapter Name\xa4"
                          "Notes\r\n Menu\xa4/a.rtf\xa4"
                          "A\xa4x\xa4y\r\n"));
    put(QStringLiteral("chapter-list"), QStringLiteral("line-ends"),
        QByteArrayLiteral("T\xa4"
                          "F\rM\xa4"
                          "f\xa4n\nM\xa4g\r\n\r\n"));
}

void preferences()
{
    // A default-constructed record and the sample one, both written by EntryBytes in the form the
    // Preferences target reads.
    put(QStringLiteral("preferences"), QStringLiteral("default"), TProjectPrefs().EntryBytes());
    put(QStringLiteral("preferences"), QStringLiteral("sample"), samplePrefs().EntryBytes());
}

void baggage()
{
    const QList<TBaggageEntry> entries = sampleBaggage();
    // Names and options are written as two separate texts. The third input holds the two default
    // option strings, each ended by CRLF and encoded by Win1252::encode.
    put(QStringLiteral("baggage"), QStringLiteral("options"), BaggageOptionsText(entries));
    put(QStringLiteral("baggage"), QStringLiteral("names"), BaggageNamesText(entries));
    put(QStringLiteral("baggage"), QStringLiteral("defaults"),
        Win1252::encode(DefaultFileOptions + QStringLiteral("\r\n") + DefaultPathOptions +
                        QStringLiteral("\r\n")));
}

void zips()
{
    const QByteArray password = FuzzEntries::ZipPassword();
    // The same three entries, one name with a backslash and one in brackets, are written at the
    // default level 6, at level 0 and with an empty password. The first two use the password the
    // ZIP target tries first.
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("readme.txt"), QByteArrayLiteral("A small text file.\r\n")},
        {QStringLiteral("folder\\chapter.rtf"), kRtfChapter},
        {QStringLiteral("[@@]Sections"), QByteArrayLiteral("One\r\nTwo\r\n")}};
    put(QStringLiteral("zip"), QStringLiteral("deflated"), archive(entries, password));
    put(QStringLiteral("zip"), QStringLiteral("stored"), archive(entries, password, 0));
    put(QStringLiteral("zip"), QStringLiteral("plain"), archive(entries, QByteArray()));
}

void projects()
{
    // A temp project path named by the process id. Each block removes it before saving, and the
    // last line removes it after.
    const QString path =
        QDir::temp().filePath(QStringLiteral("tw-fuzz-input-%1.twk").arg(QCoreApplication::applicationPid()));
    // Rows for these inputs carry NewRowLabel as their menu label.
    auto row = [](const QString& file, const QString& title) {
        TChapterEntry r;
        r.MenuLabel = NewRowLabel;
        r.ChapterFile = file;
        r.ChapterName = title;
        return r;
    };
    {
        QFile::remove(path);
        TBookProject project(TArchivePasswords::instance().Project);
        project.Prefs = samplePrefs();
        project.IconBytes = QByteArray(int(IconFileSize), '\x11');
        project.Baggage = sampleBaggage();
        project.Sections = {TSectionEntry{QStringLiteral("Setting Out")},
                            TSectionEntry{QStringLiteral("On the Trail")}};
        // Same order as the example project: SaveProjectAs saves section 1's list, then section 0
        // is selected before its list is set and saved by SaveProject.
        project.CurrentSection = 1;
        project.Chapters = {row(QStringLiteral("/home/a/harbour.txt"), QStringLiteral("The Harbour"))};
        project.SaveProjectAs(path);
        project.SelectSection(0);
        project.Chapters = {row(QStringLiteral("/home/a/intro.rtf"), QStringLiteral("Introduction")),
                            row(QStringLiteral("/home/a/bring.rtf"), QStringLiteral("What to Bring"))};
        project.SaveProject(path);
        put(QStringLiteral("project"), QStringLiteral("sections"), readAll(path));
        const QList<TBaggageEntry> bag = sampleBaggage();
        // The same kinds of parts as structured input: preferences, a two-section list of which
        // only "One" has a chapter list, baggage names and options, and an icon of IconFileSize
        // bytes.
        put(QStringLiteral("project"), QStringLiteral("structured"),
            structured({{PreferencesEntryName, samplePrefs().EntryBytes()},
                        {SectionsEntryName, QByteArrayLiteral("One\r\nTwo\r\n")},
                        {QStringLiteral("One"), QByteArrayLiteral("\xa4"
                                                                  "F\xa4N\r\n Menu\xa4/a.rtf\xa4"
                                                                  "A\r\n")},
                        {BaggageEntryName, BaggageNamesText(bag)},
                        {OptionsEntryName, BaggageOptionsText(bag)},
                        {IconEntryName, QByteArray(int(IconFileSize), 'i')}}));
    }
    {
        QFile::remove(path);
        // A project with no sections and a single chapter, saved once.
        TBookProject project(TArchivePasswords::instance().Project);
        project.Chapters = {row(QStringLiteral("/home/a/one.rtf"), QStringLiteral("One"))};
        project.SaveProjectAs(path);
        put(QStringLiteral("project"), QStringLiteral("anonymous"), readAll(path));
    }
    QFile::remove(path);
}

void books()
{
    const QByteArray password = TArchivePasswords::instance().Book;
    const QList<TBaggageEntry> bag = sampleBaggage();
    // Built in the Full form. The last byte of the encoded settings is dropped before storing,
    // here and for the section form below.
    QByteArray settings = Win1252::encode(BuildBookSettings(samplePrefs(), TBookSettingsForm::Full, 12345));
    settings.chop(1);
    // A full book: section list, each section's chapter list, chapter entries keyed
    // "section¬chapter", a help entry, baggage names and options, file links, and the map's bytes
    // under its path without the leading slash.
    put(QStringLiteral("book"), QStringLiteral("full"),
        archive(
            {{SettingsEntryName, settings},
             {SectionsEntryName, QByteArrayLiteral("Setting Out\r\nOn the Trail\r\n")},
             {QStringLiteral("Setting Out"), QByteArrayLiteral("What to Bring\r\n")},
             {QStringLiteral("On the Trail"), QByteArrayLiteral("The Harbour\r\n")},
             {QStringLiteral("Setting Out\u00acWhat to Bring"), kRtfChapter},
             {QStringLiteral("On the Trail\u00acThe Harbour"), QByteArrayLiteral("Plain text.\r\n")},
             {HelpEntryName, kRtfChapter},
             {BaggageEntryName, BaggageNamesText(bag)},
             {OptionsEntryName, BaggageOptionsText(bag)},
             {FileLinksEntryName, Win1252::encode(QStringLiteral("Setting Out\u00acWhat to Bring=0;4;\r\n"))},
             {QStringLiteral("home/author/map.txt"), QByteArrayLiteral("map\r\n")}},
            password));
    // The structured form of a smaller book for archiveInput: one section of two chapters, of
    // which only "A" has text.
    put(QStringLiteral("book"), QStringLiteral("structured"),
        structured({{SettingsEntryName, settings},
                    {SectionsEntryName, QByteArrayLiteral("One\r\nTwo\r\n")},
                    {QStringLiteral("One"), QByteArrayLiteral("A\r\nB\r\n")},
                    {QStringLiteral("One\u00acA"), kRtfChapter},
                    {BaggageEntryName, BaggageNamesText(bag)},
                    {OptionsEntryName, BaggageOptionsText(bag)},
                    {FileLinksEntryName, Win1252::encode(QStringLiteral("One\u00acA=0;1;4;\r\n"))}}));
    // A book without sections: AnonymousEntryName lists the chapter, whose text lies under
    // AnonymousChapterPrefix plus its name.
    put(QStringLiteral("book"), QStringLiteral("anonymous"),
        archive({{SettingsEntryName, settings},
                 {AnonymousEntryName, QByteArrayLiteral("First\r\n")},
                 {AnonymousChapterPrefix + QStringLiteral("First"), kRtfChapter}},
                password));
    // Section-form settings under SectionSettingsEntryName, with chapter entries named by the
    // chapter alone.
    QByteArray section = Win1252::encode(BuildBookSettings(samplePrefs(), TBookSettingsForm::Section));
    section.chop(1);
    put(QStringLiteral("book"), QStringLiteral("section"),
        archive({{SectionSettingsEntryName, section},
                 {QStringLiteral("First"), kRtfChapter},
                 {QStringLiteral("Second"), QByteArrayLiteral("Text.")}},
                password));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the root folder, is accepted. Otherwise the usage line is printed and
    // the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_inputs <folder>\n");
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(g_root.path());
    // The writers run in this order. The first TError stops the run, and any inputs already
    // written stay in place.
    try {
        chapterLists();
        preferences();
        baggage();
        zips();
        projects();
        books();
    } catch (const TError& error) {
        std::fprintf(stderr, "make_fuzz_inputs: %s\n", error.what());
        return 1;
    }
    return 0;
}
