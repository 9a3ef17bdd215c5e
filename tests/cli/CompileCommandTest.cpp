/*
 * Starts the built command-line compiler as a child process through test::run and checks its exit
 * status, its standard output and error text, and the files it writes. Each test gets a temporary
 * folder. SetUp puts a password-protected support archive into it with five entries, each holding
 * "placeholder " followed by its own name, so the first bytes of a book show which entry the
 * compiler put in front of the zip data. Passwords come from the passwords.ini written beside the
 * binaries, and the example project is one the build writes. Across the tests, exit status 0 means
 * success, 1 a failed run and 2 a usage error. The unzip program reads the results, which shows
 * the books are ordinary zip archives.
 */
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "project/BookProject.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the command-line compiler beside the tests, against the example project that the
// build writes and a support archive with placeholder readers.
class CompileCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so a missing build gives one
        // clear failure that prints the path it looked for.
        ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
        ASSERT_TRUE(QFileInfo::exists(guide)) << "the build writes the example project";
        // The support password encrypts the archive written below. The book password is kept so a
        // test can have unzip decrypt and check every entry of a compiled book.
        const TArchivePasswords passwords =
            TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
        // The archive sits in the temporary folder, so each test writes its own and QTemporaryDir
        // removes it afterwards.
        support = dir.filePath(QStringLiteral("kivarune.dll"));
        TZipArchive zip;
        zip.SetZipName(support);
        zip.SetPassword(passwords.Support);
        // These are the entry names the compiler looks up. The book checks below show that a full
        // book starts with the "4" entry and a section book with the "section-reader" entry. For
        // example, entry "4" holds the bytes "placeholder 4".
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            zip.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
        bookPassword = passwords.Book;
    }

    // Runs the program with these arguments and returns its exit code and the captured out and err
    // bytes. Each call is a fresh process, so no state carries over between compiles in one test.
    test::ProcessResult compile(QStringList args) { return test::run(program, args); }

    // Created empty for each test and deleted with all its contents when the fixture is destroyed.
    QTemporaryDir dir;
    const QString program = QStringLiteral(TW_BIN_DIR "/tarnwick-compile");
    // The example project lies one folder up from the binaries, in examples. SetUp fails at once
    // when it is absent.
    const QString guide = QStringLiteral(TW_BIN_DIR "/../examples/Guide.twk");
    QString support;
    QByteArray bookPassword;
};

} // namespace

// A full compile and then a section compile of the same example project, both checked from outside
// with unzip.
TEST_F(CompileCommand, CompilesTheExampleProjectIntoABookThatInfoZipReads)
{
    // The listing and testing below run unzip, so the test depends on that program being
    // available.
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    const QString book = dir.filePath(QStringLiteral("books/Guide.exe"));
    // The books folder is made before the run because the test gives the compiler an output path
    // inside it.
    QDir().mkpath(dir.filePath(QStringLiteral("books")));
    // --support-archive points the compiler at the archive made in SetUp, so the reader and help
    // entries come from there.
    const auto result =
        compile({guide, QStringLiteral("--output"), book, QStringLiteral("--support-archive"), support});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_THAT(result.err.toStdString(), HasSubstr("Compilation completed successfully"));
    // Progress on standard error names each baggage file of the example project, here
    // photos/harbour.jpg.
    EXPECT_THAT(result.err.toStdString(), HasSubstr("photos/harbour.jpg"));
    // The book begins with the "4" entry's bytes, which shows that the full compile chose the full
    // reader. The zip data follows those bytes.
    EXPECT_TRUE(test::readFile(book).startsWith("placeholder 4"));
    // -Z1 prints one entry name per line. unzip finds the archive even with the reader bytes in
    // front of it.
    const auto listed = test::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), book});
    EXPECT_EQ(listed.exitCode, 0);
    // A chapter entry is named section, byte 0xAC, chapter title. Here that is chapter
    // "Introduction" of section "Setting Out".
    EXPECT_THAT(listed.out.toStdString(), HasSubstr("Setting Out\xac"
                                                    "Introduction\n"));
    // Entries that belong to the book itself rather than to a chapter have names beginning with
    // "[@@]".
    EXPECT_THAT(listed.out.toStdString(), HasSubstr("[@@]FileLinks\n"));
    // "unzip -t" decrypts every entry and checks its CRC, so exit code 0 means the book password
    // opens all of them.
    const auto tested = test::unzip(bookPassword, {QStringLiteral("-t"), book});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.constData();

    // The section compile of the current section.
    const QString section = dir.filePath(QStringLiteral("books/Setting Out.exe"));
    // --section compiles only the project's current section, which is "Setting Out" in the
    // example, to the given output path.
    const auto sectionRun = compile({guide, QStringLiteral("--section"), QStringLiteral("--output"), section,
                                     QStringLiteral("--support-archive"), support});
    EXPECT_EQ(sectionRun.exitCode, 0) << sectionRun.err.constData();
    // A section book begins with the section reader's entry instead of the full reader's.
    EXPECT_TRUE(test::readFile(section).startsWith("placeholder section-reader"));
}

// Usage errors end with status 2 and failed runs with status 1. Each case is matched to its status
// and to a phrase on standard error.
TEST_F(CompileCommand, ExitStatusTellsUsageErrorsAndFailuresApart)
{
    // Each row holds the arguments, the expected exit status and a phrase that standard error must
    // contain. The status-2 rows name x.twk, which never exists, yet they do not get the "does not
    // exist" error. This shows the arguments are checked before any project is opened.
    const struct
    {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "name exactly one project"},
        {{QStringLiteral("--size-limit"), QStringLiteral("maybe"), QStringLiteral("x.twk")},
         2,
         "--size-limit"},
        {{QStringLiteral("--section"), QStringLiteral("x.twk")}, 2, "--section needs --output"},
        {{QStringLiteral("--bogus"), QStringLiteral("x.twk")}, 2, "bogus"},
        {{QStringLiteral("/no/such/project.twk")}, 1, "does not exist, possibly deleted or moved"},
        {{QStringLiteral("--with-help"), QStringLiteral("x.twk")}, 2, "belong to --epub"},
        {{QStringLiteral("--epub"), QStringLiteral("a.epub"), QStringLiteral("--output"),
          QStringLiteral("b.exe"), QStringLiteral("x.twk")},
         2,
         "takes no --output"},
        {{QStringLiteral("--epub"), QStringLiteral("a.epub"), QStringLiteral("--language"),
          QStringLiteral("en_GB!"), QStringLiteral("x.twk")},
         2,
         "language tag"},
    };
    // Every case runs in its own process. A failure prints the arguments joined by spaces, so the
    // failing row can be told from the others.
    for (const auto& c : cases) {
        const auto result = compile(c.args);
        EXPECT_EQ(result.exitCode, c.status) << c.args.join(u' ').toStdString();
        EXPECT_THAT(result.err.toStdString(), HasSubstr(c.says)) << result.err.constData();
    }
    // A file that is not a project archive.
    const QString junk = dir.filePath(QStringLiteral("junk.twk"));
    // The file has the project extension but its contents are not a zip archive.
    test::writeFile(junk, "not an archive");
    // The arguments are valid, so the failure to read the project is status 1, not 2, and the
    // message names the file.
    const auto broken = compile({junk, QStringLiteral("--output"), dir.filePath(QStringLiteral("b.exe"))});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_THAT(broken.err.toStdString(), HasSubstr("junk.twk"));
    // No output path and none in the project: the save dialog is cancelled.
    const auto noOutput = compile({guide, QStringLiteral("--support-archive"), support});
    EXPECT_EQ(noOutput.exitCode, 1);
    EXPECT_THAT(noOutput.err.toStdString(), HasSubstr("--output"));
    // A missing support archive.
    const auto noSupport =
        compile({guide, QStringLiteral("--output"), dir.filePath(QStringLiteral("c.exe")),
                 QStringLiteral("--support-archive"), dir.filePath(QStringLiteral("none.dll"))});
    EXPECT_EQ(noSupport.exitCode, 1);
    // The message names the fixed library file name, not the none.dll given on the command line.
    EXPECT_THAT(noSupport.err.toStdString(), HasSubstr("A supporting library ( kivarune.dll) is missing!"));
}

// --epub exports instead of compiling. The test covers the whole project and one section, and
// checks the files inside with unzip.
TEST_F(CompileCommand, ExportsTheExampleProjectAsAnEpubWholeOrOneSection)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    const QString epub = dir.filePath(QStringLiteral("Guide.epub"));
    const auto whole = compile(
        {guide, QStringLiteral("--epub"), epub, QStringLiteral("--language"), QStringLiteral("en-GB")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.constData();
    EXPECT_THAT(whole.err.toStdString(), HasSubstr("The EPUB book has been exported to"));
    // Baggage files cannot go into an EPUB, so the run lists what it left out and still ends with
    // status 0.
    EXPECT_THAT(whole.err.toStdString(), HasSubstr("An EPUB cannot carry baggage; left out:"));
    // A zip local file header has 30 fixed bytes before the entry name. "mimetype" is 8 bytes and,
    // with no extra field, the 20 bytes of "application/epub+zip" follow it directly: 8 + 20 = 28
    // bytes from offset 30. This shows mimetype is the first entry and is stored uncompressed.
    EXPECT_TRUE(test::readFile(epub).mid(30, 28) == "mimetypeapplication/epub+zip");
    const auto opf =
        test::run(QStringLiteral("unzip"), {QStringLiteral("-p"), epub, QStringLiteral("OEBPS/content.opf")});
    // "unzip -p" writes an entry to standard output. The --language value appears unchanged in the
    // package's dc:language element.
    EXPECT_THAT(opf.out.toStdString(), HasSubstr("<dc:language>en-GB</dc:language>"));
    const auto nav =
        test::run(QStringLiteral("unzip"), {QStringLiteral("-p"), epub, QStringLiteral("OEBPS/nav.xhtml")});
    // The navigation document lists the section by name.
    EXPECT_THAT(nav.out.toStdString(), HasSubstr("Setting Out"));
    // The section alone: a flat list of its chapters, and no help chapter unless asked.
    const QString part = dir.filePath(QStringLiteral("Part.epub"));
    const auto section =
        compile({guide, QStringLiteral("--epub"), part, QStringLiteral("--section"),
                 QStringLiteral("--with-help"), QStringLiteral("--support-archive"), support});
    ASSERT_EQ(section.exitCode, 0) << section.err.constData();
    const auto partNav =
        test::run(QStringLiteral("unzip"), {QStringLiteral("-p"), part, QStringLiteral("OEBPS/nav.xhtml")});
    // Exactly one <ol> means the section's chapters form one flat list, with no nested list per
    // section.
    EXPECT_EQ(QString::fromUtf8(partNav.out).count(QStringLiteral("<ol>")), 1);
    // With --with-help the section's navigation includes the help chapter.
    EXPECT_THAT(partNav.out.toStdString(), HasSubstr("Help For This Book"));
    // The whole-book export ran without --with-help, and its navigation has no help chapter.
    EXPECT_THAT(nav.out.toStdString(), Not(HasSubstr("Help For This Book")));
}

// --list prints the project's contents to standard output without compiling anything.
TEST_F(CompileCommand, ListsTheProject)
{
    const auto result = compile({QStringLiteral("--list"), guide});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    const std::string out = result.out.toStdString();
    EXPECT_THAT(out, HasSubstr("Title: A Walker's Guide to Tarnwick"));
    // The summary gives the number of sections and quotes the current section's name.
    EXPECT_THAT(out, HasSubstr("Sections: 2, current: \"Setting Out\""));
    // Chapter lines give the number, a full stop, the title, then two spaces, a dash and two
    // spaces before the file path.
    EXPECT_THAT(out, HasSubstr("3. Opening Times  -  "));
    // Baggage lines end with the storage type, here "Do not store".
    EXPECT_THAT(out, HasSubstr("photos/harbour.jpg  -  Do not store"));
    // Every chapter file of the example project exists, so the missing list reads "none".
    EXPECT_THAT(out, HasSubstr("Missing chapter files: none"));
}

// Two name clashes, one for each mode. A section compile names its settings record "1", the same
// name as the chapter titled "1". A full compile with a help chapter writes an entry that has the
// name of the section "Help For This Book". Both modes must end with status 1 and ask for a
// rename.
TEST_F(CompileCommand, AChapterWhoseEntryWouldReplaceTheSettingsFailsWithExitStatusOne)
{
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    test::writeFile(dir.filePath(QStringLiteral("one.txt")), "Chapter one\r\n");
    const QString project = dir.filePath(QStringLiteral("Numbers.twk"));
    {
        TBookProject p(passwords.Project);
        p.Sections = {TSectionEntry{QStringLiteral("Help For This Book")}};
        p.CurrentSection = 0;
        TChapterEntry row = p.EmptyRow();
        row.ChapterFile = dir.filePath(QStringLiteral("one.txt"));
        row.ChapterName = QStringLiteral("1");
        p.Chapters = {row};
        // HelpFirstChapter turns the help chapter on, which is what makes the section's name clash
        // in the full compile.
        p.Prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
        p.SaveProjectAs(project);
    }
    const QString book = dir.filePath(QStringLiteral("Numbers.exe"));
    // The section mode runs first and the full mode second, against the same output path.
    for (const QStringList& mode : {QStringList{QStringLiteral("--section")}, QStringList{}}) {
        const auto result = compile(mode + QStringList{project, QStringLiteral("--output"), book,
                                                       QStringLiteral("--support-archive"), support});
        const std::string label = mode.join(u' ').toStdString();
        EXPECT_EQ(result.exitCode, 1) << label << result.err.constData();
        EXPECT_THAT(result.err.toStdString(), HasSubstr("Rename")) << label;
        EXPECT_THAT(result.err.toStdString(),
                    ::testing::Not(HasSubstr("Compilation completed successfully")));
        // The clash is found before anything is written, so no book file exists afterwards.
        EXPECT_FALSE(QFileInfo::exists(book)) << label;
    }
}

// Names containing terminal control characters must reach standard output as visible escapes,
// never as raw bytes.
TEST_F(CompileCommand, ListWritesControlCharactersOfNamesAsEscapes)
{
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    TBookProject project(passwords.Project);
    TChapterEntry row = project.EmptyRow();
    row.ChapterFile = dir.filePath(QStringLiteral("one.txt"));
    // ESC and BEL would act on a terminal if printed as they are.
    row.ChapterName = QStringLiteral("Bell\x1b[2J\x07 and more");
    project.Chapters = {row};
    project.Prefs.BookTitle = QStringLiteral("Title \x1b]0;owned\x07");
    const QString twk = dir.filePath(QStringLiteral("Odd.twk"));
    project.SaveProjectAs(twk);
    const auto listed = compile({twk, QStringLiteral("--list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
    // Standard output must contain no raw ESC byte and no raw BEL byte anywhere.
    EXPECT_FALSE(listed.out.contains('\x1b'));
    EXPECT_FALSE(listed.out.contains('\x07'));
    // Each control character becomes a backslash, an x and two lower-case hex digits, and the text
    // around it is printed unchanged.
    EXPECT_THAT(listed.out.toStdString(), HasSubstr("Bell\\x1b[2J\\x07 and more"));
    EXPECT_THAT(listed.out.toStdString(), HasSubstr("Title \\x1b]0;owned\\x07"));
}

// A project moved to another folder with its chapter files: the compiler looks beside the project
// for files it can no longer find at their stored paths, and reports what it found.
TEST_F(CompileCommand, NamesTheFilesFoundBesideAMovedProject)
{
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    const QString before = dir.filePath(QStringLiteral("before")),
                  after = dir.filePath(QStringLiteral("after"));
    // Only the first chapter's file exists before the move. The second path names a file that is
    // written only after the move.
    test::writeFile(before + "/ch/one.txt", "Chapter one\r\n");
    {
        TBookProject p(passwords.Project);
        TChapterEntry one = p.EmptyRow(), two = p.EmptyRow();
        one.ChapterFile = before + "/ch/one.txt";
        one.ChapterName = QStringLiteral("One");
        two.ChapterFile = before + "/x/two.txt";
        two.ChapterName = QStringLiteral("Two");
        p.Chapters = {one, two};
        p.SaveProjectAs(before + "/Moved.twk");
    }
    // The project stores absolute paths, so after the rename both chapter paths point into a
    // folder that no longer exists.
    ASSERT_TRUE(QDir().rename(before, after));
    // Two files could be the second chapter.
    test::writeFile(after + "/x/two.txt", "x");
    test::writeFile(after + "/two.txt", "y");
    // A file found in one place is reported as the old path, an arrow, and the new path.
    const std::string found =
        "Found beside the project: " + (before + "/ch/one.txt  ->  " + after + "/ch/one.txt\n").toStdString();
    // When several candidates match, the compiler names them all and takes none of them.
    const std::string ambiguous =
        "Not found, several files beside the project could be " +
        (before + "/x/two.txt: " + after + "/x/two.txt, " + after + "/two.txt\n").toStdString();

    const auto listed = compile({after + "/Moved.twk", QStringLiteral("--list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
    // --list shows chapter 1 under its new path and still exits with status 0, even though chapter
    // 2 is unresolved.
    EXPECT_THAT(listed.out.toStdString(), HasSubstr("1. One  -  " + (after + "/ch/one.txt\n").toStdString()));
    EXPECT_THAT(listed.err.toStdString(), HasSubstr(found));
    EXPECT_THAT(listed.err.toStdString(), HasSubstr(ambiguous));

    // The compile stops at the chapter it cannot take, and still names both.
    const auto compiled =
        compile({after + "/Moved.twk", QStringLiteral("--output"), dir.filePath(QStringLiteral("Moved.exe")),
                 QStringLiteral("--support-archive"), support});
    // The compile gives status 1 because chapter 2 has no single file, and its standard error
    // repeats both reports.
    EXPECT_EQ(compiled.exitCode, 1);
    EXPECT_THAT(compiled.err.toStdString(), HasSubstr(found));
    EXPECT_THAT(compiled.err.toStdString(), HasSubstr(ambiguous));
}
