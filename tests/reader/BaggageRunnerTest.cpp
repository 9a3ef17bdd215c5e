/*
 * Tests the baggage runner, which turns a book's baggage entries into launches. Option strings are
 * split into arguments, the "><" marker is replaced by the book's path, stored files are extracted
 * into a private work folder, and failures are thrown as TError with readable text. The fixture
 * writes a stub reader and its archive by hand, opens the book and swaps the runner's Starter for
 * a lambda that records each launch, so most tests inspect what would start without running
 * anything. Tests that set Starter to null use the real start. The Entry values must follow the
 * order of the baggage list built in SetUp.
 */
#include "reader/BaggageRunner.h"
#include "compiler/BookSettings.h"
#include "platform/Errors.h"
#include "reader/Book.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each case pairs an option string with what SplitArguments must return. Runs of spaces or tabs
// separate arguments, double quotes group text and are dropped, and an empty quoted pair gives one
// empty argument. Quotes inside a word join across the space ("pre\"fix suf\"fix" gives "prefix
// suffix"), and an unclosed quote runs to the end. Backslashes are ordinary characters, so an
// unquoted Windows path splits at its space.
TEST(BaggageArguments, SplitAsTheOptionStringWritesThem)
{
    const struct
    {
        const char* text;
        QStringList arguments;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"  one   two\tthree ", {"one", "two", "three"}},
        {"\"Read Me.txt\"", {"Read Me.txt"}},
        {"--title \"Tarnwick notes\" -v", {"--title", "Tarnwick notes", "-v"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"pre\"fix suf\"fix", {"prefix suffix"}},
        {"\"unclosed quote runs on", {"unclosed quote runs on"}},
        {"C:\\Program Files\\x.exe", {"C:\\Program", "Files\\x.exe"}},
    };
    // The array has no labels, so the streamed text names the failing input.
    for (const auto& c : cases)
        EXPECT_EQ(SplitArguments(QString::fromLatin1(c.text)), c.arguments) << c.text;
}

// SubstituteBookPath runs after splitting and replaces every "><" marker with the book's path,
// also inside a longer argument ("--file=><") and at each occurrence. Because splitting is already
// done, a path with spaces or quotes stays one argument. A quoted marker behaves like a bare one,
// since splitting removes the quotes first. A marker broken by a space ("half> <") is left as it
// is.
TEST(BaggageArguments, TheBookPathStaysOneArgumentWhateverItHolds)
{
    const struct
    {
        const char* command;
        const char* book;
        QStringList arguments;
    } cases[] = {
        {"viewer ><", "/home/me/my books/Guide.exe", {"viewer", "/home/me/my books/Guide.exe"}},
        {"viewer \"><\"", "/home/me/my books/Guide.exe", {"viewer", "/home/me/my books/Guide.exe"}},
        {"open --file=>< --twice ><", "/b/G.exe", {"open", "--file=/b/G.exe", "--twice", "/b/G.exe"}},
        {"show ><", "/odd/\"quoted\" name.exe", {"show", "/odd/\"quoted\" name.exe"}},
        {"no-path here", "/b/G.exe", {"no-path", "here"}},
        {"half> <", "/b/G.exe", {"half>", "<"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SubstituteBookPath(SplitArguments(QString::fromLatin1(c.command)), QString::fromUtf8(c.book)),
            c.arguments)
            << c.command;
}

namespace {

// A book with one baggage entry of every kind, compiled by hand into "my books/Guide.dat"
// beside the stub "Guide.exe".
class BaggageRunnerTest : public ::testing::Test
{
protected:
    // These values are indices into the baggage list in SetUp, in the same order. Inserting or
    // moving an entry there shifts every later index the tests use.
    enum Entry
    {
        Viewer,       // stored program, run with arguments, with a file to extract
        Library,      // hidden, extracted with the viewer
        Map,          // stored document passed to the viewer
        Notes,        // stored document passed to an external program
        Photo,        // not stored, passed to an external program
        Missing,      // not stored, and absent
        Command,      // command string with the book's path
        ReadMe,       // stored document, opened by the desktop
        Unknown,      // passed to a program this computer lacks
        EmptyCommand, // a command string with no command
        Broken,       // a script whose interpreter does not exist
        Gone,         // stored, but its file is missing from the archive
        NeedsGhost,   // names a file to extract that is not in the baggage
        Climber,      // not stored, named with ".." out of the book's folder
        Elsewhere,    // not stored, named by a full path on the author's computer
        ClimbingTool, // a file passed to a program named with ".." out of the book's folder
    };

    // Builds the book on disk. The stub Guide.exe and its archive Guide.dat go into a folder whose
    // name holds a space, beside two files that are not stored. The baggage list has sixteen
    // entries, one per Entry value.
    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("my books"));
        bookPath = QDir(folder).filePath(QStringLiteral("Guide.exe"));
        // The stub only has to exist. book.Open is given this path and reaches Guide.dat beside
        // it.
        test::writeFile(bookPath, "#!/bin/sh\n# stub\n");
        test::writeFile(QDir(folder).filePath(QStringLiteral("extras/photo.jpg")), "photo bytes");
        // harbour.jpg sits at the top of the book's folder. The Elsewhere entry names it by a full
        // path from another computer, and the test expects it to be found here by its file name.
        test::writeFile(QDir(folder).filePath(QStringLiteral("harbour.jpg")), "harbour bytes");
        // The fifth argument is true only for Map and Photo, the two entries
        // SavesOnlyWhatTheBookLetsBeSaved can save.
        const QList<TBaggageEntry> baggage = {
            test::baggage(QStringLiteral("/src/tools/show.sh"), stStoreInBook, baRunWithArguments,
                          QStringLiteral("--title \"Two words\" plain"), false,
                          {QStringLiteral("/src/tools/lib.dat")}),
            test::baggage(QStringLiteral("/src/tools/lib.dat"), stHideInDll, baNone),
            test::baggage(QStringLiteral("/src/docs/map.txt"), stStoreInBook, baPassToBaggageProgram,
                          QStringLiteral("/src/tools/show.sh"), true),
            test::baggage(QStringLiteral("/src/docs/notes.txt"), stStoreInDll, baPassToExternalProgram,
                          QStringLiteral("cat")),
            test::baggage(QStringLiteral("extras/photo.jpg"), stDoNotStore, baPassToExternalProgram,
                          QStringLiteral("cat"), true),
            test::baggage(QStringLiteral("missing/none.txt"), stDoNotStore, baRunFile),
            test::baggage(QStringLiteral("Book Folder"), stCommandString, baNone,
                          QStringLiteral("printf \"[%s]\" ><")),
            test::baggage(QStringLiteral("/src/docs/readme.txt"), stStoreInBook, baRunFile),
            test::baggage(QStringLiteral("/src/docs/list.txt"), stStoreInBook, baPassToExternalProgram,
                          QStringLiteral("no-such-program-xyz")),
            test::baggage(QStringLiteral("Nothing"), stCommandString, baNone),
            test::baggage(QStringLiteral("/src/tools/broken.sh"), stStoreInBook, baRunFile),
            test::baggage(QStringLiteral("/src/docs/gone.txt"), stStoreInBook, baRunFile),
            test::baggage(QStringLiteral("/src/tools/needy.sh"), stStoreInBook, baRunFile, QString(), false,
                          {QStringLiteral("/src/tools/ghost.so")}),
            test::baggage(QStringLiteral("../../../../../../usr/bin/id"), stDoNotStore, baRunFile),
            test::baggage(QStringLiteral("/home/author/photos/harbour.jpg"), stDoNotStore,
                          baPassToExternalProgram, QStringLiteral("cat")),
            test::baggage(QStringLiteral("extras/photo.jpg"), stDoNotStore, baPassToExternalProgram,
                          QStringLiteral("../../bin/sh")),
        };
        // Besides a settings record and one anonymous chapter, which the book needs in order to
        // open, the archive holds the bytes of stored entries under their source paths. gone.txt
        // and ghost.so are given no archive entry, so Gone and NeedsGhost fail when run.
        QList<test::TBookEntry> entries = {
            {SettingsEntryName, test::settingsEntry(TProjectPrefs())},
            {QStringLiteral("[@@]Anonymous"), test::listEntry({"Only"})},
            {QStringLiteral("Anonymous\u00acOnly"), "text"},
            {QStringLiteral("/src/tools/show.sh"), kViewer},
            {QStringLiteral("/src/tools/lib.dat"), "library bytes"},
            {QStringLiteral("/src/docs/map.txt"), "map bytes"},
            {QStringLiteral("/src/docs/notes.txt"), "notes bytes"},
            {QStringLiteral("/src/docs/readme.txt"), "read me"},
            {QStringLiteral("/src/docs/list.txt"), "list"},
            {QStringLiteral("/src/tools/broken.sh"), "#!/no/such/interpreter\n"},
            {QStringLiteral("/src/tools/needy.sh"), "#!/bin/sh\n"},
        };
        // Appends the entries built from the baggage list, from which the book reads its buttons.
        entries += test::baggageEntries(baggage);
        test::writeBookArchive(QDir(folder).filePath(QStringLiteral("Guide.dat")), entries);
        book.Open(bookPath, test::bookPassword());
        // The runner is built only after Open has succeeded, from the opened book.
        runner = std::make_unique<TBaggageRunner>(book);
        // Records each launch instead of starting a process. Returning an empty string lets Run
        // finish without an error, as Run(Elsewhere) shows.
        runner->Starter = [this](const TBaggageLaunch& launch) {
            started << launch;
            return QString();
        };
    }

    // Returns the text of a thrown TError, or "(no error)", so a HasSubstr check fails with a
    // readable message when nothing was thrown. Other exception types are not caught.
    template <typename F> std::string errorOf(F&& call)
    {
        try {
            call();
        } catch (const TError& error) {
            return error.text().toStdString();
        }
        return "(no error)";
    }

    // The script writes its arguments and whether its companion lies beside it.
    static constexpr const char* kViewer = "#!/bin/sh\n"
                                           "out=\"$READER_TEST_OUT\"\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                           "[ -f lib.dat ] && echo 'companion beside me' >> \"$out.part\"\n"
                                           "mv \"$out.part\" \"$out\"\n";

    // QTemporaryDir deletes the folder and everything written into it when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString folder, bookPath;
    TBook book;
    // Members are destroyed in reverse order, so the runner goes before the book and the temporary
    // folder.
    std::unique_ptr<TBaggageRunner> runner;
    QList<TBaggageLaunch> started;
};

} // namespace

// Prepare builds a launch without starting it. Stored files are extracted under a subfolder named
// after the entry's index ("0/show.sh", "2/map.txt", "3/notes.txt", "7/readme.txt"). External
// programs are resolved on the PATH. The command string loses its quotes and gets the book's path
// in place of "><".
TEST_F(BaggageRunnerTest, EachActionStartsWhatItsOptionStringSays)
{
    const QString work = runner->WorkFolder();
    // Mask 0x0077 covers the group and other permission bits of QFileDevice, so the work folder
    // must grant nothing to anyone but the owner.
    EXPECT_EQ(QFileInfo(work).permissions() & 0x0077, QFileDevice::Permissions()) << "others may not look in";
    const QString viewer = QDir(work).filePath(QStringLiteral("0/show.sh"));
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    const QString printf = QStandardPaths::findExecutable(QStringLiteral("printf"));
    const struct
    {
        int entry;
        TBaggageLaunch::TKind kind;
        QString program;
        QStringList arguments;
    } cases[] = {
        {Viewer, TBaggageLaunch::lkProgram, viewer, {"--title", "Two words", "plain"}},
        {Map, TBaggageLaunch::lkProgram, viewer, {QDir(work).filePath(QStringLiteral("2/map.txt"))}},
        {Notes, TBaggageLaunch::lkProgram, cat, {QDir(work).filePath(QStringLiteral("3/notes.txt"))}},
        {Photo, TBaggageLaunch::lkProgram, cat, {QDir(folder).filePath(QStringLiteral("extras/photo.jpg"))}},
        {Command, TBaggageLaunch::lkProgram, printf, {"[%s]", bookPath}},
        {ReadMe, TBaggageLaunch::lkDocument, QDir(work).filePath(QStringLiteral("7/readme.txt")), {}},
    };
    for (const auto& c : cases) {
        // Failures are labelled with the button's caption, since the cases are indexed by number.
        SCOPED_TRACE(book.Baggage().at(c.entry).Caption().toStdString());
        const TBaggageLaunch launch = runner->Prepare(c.entry);
        EXPECT_EQ(launch.Kind, c.kind);
        EXPECT_EQ(launch.Program, c.program);
        EXPECT_EQ(launch.Arguments, c.arguments);
    }
    // The stored files came out of the book with their bytes; the program with the file it
    // needs beside it, and runnable.
    EXPECT_EQ(test::readFile(viewer), QByteArray(kViewer));
    // The executable bit is needed for the real start in RunsAStoredProgramWithoutAShell.
    EXPECT_TRUE(QFileInfo(viewer).isExecutable());
    EXPECT_EQ(test::readFile(QDir(work).filePath(QStringLiteral("0/lib.dat"))), QByteArray("library bytes"));
    EXPECT_EQ(test::readFile(QDir(work).filePath(QStringLiteral("3/notes.txt"))), QByteArray("notes bytes"));
    // A stored program starts in its own extraction folder, while a command string starts in the
    // book's folder.
    EXPECT_EQ(runner->Prepare(Viewer).WorkingFolder, QDir(work).filePath(QStringLiteral("0")));
    EXPECT_EQ(runner->Prepare(Command).WorkingFolder, folder);
    // Extraction writes only into the work folder, never next to the book.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("show.sh"))))
        << "the book's folder is not written";
}

// Run must throw for each broken entry before it reaches Starter. For a file that is not stored,
// the message also gives the absolute path where the book expects it, resolved against the book's
// folder.
TEST_F(BaggageRunnerTest, WhatCannotBeFoundOrStartedGetsAClearMessage)
{
    const struct
    {
        int entry;
        std::string says;
    } cases[] = {
        {Missing, "The file \"missing/none.txt\" cannot be found. The book expects it at " +
                      QDir(folder).filePath(QStringLiteral("missing/none.txt")).toStdString()},
        {Unknown, "The program \"no-such-program-xyz\" cannot be found on this computer."},
        {EmptyCommand, "The button \"Nothing\" has no command to run."},
        {Gone, "The file \"gone.txt\" is missing from the book"},
        {NeedsGhost, "The file \"ghost.so\" that \"needy.sh\" needs is not among the book's baggage."},
    };
    for (const auto& c : cases)
        EXPECT_THAT(errorOf([&] { runner->Run(c.entry); }), HasSubstr(c.says));
    // Not one case got as far as starting anything.
    EXPECT_TRUE(started.isEmpty());

    // Files that are not stored stay inside the book's folder.
    EXPECT_THAT(errorOf([&] { runner->Run(Climber); }), HasSubstr("would lie outside the book's folder"));
    // A ".." in the program name of a pass-to-external-program entry is checked like a file name:
    // "../../bin/sh" would climb out of "my books".
    EXPECT_THAT(errorOf([&] { runner->Run(ClimbingTool); }),
                HasSubstr("would lie outside the book's folder"));
    EXPECT_TRUE(started.isEmpty());
    // A full path from another computer is not refused. The expectation below shows the file is
    // taken by its name from the book's folder.
    runner->Run(Elsewhere);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].Arguments.value(0), QDir(folder).filePath(QStringLiteral("harbour.jpg")));
    // Cleared so that later checks start with an empty record.
    started.clear();

    // A program the system cannot start.
    runner->Starter = nullptr;
    // With no Starter, the real start is used. broken.sh's first line names an interpreter that
    // does not exist, so the start fails and the message names the script.
    EXPECT_THAT(errorOf([&] { runner->Run(Broken); }), HasSubstr("broken.sh cannot be started"));
}

// Starts the extracted viewer for real and waits for what it writes. The script writes to a
// ".part" file and then renames it, so once the output file exists it is complete. Each argument
// arrives on its own line, "Two words" still as one, which shows no shell split them again. The
// last line shows lib.dat was in the script's working folder.
TEST_F(BaggageRunnerTest, RunsAStoredProgramWithoutAShell)
{
    runner->Starter = nullptr; // the real start, detached
    const QString out = dir.filePath(QStringLiteral("arguments.txt"));
    // Set before Run, so the detached child inherits it.
    qputenv("READER_TEST_OUT", out.toLocal8Bit());
    runner->Run(Viewer);
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms. If the file never appears, the loop gives up after 20 seconds and the
    // comparison below fails.
    while (!QFileInfo::exists(out) && timer.elapsed() < 20000)
        QThread::msleep(50);
    // Removed again so later tests see the environment unchanged.
    qunsetenv("READER_TEST_OUT");
    EXPECT_EQ(test::readFile(out), QByteArray("--title\nTwo words\nplain\ncompanion beside me\n"));
}

// Save copies an entry's bytes to a chosen path. Map's bytes come from inside the book, and
// Photo's from the book's folder. Notes is refused with a message naming the file, and nothing is
// written.
TEST_F(BaggageRunnerTest, SavesOnlyWhatTheBookLetsBeSaved)
{
    runner->Save(Map, dir.filePath(QStringLiteral("saved map.txt")));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("saved map.txt"))), QByteArray("map bytes"));
    runner->Save(Photo, dir.filePath(QStringLiteral("photo copy.jpg")));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("photo copy.jpg"))), QByteArray("photo bytes"));
    EXPECT_THAT(errorOf([&] { runner->Save(Notes, dir.filePath(QStringLiteral("notes.txt"))); }),
                HasSubstr("does not let \"notes.txt\" be saved"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("notes.txt"))));
}

TEST_F(BaggageRunnerTest, ThePrivateFolderGoesWithTheReader)
{
    // Prepare runs first so that the work folder holds an extracted file to check.
    runner->Prepare(Viewer);
    const QString work = runner->WorkFolder();
    EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath(QStringLiteral("0/show.sh"))));
    runner.reset();
    // Destroying the runner deletes its work folder together with everything extracted into it.
    EXPECT_FALSE(QFileInfo::exists(work));
}
