/*
 * Tests TBookCompiler on projects saved into the fixture's folder. writeSupport builds the support
 * archive, whose entries hold, in order, the section reader stub, the section help, a readme text,
 * the full reader stub and the full help. TViewsLog records what the compiler reports through
 * TCompileViews: phases, gauges, lost characters and the external-file report. Its onShow and
 * onGauge2 hooks let a test act in the middle of a run. Before each run the inherited dialogs
 * object is given queued answers, and afterwards it lists the messages shown. readBook opens a
 * result with the book password and returns entry names in written order with their bytes.
 * TearDown checks that every run removed its working folder. BookSettings and TConsoleProgress are
 * also tested without the fixture.
 */
#include "compiler/BookCompiler.h"
#include "archive/ZipArchive.h"
#include "baggage/Baggage.h"
#include "compiler/BookSettings.h"
#include "compiler/CompileViews.h"
#include "compiler/CompilerSupport.h"
#include "compiler/ConsoleDialogs.h"
#include "platform/Errors.h"
#include "platform/Win1252.h"
#include "tests/project/ProjectTestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include <cstdio>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <csignal>

using test::row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The support archive and the compiled books are encrypted with these two byte strings. The same
// values go to the compiler and to readBook, so entries written by one open with the other. The
// literal is split so that the "2" is not read as another hex digit of the escape before it.
const QByteArray kSupportPassword("_,+9\xac}<'\xa3\"?,$+(@\"/,,/^`}~_8{|!\xac"
                                  "2");
const QByteArray kBookPassword("*}=|^?>+#!_,/!;)(%)=\xa3?{]`<");
// The two reader stubs have different bytes, so the first bytes of a book show which one was
// copied in front of its zip data.
const QByteArray kFullStub("#!/bin/sh\n# full reader placeholder\n");
const QByteArray kSectionStub("#!/bin/sh\n# section reader placeholder\n");
// Two small, distinct help bodies, so a test can tell whether the full or the section help chapter
// was written.
const QByteArray kFullHelp("{\\rtf1 Full help}");
const QByteArray kSectionHelp("{\\rtf1 Section help}");

// Records every TCompileViews callback in public fields so the tests can compare them after a run.
// Progress display is never shown to a user.
class TViewsLog : public TCompileViews
{
public:
    QStringList actions;
    int gauge1 = 0, gauge2 = 0;
    QList<int> gauge2Steps;
    bool shown = false;
    QStringList report;
    QString reportCaption, reportFile, reportBook;
    // Only the file name of the chapter is kept, so expectations do not depend on the temporary
    // folder's path.
    QStringList lost; // "section|chapter|file|count"
    // Called from ShowProgress, that is, while a run is under way. OneCompilationAtATime uses it
    // to start nested compiles.
    std::function<void()> onShow;

    void CharactersLost(const QString& section, const QString& chapter, const QString& file,
                        int count) override
    {
        lost << QStringLiteral("%1|%2|%3|%4").arg(section, chapter, QFileInfo(file).fileName()).arg(count);
    }

    void ShowProgress() override
    {
        shown = true;
        // The flag is set before the hook runs, so a hook sees the progress display as shown.
        if (onShow) onShow();
    }
    void CloseProgress() override { shown = false; }
    void SetAction(const QString& phase) override { actions << phase; }
    void SetGauge1(int p) override { gauge1 = p; }
    // Called after each SetGauge2 value is recorded. A test can use it to start another compiler
    // at a given percentage of the first run.
    std::function<void(int)> onGauge2;
    void SetGauge2(int p) override
    {
        gauge2 = p;
        // Every value is kept in order, so an empty list after a run shows that no chapter step
        // was reported.
        gauge2Steps << p;
        if (onGauge2) onGauge2(p);
    }
    // Only the latest report is kept. Each call overwrites the caption, names, file and book of
    // the one before.
    void ShowExternalReport(const QString& caption, const QStringList& names, const QString& file,
                            const QString& book) override
    {
        reportCaption = caption;
        report = names;
        reportFile = file;
        reportBook = book;
    }
};

// Entries of a book archive in the order written, with their bytes.
struct BookEntries
{
    QStringList names;
    QMap<QString, QByteArray> bytes;
};

// Reads the archive's directory and goes through the entries by index, which follows the order
// they were written. The default password is the book password, and the same default serves for a
// separate data file.
BookEntries readBook(const QString& path, const QByteArray& password = kBookPassword)
{
    BookEntries book;
    TZipArchive zip;
    zip.SetZipName(path);
    zip.SetPassword(password);
    zip.ReadZip();
    for (int i = 0; i < zip.Count(); ++i) {
        const QString name = zip.FullName(i);
        book.names << name;
        // operator[] creates the map slot that UnZipToBuffer fills, so each name gets an entry
        // even when its contents are empty.
        zip.UnZipToBuffer(name, book.bytes[name]);
    }
    return book;
}

class BookCompilerTest : public test::ProjectTest
{
protected:
    // The base SetUp runs first because path() and the project come from it.
    void SetUp() override
    {
        test::ProjectTest::SetUp();
        support = path("app/kivarune.dll");
        // The names are matched by position to the contents in writeSupport, so the fourth entry,
        // named "4", holds the full reader stub.
        writeSupport({QStringLiteral("section-reader"), QStringLiteral("Section Help.rtf"),
                      QStringLiteral("ReadMe.txt"), QStringLiteral("4"), QStringLiteral("Book Help.rtf")});
        compiler.SupportArchive = support;
        compiler.SupportPassword = kSupportPassword;
        // The compiler member is built with the project and the log when the fixture is made.
        // These three fields must be set before any run, because it reads the archive and writes
        // books with them.
        compiler.BookPassword = kBookPassword;
        // Chapters: RTF, plain text, and a plain-text file whose extension is in capitals.
        test::writeFile(path("ch/intro.rtf"),
                        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} caf\\'e9\\par}");
        // The byte 0xA3 and the CRLF line ends are copied into the book unchanged when the chapter
        // is plain text.
        test::writeFile(path("ch/notes.txt"), "Plain \xa3 text\r\nsecond line\r\n");
        // The capital extension checks that a .TXT file is taken as plain text whatever its case.
        test::writeFile(path("ch/SHOUT.TXT"), "Loud text\r\n");
        test::writeFile(path("bag/setup.bin"), "setup bytes");
        test::writeFile(path("bag/help.txt"), "help bytes");
        // The out folder is made here because the tests name their books inside it.
        QDir().mkpath(path("out"));
    }
    void TearDown() override
    {
        // Every run, whether it completes or fails, must remove its working folder. This holds for
        // the compiler's own folders and for any folder with the working-folder prefix in the
        // shared location.
        EXPECT_TRUE(OwnWorkingFolders().isEmpty()) << "the working folder must be gone";
        EXPECT_TRUE(QDir(WorkingFolderLocation())
                        .entryList({QStringLiteral("TarnwickPro*")}, QDir::AllEntries)
                        .isEmpty());
        test::ProjectTest::TearDown();
    }

    // count below five leaves the last entries out, which the contract tests use to build a short
    // archive.
    void writeSupport(const QStringList& names, int count = 5)
    {
        // Any earlier archive is deleted first, so the new archive starts from no file.
        QFile::remove(support);
        QDir().mkpath(QFileInfo(support).path());
        TZipArchive zip;
        zip.SetZipName(support);
        zip.SetPassword(kSupportPassword);
        const QByteArray contents[] = {kSectionStub, kSectionHelp, "read me", kFullStub, kFullHelp};
        for (int i = 0; i < count; ++i)
            zip.ZipFromBuffer(contents[i], names[i]);
    }

    // A saved project with the sections `names`, section i holding lists[i].
    void makeProject(const QStringList& names, const QList<QList<TChapterEntry>>& lists)
    {
        // The project is saved with its sections but no lists. Then each section is selected in
        // turn and storeList writes its rows to the archive.
        for (const QString& name : names)
            project.Sections.append(TSectionEntry{name});
        // A project with no sections has no current section, marked -1.
        project.CurrentSection = names.isEmpty() ? -1 : 0;
        project.SaveProjectAs(path("Guide.twk"));
        for (int i = 0; i < names.size(); ++i) {
            project.SelectSection(i);
            storeList(lists[i]);
        }
        // The helper ends with section 0 selected, so project.Chapters holds the first section's
        // stored list.
        if (!names.isEmpty()) project.SelectSection(0);
    }

    QString intro() const { return path("ch/intro.rtf"); }
    QString notes() const { return path("ch/notes.txt"); }
    QString shout() const { return path("ch/SHOUT.TXT"); }
    QString book() const { return path("out/Guide.exe"); }
    QString data() const { return path("out/Guide.dat"); }

    // Another compiler of `of` with the same support archive and passwords.
    std::unique_ptr<TBookCompiler> compilerFor(TBookProject& of, TCompileViews* views = nullptr) const
    {
        // Uses the same support archive and passwords as the fixture's compiler, so its books open
        // with readBook and its runs use the same reader stubs.
        auto other = std::make_unique<TBookCompiler>(of, views);
        other->SupportArchive = support;
        other->SupportPassword = kSupportPassword;
        other->BookPassword = kBookPassword;
        return other;
    }

    QString support;
    TViewsLog log;
    TBookCompiler compiler{project, &log};
};

// Searches backwards for the 0xA4 separator, starting five bytes before the end of the record, and
// returns the record from that separator to its end. Two compilations are compared on this part
// and on their beginnings.
QByteArray settingsTail(const QByteArray& record)
{
    return record.mid(record.lastIndexOf('\xa4', record.size() - 5));
}

} // namespace

// Fields are joined by U+00A4 in both forms. With seed 12345, the Full form has the name, then
// 12345, then -2147483643, then ####. The Section form has 00000000 in place of the seed and no
// -2147483643 field. Once a title, About and help chapter are set, the Full form gains a block
// after #### that starts and ends with U+00E5, holds the author text between them, and is followed
// by U+00BF and ####. The Section form never holds U+00E5.
TEST(BookSettings, BothFormsAsTheRecordSays)
{
    TProjectPrefs prefs;
    prefs.AllowCopy = true;
    prefs.AllowPrint = true;
    EXPECT_EQ(BuildBookSettings(prefs, TBookSettingsForm::Full, 12345),
              QStringLiteral("1\u00a41\u00a40\u00a40\u00a40\u00a41\u00a40\u00a4Wrenfold "
                             "Pro\u00a412345\u00a4-2147483643\u00a4####"));
    EXPECT_EQ(
        BuildBookSettings(prefs, TBookSettingsForm::Section),
        QStringLiteral("1\u00a41\u00a40\u00a40\u00a40\u00a41\u00a40\u00a4Wrenfold\u00a400000000\u00a4####"));
    prefs.BookTitle = QStringLiteral("My Book");
    prefs.ShowAbout = true;
    prefs.HelpChapter = 2;
    EXPECT_TRUE(BuildBookSettings(prefs, TBookSettingsForm::Full, 7)
                    .endsWith(QStringLiteral("\u00a4####\u00e5\u00e5\u00bf####")));
    prefs.AuthorText = QStringLiteral("By me\r\nand you");
    EXPECT_TRUE(
        BuildBookSettings(prefs, TBookSettingsForm::Full, 7)
            .endsWith(QStringLiteral("7\u00a4-2147483643\u00a4####\u00e5By me\r\nand you\u00e5\u00bf####")));
    EXPECT_FALSE(BuildBookSettings(prefs, TBookSettingsForm::Section).contains(u'\u00e5'));
    // NewRandomNumber must stay at or below 2147483646. Two calls are checked, since one value
    // alone could meet the bound by chance.
    const quint32 a = NewRandomNumber(), b = NewRandomNumber();
    EXPECT_LE(a, 2147483646u);
    EXPECT_LE(b, 2147483646u);
}

// A full compile with three sections, four kinds of baggage, a help chapter and a stale data file.
// The test checks entry order and contents, the reports, and that unzip reads the book.
TEST_F(BookCompilerTest, AFullBookHoldsEveryEntryInOrderAndReadsBackWithInfoZip)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    // Files left beside the book from an earlier separate compile. A combined compile must remove
    // both.
    test::writeFile(path("out/Guide.dat"), "old data");
    test::writeFile(path("out/Guide.dll"), "old dll");
    // The middle section's only row has no file. Such a section gives no entries at all, neither
    // chapters nor a list, and does not appear in [@@]Sections.
    makeProject({QStringLiteral("Part One"), QStringLiteral("Empty"), QStringLiteral("Part Two")},
                {{row(intro(), QStringLiteral("Intro")), row(notes(), QStringLiteral("Notes"))},
                 {row({}, {})},
                 {row(shout(), QStringLiteral("Shout")), row(intro(), QStringLiteral("Intro"))}});
    project.Prefs.CompiledBookPath = book();
    project.Prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
    project.Prefs.AllowCopy = true;
    TBaggageOptions stored;
    TBaggageOptions linked;
    // Stored in the book and linked to a chapter. The links name Part One's Intro twice, differing
    // only in case, and the FileLinks record below has one line for that chapter.
    linked.StorageType = stStoreInDll;
    linked.LinkChapter = true;
    linked.ChapterLinks = QStringLiteral("Part One\u00acIntro;part one\u00acintro;");
    linked.DisplayWithText = true;
    TBaggageOptions external;
    // A file that is not stored. It appears in the baggage list, is not an entry of the book, and
    // is reported as external.
    external.StorageType = stDoNotStore;
    TBaggageOptions command;
    // A command entry: only its name goes into the baggage list. The characters > and < in the
    // value are accepted.
    command.StorageType = stCommandString;
    command.Action = baNone;
    command.ActionValue = QStringLiteral("run ><");
    project.Baggage = {{path("bag/setup.bin"), FormatBaggageOptions(stored)},
                       {path("bag/help.txt"), FormatBaggageOptions(linked)},
                       {QStringLiteral("docs\\missing.pdf"), FormatBaggageOptions(external)},
                       {QStringLiteral("Open site"), FormatBaggageOptions(command)}};
    // An edit of the current list that was not written is not compiled.
    project.Chapters[0].ChapterName = QStringLiteral("Unsaved title");
    // The one queued answer is for the completion message. A run that asked for anything more
    // would find no answer waiting.
    dialogs.answer(mbOK);

    ASSERT_TRUE(compiler.CreateBook());

    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::Completed});
    EXPECT_FALSE(QFileInfo::exists(data()));
    EXPECT_FALSE(QFileInfo::exists(path("out/Guide.dll")));
    // The compiled book is given execute permission.
    EXPECT_TRUE(QFileInfo(book()).isExecutable());
    const QByteArray exe = test::readFile(book());
    EXPECT_TRUE(exe.startsWith(kFullStub));

    const BookEntries entries = readBook(book());
    const QString pone = QStringLiteral("Part One\u00ac"), ptwo = QStringLiteral("Part Two\u00ac");
    // The order is: settings first; then, for each section, its chapter entries named section,
    // separator, title, followed by the list entry named after the section; then [@@]Sections;
    // then the help chapter, last because of HelpLastChapter; then the baggage list and options;
    // the stored files under their full paths; and FileLinks.
    EXPECT_EQ(entries.names, (QStringList{QStringLiteral("[@@]Settings"), pone + "Intro", pone + "Notes",
                                          QStringLiteral("Part One"), ptwo + "Shout", ptwo + "Intro",
                                          QStringLiteral("Part Two"), QStringLiteral("[@@]Sections"),
                                          QStringLiteral("Help For This Book"), QStringLiteral("[@@]Baggage"),
                                          QStringLiteral("[@@]Options"), path("bag/setup.bin"),
                                          path("bag/help.txt"), QStringLiteral("[@@]FileLinks")}));
    const QByteArray settings = entries.bytes.value(QStringLiteral("[@@]Settings"));
    // The record is written with single bytes, and 0xA4 is its separator. The literal is split
    // after each escape so that the digit that follows is not read as another hex digit. The
    // seventh field reads 2 here, with HelpLastChapter.
    EXPECT_TRUE(settings.startsWith("1\xa4"
                                    "0\xa4"
                                    "0\xa4"
                                    "0\xa4"
                                    "0\xa4"
                                    "1\xa4"
                                    "2\xa4Wrenfold Pro\xa4"));
    // The record ends with the fixed -2147483643 field and the hash marks.
    EXPECT_TRUE(settings.endsWith("\xa4-2147483643\xa4###")) << settings.constData();
    // A section's list entry holds its chapter titles, each ending in CRLF, in list order.
    EXPECT_EQ(entries.bytes.value(QStringLiteral("Part One")), QByteArray("Intro\r\nNotes\r\n"));
    EXPECT_EQ(entries.bytes.value(QStringLiteral("[@@]Sections")), QByteArray("Part One\r\nPart Two\r\n"));
    EXPECT_EQ(entries.bytes.value(QStringLiteral("Help For This Book")), kFullHelp);
    EXPECT_TRUE(entries.bytes.value(pone + "Intro").startsWith("{\\rtf1"));
    // A plain-text chapter is copied byte for byte, 0xA3 and CRLF included.
    EXPECT_EQ(entries.bytes.value(pone + "Notes"), QByteArray("Plain \xa3 text\r\nsecond line\r\n"));
    EXPECT_EQ(entries.bytes.value(ptwo + "Shout"), QByteArray("Loud text\r\n"))
        << "a .TXT chapter is plain text";
    EXPECT_EQ(entries.bytes.value(path("bag/setup.bin")), QByteArray("setup bytes"));
    // The baggage list holds all four names in project order, stored or not, encoded as
    // Windows-1252 and ending in CRLF.
    EXPECT_EQ(entries.bytes.value(QStringLiteral("[@@]Baggage")),
              Win1252::encode(path("bag/setup.bin") + "\r\n" + path("bag/help.txt") +
                              "\r\ndocs\\missing.pdf\r\nOpen site\r\n"));
    EXPECT_EQ(entries.bytes.value(QStringLiteral("[@@]FileLinks")), QByteArray("Part One\xacIntro=1;1;\r\n"));
    // The type-4 entry never fails the run; it is reported.
    EXPECT_EQ(log.reportCaption, QStringLiteral("One Externally Referenced File"));
    EXPECT_EQ(log.report, QStringList{QStringLiteral("docs\\missing.pdf")});
    // The report file is written beside the book. The book named in the report is the .dat path,
    // not the .exe.
    EXPECT_EQ(log.reportFile, path("out/ExtFiles.txt"));
    EXPECT_EQ(log.reportBook, data());
    // One action per phase, in order. This run has no phase of separate data writing.
    EXPECT_EQ(log.actions, (QStringList{QStringLiteral("Compiling Chapters"),
                                        QStringLiteral("Compiling Baggage List and Baggage Options"),
                                        QStringLiteral("Compiling Baggage (for book inclusion)")}));
    // The progress display is closed when the run ends.
    EXPECT_FALSE(log.shown);
    // The section current before the run is current again, read from the archive.
    EXPECT_EQ(project.CurrentSection, 0);
    // The current list is read again from the archive, so the title edited only in memory is back
    // to "Intro".
    EXPECT_EQ(project.Chapters[0].ChapterName, QStringLiteral("Intro"));

    // Two compilations differ only in the random number.
    const QByteArray first = settings;
    // A second run needs its own answer for its completion message.
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    const QByteArray second = readBook(book()).bytes.value(QStringLiteral("[@@]Settings"));
    // The prefix runs up to the end of the product name, and the +13 covers its twelve characters
    // and the separator after it. The settings tail is compared below. Only the random number in
    // between may differ between the two runs.
    EXPECT_EQ(first.left(first.indexOf("Wrenfold Pro") + 13),
              second.left(second.indexOf("Wrenfold Pro") + 13));
    EXPECT_EQ(settingsTail(first), settingsTail(second));

    // unzip lists entries in stored order, and the settings record comes first.
    const auto listed = test::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), book()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
    EXPECT_TRUE(listed.out.startsWith("[@@]Settings\n"));
    // The list entry of section "Part Two" is extracted with the book password into the folder x.
    // Its bytes must match what the compiler wrote.
    const auto extracted =
        test::unzip(kBookPassword, {QStringLiteral("-o"), book(), QStringLiteral("Part Two"),
                                    QStringLiteral("-d"), path("x")});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.out.constData();
    EXPECT_EQ(test::readFile(path("x/Part Two")), QByteArray("Shout\r\nIntro\r\n"));
}

// With no sections, the in-memory list is compiled as one section called "Anonymous". Its list
// entry gets the "[@@]" prefix.
TEST_F(BookCompilerTest, AProjectWithoutSectionsCompilesItsListInMemory)
{
    // The saved project has no sections. The rows are set only in memory afterwards, and that
    // in-memory list is what the compiler takes.
    makeProject({}, {});
    project.Chapters = {row(intro(), QStringLiteral("Start")), row(notes(), QStringLiteral("End"))};
    project.Prefs.CompiledBookPath = book();
    // With CompileAsText the RTF chapter becomes plain text. The bold group loses its markup and
    // \'e9 becomes the single byte 0xE9.
    project.Prefs.CompileAsText = true;
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    const BookEntries entries = readBook(book());
    EXPECT_EQ(entries.names,
              (QStringList{QStringLiteral("[@@]Settings"), QStringLiteral("Anonymous\u00acStart"),
                           QStringLiteral("Anonymous\u00acEnd"), QStringLiteral("[@@]Anonymous")}));
    EXPECT_EQ(entries.bytes.value(QStringLiteral("[@@]Anonymous")), QByteArray("Start\r\nEnd\r\n"));
    EXPECT_TRUE(entries.bytes.value(QStringLiteral("Anonymous\u00acStart")).startsWith("Hello bold caf\xe9"))
        << "compiled as text";

    // A first row without a file gives an empty list entry and no chapters.
    project.Chapters = {row({}, {}), row(notes(), QStringLiteral("End"))};
    // The first row has no file, so the list ends there. The "End" row after it is not compiled
    // either, and the list entry is empty.
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    const BookEntries empty = readBook(book());
    EXPECT_EQ(empty.names, (QStringList{QStringLiteral("[@@]Settings"), QStringLiteral("[@@]Anonymous")}));
    EXPECT_EQ(empty.bytes.value(QStringLiteral("[@@]Anonymous")), QByteArray());
}

// The icon entry appears only when the custom icon is switched on. When it does, it comes second
// in the book.
TEST_F(BookCompilerTest, TheCustomIconTravelsWithTheBookOnlyWhenItIsUsed)
{
    makeProject({}, {});
    project.Chapters = {row(intro(), QStringLiteral("Start"))};
    project.Prefs.CompiledBookPath = book();
    // 766 bytes of one value. Only the byte-for-byte comparison below depends on them.
    project.IconBytes = QByteArray(766, '\x5a');
    for (const bool used : {false, true}) {
        project.Prefs.UseCustomIcon = used;
        dialogs.answer(mbOK);
        ASSERT_TRUE(compiler.CreateBook());
        const BookEntries entries = readBook(book());
        EXPECT_EQ(entries.names.contains(QStringLiteral("[@@]Icon")), used);
        if (used) {
            // The icon entry is written right after the settings record.
            EXPECT_EQ(entries.names.value(1), QStringLiteral("[@@]Icon"));
            EXPECT_EQ(entries.bytes.value(QStringLiteral("[@@]Icon")), project.IconBytes);
        }
    }
}

TEST_F(BookCompilerTest, ChaptersThatLoseCharactersAsPlainTextAreNamedWithoutAQuestion)
{
    // Greek letters and an emoji (one character of two UTF-16 units) have no Windows-1252 byte.
    test::writeFile(path("ch/greek.rtf"),
                    "{\\rtf1\\ansi Alpha \\u945 ?, beta \\u946 ?, smile \\u-10179 ?\\u-8704 ?\\par}");
    makeProject({QStringLiteral("Part One")}, {{row(path("ch/greek.rtf"), QStringLiteral("Greek")),
                                                row(intro(), QStringLiteral("Intro"))}});
    project.Prefs.CompiledBookPath = book();
    project.Prefs.CompileAsText = true;
    dialogs.answer(mbOK); // "Compilation completed successfully": the only message
    ASSERT_TRUE(compiler.CreateBook());
    // The report gives section, chapter, file name and count, and no message or question is shown
    // for it.
    EXPECT_EQ(log.lost, QStringList{QStringLiteral("Part One|Greek|greek.rtf|3")});
    EXPECT_TRUE(readBook(book())
                    .bytes.value(QStringLiteral("Part One\u00acGreek"))
                    .startsWith("Alpha ?, beta ?, smile ?"));

    // As RTF nothing is lost.
    log.lost.clear();
    project.Prefs.CompileAsText = false;
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    EXPECT_TRUE(log.lost.isEmpty());

    // The command-line compiler's form of the warning.
    std::FILE* out = std::tmpfile();
    // std::tmpfile gives a FILE that the console warnings can be written to and then read back.
    ASSERT_NE(out, nullptr);
    TConsoleProgress console(out);
    console.CharactersLost(QStringLiteral("Part One"), QStringLiteral("Greek"), path("ch/greek.rtf"), 3);
    // An empty section gives the shorter warning, with no "of section" part.
    console.CharactersLost(QString(), QStringLiteral("Start"), path("ch/start.rtf"), 1);
    // Writing left the position at the end, so the file is rewound before it is read back.
    std::rewind(out);
    char buffer[1024] = {};
    // One byte of the buffer is left unread, so the zero-initialised buffer always ends in a NUL.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    const std::string printed(buffer, n);
    EXPECT_THAT(printed, HasSubstr("Warning: chapter \"Greek\" of section \"Part One\" ("));
    EXPECT_THAT(printed, HasSubstr("greek.rtf): 3 characters that plain text cannot hold became \"?\".\n"));
    EXPECT_THAT(printed, HasSubstr("Warning: chapter \"Start\" ("));
    // A count of 1 is written as the singular "character".
    EXPECT_THAT(printed, HasSubstr("start.rtf): 1 character that plain text"));
}

// The book-size limit chooses between one combined book and a stub with a separate data file. The
// answer to the size question decides: Ignore keeps the book combined, OK separates, Cancel stops.
TEST_F(BookCompilerTest, TheSizeRuleDecidesBetweenCombinedAndSeparate)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    // Baggage that does not compress, a little over 1.5 MB.
    QByteArray noise(1600 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. Random bytes do not compress, so the
    // compiled data stays near 1600 × 1024 = 1,638,400 bytes, about 1.56 MB, which the message
    // shows as 1.5.
    QRandomGenerator generator(7);
    // The buffer is filled as 409,600 words of 32 bits, a quarter of its byte count.
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    test::writeFile(path("bag/noise.bin"), noise);
    makeProject({QStringLiteral("One")}, {{row(notes(), QStringLiteral("Notes"))}});
    project.Baggage = {{path("bag/noise.bin"), DefaultFileOptions}};
    project.Prefs.CompiledBookPath = book();

    enum TResult
    {
        Combined,
        Separate,
        None
    };
    // MaxBookSize is in MB. At 5 the data fits, and the book is combined with no question. At 1
    // the question is asked and the answer decides. SeparateDataFile always separates, with no
    // question even under the 20 MB limit.
    const struct
    {
        int maxSize;
        bool separateFile;
        std::optional<TMsgDlgBtn> answer;
        TResult result;
    } cases[] = {
        {5, false, std::nullopt, Combined}, {1, false, mbIgnore, Combined},     {1, false, mbOK, Separate},
        {1, false, mbCancel, None},         {20, true, std::nullopt, Separate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "max " << c.maxSize << " answer " << (c.answer ? int(*c.answer) : -1));
        project.Prefs.MaxBookSize = c.maxSize;
        project.Prefs.SeparateDataFile = c.separateFile;
        dialogs.clear();
        // The size question is answered only in the cases that set an answer.
        if (c.answer) dialogs.answer(*c.answer);
        // Every run ends with one message, completed or not completed, and it takes mbOK.
        if (c.result != None)
            dialogs.answer(mbOK);
        else
            dialogs.answer(mbOK); // "Compilation has not been completed"
        // A missing file reads as a fixed marker, so the before and after comparison works when no
        // book exists yet.
        const auto bytesOf = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
        };
        const QByteArray bookBefore = bytesOf(book()), dataBefore = bytesOf(data());
        const bool done = compiler.CreateBook();
        EXPECT_EQ(done, c.result != None);
        const QStringList shown = dialogs.messages();
        if (c.answer) {
            ASSERT_FALSE(shown.isEmpty());
            // The question gives the limit and the compiled size in MB.
            EXPECT_THAT(shown.first().toStdString(),
                        HasSubstr("larger than your prefered maximum\r\nsize of 1Mb. The compiled "
                                  "data is 1.5"));
            EXPECT_THAT(shown.first().toStdString(),
                        HasSubstr(" MBytes.\r\nSelect OK to compile a book with seperate "
                                  "datafile, or select Ignore\r\nto compile a combined book "
                                  "with data."));
        }
        // The last message shown tells whether the run completed.
        EXPECT_EQ(shown.last(),
                  c.result == None ? CompileMessages::NotCompleted : CompileMessages::Completed);
        switch (c.result) {
        case Combined:
            EXPECT_FALSE(QFileInfo::exists(data()));
            EXPECT_TRUE(test::readFile(book()).startsWith(kFullStub));
            EXPECT_EQ(readBook(book()).bytes.value(path("bag/noise.bin")), noise);
            break;
        case Separate: {
            // In separate mode the book file holds nothing but the reader stub, and all the zip
            // data is in the .dat file.
            EXPECT_EQ(test::readFile(book()), kFullStub) << "the book is the stub alone";
            EXPECT_EQ(readBook(data()).bytes.value(path("bag/noise.bin")), noise);
            // unzip -t on the data file shows that it is a complete zip archive on its own.
            const auto tested = test::unzip(kBookPassword, {QStringLiteral("-t"), data()});
            EXPECT_EQ(tested.exitCode, 0) << tested.out.constData();
            break;
        }
        case None:
            // A run that did not complete leaves the previous book as it was.
            EXPECT_EQ(bytesOf(book()), bookBefore);
            EXPECT_EQ(bytesOf(data()), dataBefore);
            break;
        }
    }
}

// Each check shows its own message, then the not-completed message, and writes no book. A missing
// support archive or a missing project shows one message and starts nothing.
TEST_F(BookCompilerTest, ChecksEndTheRunWithTheirMessageAndLeaveNothingBehind)
{
    makeProject(
        {QStringLiteral("One"), QStringLiteral("Two")},
        {{row(notes(), QStringLiteral("Notes"))},
         {row(intro(), QStringLiteral("Intro")), row(notes(), QStringLiteral("Notes")), row(shout(), {})}});
    project.Prefs.CompiledBookPath = book();
    const QString untitledA = CompileMessages::UntitledInSection(shout(), QStringLiteral("Two"));
    EXPECT_EQ(
        untitledA,
        QStringLiteral("Chapter file - ") + shout() +
            QStringLiteral("\r\nWhich is in Section \"Two\", does not have a title!\r\nYour compiled book "
                           "would be unable to recognise an un-named chapter"));
    // One answer for the check's message, one for the not-completed message that follows it.
    dialogs.answer(mbOK).answer(mbOK);
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_EQ(dialogs.messages(), (QStringList{untitledA, CompileMessages::NotCompleted}));
    EXPECT_FALSE(QFileInfo::exists(book()));

    // C: a stored baggage file that is missing.
    dialogs.clear();
    // Section Two's list is replaced by one titled row, so the run gets past the title check to
    // the baggage check.
    project.SelectSection(1);
    storeList({row(intro(), QStringLiteral("Intro"))});
    project.Baggage = {{path("bag/gone.bin"), DefaultFileOptions}};
    dialogs.answer(mbOK).answer(mbOK);
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_EQ(
        dialogs.messages(),
        (QStringList{
            QStringLiteral("The following baggage file could not be found, (Possibly moved or deleted)\r\n") +
                path("bag/gone.bin") + QStringLiteral("\r\nCompilation Aborted."),
            CompileMessages::NotCompleted}));
    EXPECT_FALSE(QFileInfo::exists(book()));

    // No support archive; no project: one message, nothing started.
    dialogs.clear();
    // With the support archive renamed away, the compiler finds none at its path.
    QFile::rename(support, support + ".away");
    dialogs.answer(mbOK);
    EXPECT_FALSE(compiler.CreateBook());
    // Only the error message is shown. No not-completed message follows it, because no compilation
    // was started.
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("A supporting library ( kivarune.dll) is missing!")});
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
    QFile::rename(support + ".away", support);
    dialogs.clear();
    // NewProject leaves no project loaded. The run shows its message and calls OpenProjectCommand
    // once.
    project.NewProject();
    int opened = 0;
    compiler.OpenProjectCommand = [&] { ++opened; };
    dialogs.answer(mbOK);
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("You need to have a project loaded before you can create a book")});
    // Either no phase was started or the progress display was closed again.
    EXPECT_TRUE(log.actions.isEmpty() || !log.shown);
}

// Without a stored book path, the save dialog asks for one. The run then checks the rows, and a
// prompt comes before an earlier book is overwritten.
TEST_F(BookCompilerTest, AnUntitledChapterWithoutSectionsAndTheOutputChoices)
{
    makeProject({}, {});
    project.Chapters = {row(intro(), QStringLiteral("Intro")), row(notes(), {})};
    // The save dialog asks for the book; cancelling it does nothing at all.
    dialogs.answerFile(QString());
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(log.actions.isEmpty());
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].dialog.Title, QStringLiteral("Create Wrenfold"));
    EXPECT_EQ(dialogs.calls()[0].dialog.Filter, QStringLiteral("Executable File (*.exe)|*.exe"));

    dialogs.clear();
    // The chosen path leads on to the row check, which stops the run at the untitled second row.
    dialogs.answerFile(path("out/Chosen")).answer(mbOK).answer(mbOK);
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_EQ(dialogs.messages(),
              (QStringList{QStringLiteral("Chapter file - ") + notes() +
                               QStringLiteral(
                                   "\r\ndoes not have a corresponding title!\r\nYour compiled book would be "
                                   "unable to recognise an un-named chapter"),
                           CompileMessages::NotCompleted}));
    // The dialog's starting folder is set to the folder of the chosen path.
    EXPECT_EQ(compiler.SaveDlg.InitialDir, path("out"));

    // The prompt before overwriting an existing book.
    dialogs.clear();
    project.Chapters = {row(intro(), QStringLiteral("Intro"))};
    project.Prefs.CompiledBookPath = book();
    // With PromptOverwrite on, an existing book brings a warning question. Cancel stops the run
    // with no not-completed message after it.
    project.Prefs.PromptOverwrite = true;
    test::writeFile(book(), "earlier book");
    dialogs.answer(mbCancel);
    EXPECT_FALSE(compiler.CreateBook());
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("Guide.exe already exists, do you want to overwrite?")});
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtWarning);
    // The earlier book is left unchanged.
    EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
}

// A failing step shows the not-completed message and cleans up before the error reaches the
// caller, and the compiler is no longer running.
TEST_F(BookCompilerTest, ErrorsOfAStepAreReportedAfterTheCleanUp)
{
    makeProject({QStringLiteral("One")}, {{row(path("ch/missing.rtf"), QStringLiteral("Missing"))}});
    project.Prefs.CompiledBookPath = book();
    dialogs.answer(mbOK);
    // CreateBook lets the TError reach the caller instead of returning false, so the test catches
    // it to check its text.
    try {
        compiler.CreateBook();
        FAIL() << "the missing chapter should be an error";
    } catch (const TError& e) {
        EXPECT_THAT(e.what(), HasSubstr("missing.rtf"));
    }
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NotCompleted});
    EXPECT_FALSE(QFileInfo::exists(book()));
    EXPECT_FALSE(compiler.Running());

    // A chapter that is a pipe or a device is refused at once, and the earlier book stays.
    test::writeFile(book(), "earlier book");
    test::writeFile(data(), "earlier data");
    const QString pipe = path("ch/pipe.rtf");
    // mkfifo makes a named pipe. Opening a pipe for reading waits for a writer, and /dev/zero
    // never ends, so both must be refused before any bytes are read.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& special : {pipe, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(special.toStdString());
        dialogs.clear();
        // Section One's stored list is replaced, and the run reads that stored list.
        storeList({row(special, QStringLiteral("Special"))});
        dialogs.answer(mbOK);
        try {
            compiler.CreateBook();
            FAIL() << "a special file should be an error";
        } catch (const TFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("not an ordinary file"));
        }
        EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NotCompleted});
        // A refused chapter leaves both earlier output files as they were.
        EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
        EXPECT_EQ(test::readFile(data()), QByteArray("earlier data"));
    }
    QFile::remove(book());
    QFile::remove(data());

    // A book that cannot be written is a failure, not a success.
    dialogs.clear();
    storeList({row(notes(), QStringLiteral("Notes"))});
    // A plain file named "blocked" sits where the book's folder should be, so writing
    // blocked/Guide.exe fails and the error names the path.
    test::writeFile(path("blocked"), "a file where the book's folder should be");
    project.Prefs.CompiledBookPath = path("blocked/Guide.exe");
    dialogs.answer(mbOK);
    try {
        compiler.CreateBook();
        FAIL() << "the copy should fail";
    } catch (const TFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("blocked"));
    }
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NotCompleted});

    // A support archive that breaks its contract.
    dialogs.clear();
    project.Prefs.CompiledBookPath = book();
    // Five entries, none named "4". The run throws TFormatError.
    writeSupport({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("reader"),
                  QStringLiteral("e")});
    dialogs.answer(mbOK);
    EXPECT_THROW(compiler.CreateBook(), TFormatError);
    // The "4" entry is there but the archive has only four entries. This also throws TFormatError,
    // and no book is written.
    writeSupport({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("4"),
                  QStringLiteral("e")},
                 4);
    dialogs.answer(mbOK);
    EXPECT_THROW(compiler.CreateBook(), TFormatError);
    EXPECT_FALSE(QFileInfo::exists(book()));
}

// Calls made while a compilation is running are turned away, and the running one still completes.
TEST_F(BookCompilerTest, OneCompilationAtATime)
{
    makeProject({QStringLiteral("One")}, {{row(notes(), QStringLiteral("Notes"))}});
    project.Prefs.CompiledBookPath = book();
    bool second = true;
    // onShow runs inside the first run. Each nested call shows AlreadyRunning and returns false.
    // The second call is made because false || still evaluates its right-hand side.
    log.onShow = [&] {
        second = compiler.CreateBook();
        second = second || compiler.CompileSection();
    };
    // Three answers: two for the AlreadyRunning messages, and one for the outer run's completion.
    dialogs.answer(mbOK).answer(mbOK).answer(mbOK);
    EXPECT_TRUE(compiler.CreateBook());
    EXPECT_FALSE(second);
    EXPECT_EQ(dialogs.messages(), (QStringList{CompileMessages::AlreadyRunning,
                                               CompileMessages::AlreadyRunning, CompileMessages::Completed}));
}

// A section compile takes the rows held in memory, not the stored list, and writes them under
// their titles alone. It goes to a path from the save dialog.
TEST_F(BookCompilerTest, ASectionCompileWritesTheListInMemoryUnderTheTitles)
{
    makeProject({QStringLiteral("One")}, {{row(intro(), QStringLiteral("Intro"))}});
    // The stored list holds only Intro, while the in-memory list has three rows, and those three
    // rows are what the book must hold.
    project.Chapters = {row(intro(), QStringLiteral("Intro")), row(notes(), QStringLiteral("Notes")),
                        row(path("ch/other.RTF"), QStringLiteral("Other"))};
    test::writeFile(path("ch/other.RTF"), "{\\rtf1 other}");
    project.Prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
    project.Prefs.CompileAsText = true; // not read by the section compile
    // The stored book path is ignored. The save dialog's answer names the output, and nothing is
    // written at the stored path.
    project.Prefs.CompiledBookPath = path("out/Ignored.exe");
    const QString target = path("out/Section.exe");
    // The file answer goes to the save dialog. The mbOK answer is for the completion message,
    // which also gives the book's size.
    dialogs.answerFile(target).answer(mbOK);
    ASSERT_TRUE(compiler.CompileSection());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_THAT(dialogs.messages()[0].toStdString(),
                HasSubstr("Compilation completed successfully,\r\nSize of Section.exe = "));
    EXPECT_EQ(dialogs.calls()[0].dialog.FileName, QString()) << "the dialog's file name is emptied";
    EXPECT_TRUE(test::readFile(target).startsWith(kSectionStub));
    const BookEntries entries = readBook(target);
    // The section book's settings record is named "1". Chapters carry no section prefix, and the
    // help chapter comes last, following HelpLastChapter.
    EXPECT_EQ(entries.names,
              (QStringList{QStringLiteral("1"), QStringLiteral("Intro"), QStringLiteral("Notes"),
                           QStringLiteral("Other"), QStringLiteral("Help For This Book")}));
    // The Section form of the record: 00000000 in place of a number, and no -2147483643 field. The
    // literal is split after each escape so the digit that follows is not read as a hex digit.
    EXPECT_EQ(entries.bytes.value(QStringLiteral("1")), QByteArray("0\xa4"
                                                                   "0\xa4"
                                                                   "0\xa4"
                                                                   "0\xa4"
                                                                   "0\xa4"
                                                                   "1\xa4"
                                                                   "2\xa4Wrenfold\xa4"
                                                                   "00000000\xa4###"));
    EXPECT_TRUE(entries.bytes.value(QStringLiteral("Other")).startsWith("{\\rtf1")) << ".RTF stays RTF";
    EXPECT_EQ(entries.bytes.value(QStringLiteral("Help For This Book")), kSectionHelp);
    EXPECT_EQ(log.gauge2, 100);
    // A section compile reports its own two phase names and ends its chapter gauge at 100.
    EXPECT_EQ(log.actions, (QStringList{QStringLiteral("Phase ONE"), QStringLiteral("Phase TWO")}));
    EXPECT_FALSE(QFileInfo::exists(path("out/Ignored.exe")));
    EXPECT_EQ(project.Chapters.size(), 3) << "the organiser's list is not touched";

    // Rows are checked before anything starts.
    dialogs.clear();
    // Row numbers in the messages count from 1, so the second row is "Chapter 2".
    project.Chapters = {row(intro(), QStringLiteral("Intro")), row({}, QStringLiteral("No file"))};
    dialogs.answer(mbOK);
    EXPECT_FALSE(compiler.CompileSection());
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::RowWithoutFile(2)});
    EXPECT_EQ(
        CompileMessages::RowWithoutFile(2),
        QStringLiteral("You need to check your projects chapters,\r\nThe file for Chapter 2 isn't defined"));
    dialogs.clear();
    // A row without a title is refused in the same way, before the save dialog is shown.
    project.Chapters = {row(intro(), {})};
    dialogs.answer(mbOK);
    EXPECT_FALSE(compiler.CompileSection());
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::RowWithoutTitle(1)});

    // Cancelling the save dialog ends without a message.
    dialogs.clear();
    project.Chapters = {row(intro(), QStringLiteral("Intro"))};
    // An empty file name cancels the run and shows nothing.
    dialogs.answerFile(QString());
    EXPECT_FALSE(compiler.CompileSection());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// Entry names that would clash are found before any chapter is written, and the earlier book
// stays. Each case is saved fresh. The message names both entries and asks for a rename.
TEST_F(BookCompilerTest, NamesThatWouldReplaceAnotherEntryStopTheRunBeforeAnythingIsWritten)
{
    const QString help = QStringLiteral("Help For This Book");
    const struct
    {
        QStringList sections;
        QList<QList<TChapterEntry>> lists;
        int helpChapter;
        std::vector<const char*> named; // what the message must name
    } cases[] = {
        {{help},
         {{row(notes(), QStringLiteral("Notes"))}},
         1,
         {"section \"Help For This Book\"", "the help chapter"}},
        // A name the save refuses, in a project written elsewhere (made below).
        {{QStringLiteral("[@@]Settings")},
         {{row(notes(), QStringLiteral("Notes"))}},
         0,
         {"section \"[@@]Settings\"", "settings record"}},
        {{QStringLiteral("One"), QStringLiteral("Two")},
         {{row(notes(), QStringLiteral("Notes"))},
          {row(intro(), QStringLiteral("Same")), row(notes(), QStringLiteral("Other")),
           row(shout(), QStringLiteral("Same"))}},
         0,
         {"chapter 3 \"Same\" of section \"Two\"", "chapter 1 \"Same\" of section \"Two\"", "one of them"}},
    };
    for (const auto& c : cases) {
        project.NewProject();
        // The saved file is removed so the next case's project is written anew.
        QFile::remove(path("Guide.twk"));
        const bool reserved = c.sections.first().startsWith(QLatin1String("[@@]"));
        // The save refuses a name starting with "[@@]". So the project is saved under an accepted
        // section name, the list is copied into the archive under the reserved name, and the
        // section is renamed in memory.
        makeProject(reserved ? QStringList{QStringLiteral("Stand-in")} : c.sections, c.lists);
        if (reserved) {
            QByteArray list;
            project.Archive.UnZipToBuffer(QStringLiteral("Stand-in"), list);
            project.Archive.ZipFromBuffer(list, c.sections.first());
            project.Sections[0].Name = c.sections.first();
        }
        // The steps list is emptied before the run, so it stays empty if no chapter step is
        // reported.
        log.gauge2Steps.clear();
        project.Prefs.HelpChapter = c.helpChapter;
        project.Prefs.CompiledBookPath = book();
        test::writeFile(book(), "earlier book");
        dialogs.clear();
        dialogs.answer(mbOK).answer(mbOK);
        EXPECT_FALSE(compiler.CreateBook()) << c.sections.join(u',').toStdString();
        ASSERT_EQ(dialogs.messages().size(), 2);
        // The clash message is an error. The not-completed message comes after it.
        EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
        for (const char* part : c.named)
            EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr(part));
        EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("Rename"));
        EXPECT_EQ(dialogs.messages()[1], CompileMessages::NotCompleted);
        EXPECT_EQ(test::readFile(book()), QByteArray("earlier book")) << "the earlier book stays as it was";
        EXPECT_EQ(log.gauge2Steps, QList<int>{}) << "nothing was written";
        // The section that was current before the run is current again after the failed run.
        EXPECT_EQ(project.CurrentSection, 0);
    }

    // Without a help chapter a section of that name is an ordinary one, and a chapter
    // titled "1" in a full book has a name of its own: the names stay as they are.
    project.NewProject();
    QFile::remove(path("Guide.twk"));
    // The first section's chapter "1" is written as the section name, separator, "1", which
    // clashes with nothing in a full book. The second section's chapter named like the help
    // chapter is also written under its section prefix.
    makeProject({help, QStringLiteral("One")},
                {{row(notes(), QStringLiteral("1"))}, {row(intro(), QStringLiteral("Help For This Book"))}});
    project.Prefs.CompiledBookPath = book();
    dialogs.clear();
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    // The same 0xAC separator that joins section and title in chapter entry names.
    const QChar key(0x00AC);
    EXPECT_EQ(readBook(book()).names,
              (QStringList{QStringLiteral("[@@]Settings"), help + key + QStringLiteral("1"), help,
                           QStringLiteral("One") + key + help, QStringLiteral("One"),
                           QStringLiteral("[@@]Sections")}));
}

// A section compile writes titles without a prefix and names its settings record "1". So a chapter
// "1", a title equal to the help chapter's name when one is set, and a title used twice are each
// refused with one message.
TEST_F(BookCompilerTest, ASectionCompileRefusesTitlesThatNameAnotherEntry)
{
    makeProject({QStringLiteral("Part")}, {{row(intro(), QStringLiteral("Intro"))}});
    const struct
    {
        QList<TChapterEntry> rows;
        int helpChapter;
        std::vector<const char*> named;
    } cases[] = {
        {{row(intro(), QStringLiteral("Intro")), row(notes(), QStringLiteral("1"))},
         0,
         {"chapter 2 \"1\" of section \"Part\"", "settings record \"1\""}},
        {{row(intro(), QStringLiteral("Help For This Book"))},
         2,
         {"chapter 1 \"Help For This Book\"", "the help chapter"}},
        {{row(intro(), QStringLiteral("Twice")), row(notes(), QStringLiteral("Twice"))},
         0,
         {"chapter 2 \"Twice\"", "chapter 1 \"Twice\"", "one of them"}},
    };
    for (const auto& c : cases) {
        project.Chapters = c.rows;
        project.Prefs.HelpChapter = c.helpChapter;
        dialogs.clear();
        dialogs.answer(mbOK);
        EXPECT_FALSE(compiler.CompileSection());
        // The check comes before the save dialog, so the one message is the only dialog call.
        ASSERT_EQ(dialogs.messages().size(), 1) << "no save dialog, no other message";
        for (const char* part : c.named)
            EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr(part));
        EXPECT_FALSE(log.shown);
    }
    // A chapter titled like the help chapter is its own when there is no help chapter.
    project.Chapters = {row(intro(), QStringLiteral("Help For This Book"))};
    // HelpChapter 0 means no help chapter, so the title can be used for a chapter.
    project.Prefs.HelpChapter = 0;
    dialogs.clear();
    dialogs.answerFile(path("out/Section.exe")).answer(mbOK);
    ASSERT_TRUE(compiler.CompileSection());
    // The book holds the settings record and the one chapter, and no help entry.
    EXPECT_EQ(readBook(path("out/Section.exe")).names,
              (QStringList{QStringLiteral("1"), QStringLiteral("Help For This Book")}));
}

// Two compilers running at once, one inside the other's progress callback, must each use their own
// working folder and remove it.
TEST_F(BookCompilerTest, RunsAtTheSameTimeKeepTheirOwnWorkingFolders)
{
    makeProject({QStringLiteral("One")}, {{row(notes(), QStringLiteral("Notes"))}});
    project.Prefs.CompiledBookPath = book();
    // A second project compiled by another compiler while the first one is under way,
    // just after the first has put its reader stub into its working folder.
    test::TViewsRecorder otherViews;
    // A second project object loaded from the same file. It gets its own book path, so the two
    // outputs can be told apart.
    TBookProject other(test::kProjectPassword, &otherViews);
    ASSERT_TRUE(other.LoadProject(path("Guide.twk")));
    other.Prefs.CompiledBookPath = path("out/Other.exe");
    const auto secondCompiler = compilerFor(other);
    TBookCompiler& second = *secondCompiler;
    QStringList folders;
    bool secondDone = false;
    // At 10 percent the first run has one working folder, which the test records. The flag makes
    // sure the second compile is started only once, even if 10 is reported again.
    log.onGauge2 = [&](int percent) {
        if (percent != 10 || secondDone) return;
        folders = OwnWorkingFolders();
        secondDone = second.CreateBook();
    };
    // One completion answer for each of the two runs.
    dialogs.answer(mbOK).answer(mbOK);
    EXPECT_TRUE(compiler.CreateBook());
    EXPECT_TRUE(secondDone);
    // The one folder recorded is the first run's. The second run had not yet started when the list
    // was taken.
    EXPECT_EQ(folders.size(), 1);
    EXPECT_TRUE(test::readFile(book()).startsWith(kFullStub));
    EXPECT_TRUE(test::readFile(path("out/Other.exe")).startsWith(kFullStub));
    EXPECT_TRUE(OwnWorkingFolders().isEmpty());
}

// Chapters are converted and compressed by several workers and written in book order: with
// the same salt, date and random number, a serial run and a parallel run write the same bytes.
TEST_F(BookCompilerTest, AParallelRunWritesTheSameBookAsASerialRun)
{
    // Three sections of twelve chapters. Every fourth chapter (c % 4 == 3) is plain text and the
    // others RTF. Sizes grow with c: chapter 1 has 200 numbers and chapter 12 has 2400.
    QList<QList<TChapterEntry>> lists;
    for (int s = 0; s < 3; ++s) {
        QList<TChapterEntry> rows;
        for (int c = 0; c < 12; ++c) {
            const QString file =
                path(QStringLiteral("gen/s%1c%2.%3").arg(s).arg(c).arg(c % 4 == 3 ? "txt" : "rtf"));
            QByteArray text = c % 4 == 3 ? QByteArray("Plain chapter ")
                                         : QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ");
            for (int w = 0; w < 200 * (c + 1); ++w)
                text += QByteArray::number((w * 7919 + s) % 1000) + (w % 9 == 0 ? "\\par " : " ");
            // Only the RTF files get the closing brace.
            test::writeFile(file, c % 4 == 3 ? text : text + "}");
            rows << row(file, QStringLiteral("Chapter %1").arg(c + 1));
        }
        lists << rows;
    }
    makeProject({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, lists);
    project.Prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
    // Baggage of every kind of file the pipeline handles: small files and files of 10 MB
    // compressed by the workers (more of them than its memory budget holds at once), and
    // a file past the pooled size, streamed between them in its turn.
    project.Baggage = {{path("bag/setup.bin"), FormatBaggageOptions(TBaggageOptions())}};
    QByteArray pattern;
    for (int i = 0; i < 4096; ++i)
        pattern += QByteArray::number(i * 2654435761u % 100000) + ' ';
    const struct
    {
        const char* name;
        int mb;
    } bags[] = {{"bag/m1.bin", 10}, {"bag/huge.bin", 17}, {"bag/m2.bin", 10}, {"bag/m3.bin", 10}};
    QHash<QString, QByteArray> bagBytes;
    for (const auto& bag : bags) {
        // The pattern is repeated enough times and cut to exactly mb × 1024 × 1024 bytes,
        // 10,485,760 for 10 MB. The name is then put in front, so no two files are alike.
        QByteArray bytes =
            pattern.repeated(bag.mb * 1024 * 1024 / pattern.size() + 1).left(bag.mb * 1024 * 1024);
        bytes.prepend(bag.name);
        test::writeFile(path(bag.name), bytes);
        bagBytes.insert(path(bag.name), bytes);
        project.Baggage.append({path(bag.name), FormatBaggageOptions(TBaggageOptions())});
    }
    // A fixed salt, entry time and random number make every byte of the book repeatable, so the
    // two runs can be compared whole.
    compiler.CipherSalt = 1215;
    compiler.EntryTime = 1700000000;
    compiler.RandomNumber = [] { return 424242u; };
    QByteArray books[2];
    // One worker, then three. Each run writes to its own folder, out1 or out3.
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        project.Prefs.CompiledBookPath = path(QStringLiteral("out%1/Guide.exe").arg(workers));
        compiler.Workers = workers;
        dialogs.clear();
        dialogs.answer(mbOK);
        ASSERT_TRUE(compiler.CreateBook());
        EXPECT_EQ(log.gauge1, 100);
        books[workers == 1 ? 0 : 1] = test::readFile(project.Prefs.CompiledBookPath);
    }
    const BookEntries entries = readBook(path("out3/Guide.exe"));
    // 1 settings record + 3 sections × (12 chapters + list) = 39, then [@@]Sections, the help
    // chapter, [@@]Baggage and [@@]Options, setup.bin and the four large files: 49 in all.
    ASSERT_EQ(entries.names.size(), 1 + 3 * 13 + 1 + 1 + 2 + 1 + 4);
    for (const auto& bag : bags) {
        // &bag - bags is the file's index, 0 to 3, so each large file follows setup.bin in the
        // project's baggage order, the 17 MB file included.
        EXPECT_EQ(entries.names.indexOf(path(bag.name)),
                  entries.names.indexOf(path("bag/setup.bin")) + 1 + (&bag - bags));
        EXPECT_TRUE(entries.bytes.value(path(bag.name)) == bagBytes.value(path(bag.name))) << bag.name;
    }
    // Chapter 2 of section One is the third entry, after the settings record and chapter 1.
    EXPECT_EQ(entries.names[2], QStringLiteral("One\u00acChapter 2"));
    // Chapter 4 (c = 3) is plain text and is copied as it was written.
    EXPECT_EQ(entries.bytes.value(QStringLiteral("Two\u00acChapter 4")).left(14),
              QByteArray("Plain chapter "));
    // The whole files are compared byte for byte, reader stub included.
    EXPECT_TRUE(books[0] == books[1]) << "the serial and the parallel book differ";
}

// A chapter that fails while others are being made, or the author's Cancel, stops the
// workers: the run is not completed and the earlier book stays, with nothing beside it.
TEST_F(BookCompilerTest, AFailingChapterOrCancelStopsTheWorkersAndLeavesTheEarlierBook)
{
    QList<TChapterEntry> rows;
    // Forty chapters. The eighteenth names a file that does not exist.
    for (int c = 0; c < 40; ++c)
        rows << row(c == 17 ? path("ch/missing.rtf") : intro(), QStringLiteral("Chapter %1").arg(c + 1));
    makeProject({QStringLiteral("One")}, {rows});
    project.Prefs.CompiledBookPath = book();
    // Three workers, so the failing chapter is found while others are being made.
    compiler.Workers = 3;
    test::writeFile(book(), "earlier book");
    dialogs.answer(mbOK);
    try {
        compiler.CreateBook();
        FAIL() << "the missing chapter should be an error";
    } catch (const TFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("missing.rtf"));
    }
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NotCompleted});
    EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
    // The file list includes hidden files, so no temporary or partial output may remain beside the
    // book.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Guide.exe")});

    // SetGauge3 is counted once per call, and Cancel is requested once five calls have been made.
    struct TCancelAfter : TViewsLog
    {
        int entries = 0;
        void SetGauge3(int) override { ++entries; }
        bool CancelRequested() override { return entries >= 5; }
    } cancelling;
    const auto otherCompiler = compilerFor(project, &cancelling);
    TBookCompiler& other = *otherCompiler;
    other.Workers = 3;
    // Row 18 now names a file that exists, so only the Cancel can stop this run.
    rows[17] = row(intro(), QStringLiteral("Chapter 18"));
    // CreateBook reads the stored lists, so the changed rows are written to the archive.
    storeList(rows);
    dialogs.clear();
    dialogs.answer(mbOK);
    EXPECT_FALSE(other.CreateBook());
    // The count stays at exactly five, so no SetGauge3 call came after the Cancel was seen.
    EXPECT_EQ(cancelling.entries, 5);
    // A cancelled run ends like a failed one, with the not-completed message.
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NotCompleted});
    EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Guide.exe")});
}

// The section compile writes its book the same way: a failing chapter or Cancel leaves the
// earlier book, with nothing beside it and no message of success.
TEST_F(BookCompilerTest, ASectionCompileThatFailsOrIsCancelledLeavesTheEarlierBook)
{
    QList<TChapterEntry> rows;
    for (int c = 0; c < 40; ++c)
        rows << row(c == 17 ? path("ch/missing.rtf") : intro(), QStringLiteral("Chapter %1").arg(c + 1));
    makeProject({QStringLiteral("One")}, {rows});
    compiler.Workers = 3;
    test::writeFile(book(), "earlier book");
    // The save dialog's answer names the earlier book, so an output written there would replace
    // it.
    dialogs.answerFile(book());
    // Unlike CreateBook, the failing section compile throws and shows no message.
    EXPECT_THROW(compiler.CompileSection(), TFileError);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Guide.exe")});

    struct TCancelAfter : TViewsLog
    {
        int chapters = 0;
        // Adding the comparison adds 1 for each call of 20 percent or more and 0 for the others,
        // and Cancel is requested from the fifth such call on.
        void SetGauge2(int percent) override { chapters += percent >= 20; }
        bool CancelRequested() override { return chapters >= 5; }
    } cancelling;
    const auto otherCompiler = compilerFor(project, &cancelling);
    TBookCompiler& other = *otherCompiler;
    other.Workers = 3;
    // The section compile reads the in-memory list, so no storeList is needed here.
    project.Chapters[17] = row(intro(), QStringLiteral("Chapter 18"));
    dialogs.clear();
    dialogs.answerFile(book());
    EXPECT_FALSE(other.CompileSection());
    EXPECT_EQ(cancelling.chapters, 5);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(test::readFile(book()), QByteArray("earlier book"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Guide.exe")});

    // Left alone, the same run replaces the earlier book.
    dialogs.clear();
    dialogs.answerFile(book()).answer(mbOK);
    ASSERT_TRUE(compiler.CompileSection());
    // 41 entries: the settings record "1" and the 40 chapters.
    EXPECT_EQ(readBook(book()).names.size(), 41);
}

// On the command line Ctrl+C asks the run to stop, so that its clean-up runs; a second one
// would end the process.
TEST(ConsoleProgress, AnInterruptAsksTheRunToStop)
{
    // A console progress that would write to standard error, and for which no Cancel is requested
    // yet.
    TConsoleProgress progress(stderr);
    EXPECT_FALSE(progress.CancelRequested());
    // After CatchInterrupts, SIGINT raised in the process leads CancelRequested to report true.
    TConsoleProgress::CatchInterrupts();
    std::raise(SIGINT);
    EXPECT_TRUE(progress.CancelRequested());
    TConsoleProgress::ReleaseInterrupts();
    // ReleaseInterrupts also clears the pending request, so a later run starts without one.
    EXPECT_FALSE(progress.CancelRequested());
}
