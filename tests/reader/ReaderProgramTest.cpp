// Whole books: the example project compiled by tarnwick-compile against the support
// archive the build makes, each book run with --dump, and what it prints compared with
// the chapters that went in.
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "project/BookProject.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using test::kBin;
using test::kCompiler;
using test::kGuide;
using test::kReader;
using test::kSupport;
using test::supportEntry;

namespace {

const QString kChapters = QStringLiteral(TW_SOURCE_DIR "/examples/Guide/chapters/");
const QString kReaderSources = QStringLiteral(TW_SOURCE_DIR "/reader/");

// The fixture checks that the build made the compiler, reader, support archive and example
// project. Its helpers compile books, run them with --dump and make altered copies of the project.
class ReaderProgram : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        for (const QString& file : {kCompiler, kReader, kSupport, kGuide})
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString() << ": the build makes it";
    }

    // Compiles a project; the book goes to `book` (absolute).
    void compile(const QString& project, const QString& book, const QStringList& more = {})
    {
        // compileBook adds "--size-limit combined" unless `more` gives its own --size-limit.
        const auto result = test::compileBook(project, book, more);
        ASSERT_EQ(result.exitCode, 0) << result.err.constData();
        ASSERT_TRUE(QFileInfo::exists(book));
    }

    // A wrong exit status is only an EXPECT, so the dump is still parsed. stderr is kept in
    // lastErr for checks that follow.
    test::TBookDump dump(const QString& book, int expectedStatus = 0)
    {
        const auto result = test::run(book, {QStringLiteral("--dump")});
        EXPECT_EQ(result.exitCode, expectedStatus) << result.err.constData();
        lastErr = QString::fromUtf8(result.err);
        return test::parseDump(result.out);
    }

    // A copy of the example project with other preferences or baggage.
    QString variant(const QString& name, const std::function<void(TBookProject&)>& change)
    {
        // The project is opened with the project password from the build's passwords.ini. `change`
        // is applied and the result saved under the test folder.
        TBookProject project(TArchivePasswords::load(kBin + QStringLiteral("/passwords.ini")).Project);
        EXPECT_TRUE(project.LoadProject(QFileInfo(kGuide).absoluteFilePath()));
        change(project);
        const QString out = path(name);
        project.SaveProjectAs(out);
        return out;
    }

    // The chapters of the example in reading order, as the engine reads their files.
    static QStringList exampleTexts(bool withHelp)
    {
        // The five example chapters in contents order. sourceText gives each one's visible text
        // with LF line ends, which is what the dump prints.
        QStringList texts;
        for (const char* file : {"introduction.rtf", "what-to-bring.rtf", "harbour-walk.txt",
                                 "lighthouse.rtf", "opening-times.txt"})
            texts << test::sourceText(kChapters + QString::fromLatin1(file));
        // The help chapter goes last, matching "Help chapter: last" in the example's settings.
        if (withHelp) texts << test::sourceText(kReaderSources + QStringLiteral("BookHelp.rtf"));
        return texts;
    }

    static QStringList texts(const test::TBookDump& d)
    {
        QStringList out;
        for (const auto& c : d.chapters)
            out << c.text;
        return out;
    }
    static QStringList headings(const test::TBookDump& d)
    {
        QStringList out;
        for (const auto& c : d.chapters)
            out << c.heading;
        return out;
    }

    QString lastErr;
};

} // namespace

TEST_F(ReaderProgram, TheCompiledExampleBookShowsWhatWentIn)
{
    const QString book = path("books/Guide.exe");
    compile(kGuide, book);
    // The book is the reader from the support archive with the archive behind it.
    EXPECT_TRUE(test::readFile(book).startsWith(supportEntry(3)));

    const test::TBookDump d = dump(book);
    ASSERT_TRUE(d.ended);
    // IsSupersetOf ignores order and allows other head lines.
    EXPECT_THAT(d.head,
                testing::IsSupersetOf(
                    {QStringLiteral("Archive: ") + book + " (in the book's own file)",
                     QStringLiteral("Form: full book"), QStringLiteral("Title: A Walker's Guide to Tarnwick"),
                     QStringLiteral("Copy: allowed"), QStringLiteral("Help chapter: last"),
                     QStringLiteral("Web addresses: clickable"), QStringLiteral("Page colour: #faf4e6")}));
    EXPECT_THAT(d.section("About"), ElementsAre("| Written by the Tarnwick Walking Club.",
                                                "| Maps and photographs by its members."));
    EXPECT_THAT(d.section("Contents"), ElementsAre("[Setting Out]", "  Introduction", "  What to Bring",
                                                   "[On the Trail]", "  The Harbour Walk", "  The Lighthouse",
                                                   "  Opening Times", "Help For This Book"));
    EXPECT_THAT(d.section("Buttons beneath chapters"),
                ElementsAre("What to Bring (section Setting Out): map.txt, Tide Tables",
                            "The Harbour Walk (section On the Trail): map.txt"));
    // The section's title carries the entry count, so it must say 7 for the lookup to succeed.
    const QStringList baggage = d.section("Baggage: 7 entries");
    EXPECT_THAT(baggage, testing::Contains(
                             "0. map.txt  -  Store within book, may be saved, opens the file with xdg-open"));
    EXPECT_THAT(baggage,
                testing::Contains("4. guide-viewer.sh  -  Store within book, runs the file with: --title "
                                  "\"Tarnwick notes\""));
    EXPECT_THAT(baggage, testing::Contains(
                             "6. Tide Tables  -  Command String, runs: xdg-open https://example.org/tides"));

    EXPECT_THAT(headings(d),
                ElementsAre("Chapter 1 of 6: Introduction (section Setting Out) [rich text]",
                            "Chapter 2 of 6: What to Bring (section Setting Out) [rich text]",
                            "Chapter 3 of 6: The Harbour Walk (section On the Trail) [plain text]",
                            "Chapter 4 of 6: The Lighthouse (section On the Trail) [rich text]",
                            "Chapter 5 of 6: Opening Times (section On the Trail) [plain text]",
                            "Chapter 6 of 6: Help For This Book [rich text]"));
    // Six chapters: the five example texts, then BookHelp.rtf.
    EXPECT_EQ(texts(d), exampleTexts(true));

    // The book is one file: copied elsewhere under another name, it still opens.
    const QString copy = path("elsewhere/my copy/Walking Guide.exe");
    // The copy goes to a new folder whose path holds a space, under a different file name.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(book, copy));
    const test::TBookDump moved = dump(copy);
    EXPECT_EQ(texts(moved), exampleTexts(true));
}

TEST_F(ReaderProgram, ABookWithASeparateDataFileOpensFromItsStub)
{
    // The first variant asks for a separate data file in its preferences.
    const QString separate = variant(QStringLiteral("Separate.twk"), [](TBookProject& p) {
        p.Prefs.SeparateDataFile = true;
        p.Prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
    });
    // Too large for the limit: the size question answered "separate" on the command line.
    const QString big = path("big.bin");
    // The 1300 KiB of seeded random bytes cannot compress under a MaxBookSize of 1. The fill
    // writes size / 4 words, which covers the whole buffer because 1300 * 1024 divides by 4.
    QByteArray noise(1300 * 1024, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    test::writeFile(big, noise);
    // The second variant is not marked separate; only the command-line answer makes it so.
    const QString large = variant(QStringLiteral("Large.twk"), [&](TBookProject& p) {
        p.Prefs.MaxBookSize = 1;
        p.Prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
        p.Baggage.append(test::baggage(big, stStoreInBook, baRunFile, QString(), true));
    });
    const struct
    {
        QString project;
        QStringList options;
    } cases[] = {{separate, {}}, {large, {QStringLiteral("--size-limit"), QStringLiteral("separate")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QFileInfo(c.project).fileName().toStdString());
        const QString book = path("sep/Guide.exe"), data = path("sep/Guide.dat");
        // Both cases write the same paths. Removing them first proves that this compile made the
        // data file.
        QFile::remove(book);
        QFile::remove(data);
        compile(c.project, book, c.options);
        ASSERT_TRUE(QFileInfo::exists(data));
        // With a separate data file, the .exe is the reader stub byte for byte.
        EXPECT_EQ(test::readFile(book), supportEntry(3)) << "the stub alone";
        const test::TBookDump d = dump(book);
        EXPECT_THAT(d.head, testing::Contains(QStringLiteral("Archive: ") + data + " (beside the book)"));
        QStringList expected = exampleTexts(false);
        // HelpFirstChapter puts BookHelp.rtf before the five chapters.
        expected.prepend(test::sourceText(kReaderSources + QStringLiteral("BookHelp.rtf")));
        EXPECT_EQ(texts(d), expected);

        // Both files moved together still make the book; the stub without its data does not.
        QDir().mkpath(path("moved"));
        QFile::remove(path("moved/Guide.exe"));
        QFile::remove(path("moved/Guide.dat"));
        ASSERT_TRUE(QFile::copy(book, path("moved/Guide.exe")));
        ASSERT_TRUE(QFile::copy(data, path("moved/Guide.dat")));
        EXPECT_EQ(texts(dump(path("moved/Guide.exe"))), expected);
        QFile::remove(path("moved/Guide.dat"));
        // With only the stub moved, the dump must fail with status 1 and name the missing
        // Guide.dat.
        dump(path("moved/Guide.exe"), 1);
        EXPECT_THAT(lastErr.toStdString(), HasSubstr("there is no data file Guide.dat beside it"));
    }
    // After the loop, sep/Guide.exe is the Large variant's book. It has the example's 7 baggage
    // entries plus big.bin at index 7.
    EXPECT_THAT(dump(path("sep/Guide.exe")).section("Baggage: 8 entries"),
                testing::Contains("7. big.bin  -  Store within book, may be saved, runs the file"));
}

TEST_F(ReaderProgram, TheSectionCompileMakesABookOfTheCurrentSection)
{
    const QString book = path("Setting Out.exe");
    // --section compiles only the current section, and the book starts with the section reader,
    // supportEntry(0).
    compile(kGuide, book, {QStringLiteral("--section")});
    EXPECT_TRUE(test::readFile(book).startsWith(supportEntry(0)));
    const test::TBookDump d = dump(book);
    EXPECT_THAT(d.head, testing::IsSupersetOf({QStringLiteral("Form: single-section book"),
                                               QStringLiteral("Title: A Walker's Guide to Tarnwick"),
                                               QStringLiteral("About: (none)")}));
    // The contents hold the first section's two chapters plus help, with no section headings. The
    // help text is SectionHelp.rtf, not BookHelp.rtf.
    EXPECT_THAT(d.section("Contents"), ElementsAre("Introduction", "What to Bring", "Help For This Book"));
    EXPECT_THAT(d.section("Baggage: 0 entries"), testing::IsEmpty());
    EXPECT_EQ(texts(d), (QStringList{test::sourceText(kChapters + QStringLiteral("introduction.rtf")),
                                     test::sourceText(kChapters + QStringLiteral("what-to-bring.rtf")),
                                     test::sourceText(kReaderSources + QStringLiteral("SectionHelp.rtf"))}));
}

TEST_F(ReaderProgram, ADamagedBookSaysSoAndFails)
{
    const QString good = path("Guide.exe");
    compile(kGuide, good);
    const QByteArray bytes = test::readFile(good);
    const qint64 stub = supportEntry(3).size();
    QByteArray scrambled = bytes;
    // XOR with 0x5A flips every 7th byte in a window that starts 100 bytes past the stub. The
    // window stops 4000 bytes past the stub, or 200 bytes before the end if that comes first.
    for (qint64 i = stub + 100; i < stub + 4000 && i < scrambled.size() - 200; i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    const struct
    {
        const char* name;
        QByteArray content;
        const char* says;
    } cases[] = {
        {"Cut.exe", bytes.left(bytes.size() - 10),
         "carries no book archive, and there is no data file Cut.dat"},
        {"Scrambled.exe", scrambled, "Scrambled.exe"},
        {"Stub.exe", supportEntry(3), "there is no data file Stub.dat beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString book = path(QString::fromLatin1(c.name));
        test::writeFile(book, c.content);
        // The owner-execute bit is added so that test::run can start the written file.
        QFile::setPermissions(book, QFile::permissions(book) | QFileDevice::ExeOwner);
        dump(book, 1);
        EXPECT_THAT(lastErr.toStdString(), HasSubstr(c.says));
    }
    // A file that is no book at all, given to the reader.
    test::writeFile(path("letter.txt"), "Dear reader,\n");
    // The reader is given the file as an argument rather than run as a book itself.
    const auto letter = test::run(kReader, {QStringLiteral("--dump"), path("letter.txt")});
    EXPECT_EQ(letter.exitCode, 1);
    EXPECT_THAT(letter.err.toStdString(), HasSubstr("letter.txt carries no book archive"));
}

TEST_F(ReaderProgram, CommandLine)
{
    const auto help = test::run(kReader, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out.toStdString(), HasSubstr("--dump"));
    // An unknown option or two book arguments give exit status 2. Help gives 0, and a missing book
    // gives 1.
    EXPECT_EQ(test::run(kReader, {QStringLiteral("--bogus")}).exitCode, 2);
    EXPECT_EQ(
        test::run(kReader, {QStringLiteral("--dump"), QStringLiteral("a"), QStringLiteral("b")}).exitCode, 2);
    // The reader by itself carries no book.
    const auto bare = test::run(kReader, {QStringLiteral("--dump")});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_THAT(bare.err.toStdString(), HasSubstr("carries no book archive"));

    // Without a display the window cannot open; the reader says what to do instead.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these variables leaves Qt no platform to open a window on. The reader must exit 1
    // and point to --dump.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(kReader, {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_THAT(process.readAllStandardError().toStdString(), HasSubstr("--dump prints it instead"));
}

TEST_F(ReaderProgram, TheSupportArchiveHoldsTheReadersAndHelpChaptersInTheirPlaces)
{
    // The test needs unzip and readelf to be present.
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    TW_REQUIRE_PROGRAM(QStringLiteral("readelf"));
    TZipArchive zip;
    zip.SetZipName(kSupport);
    zip.SetPassword(test::supportPassword());
    // The archive holds 5 entries without the Windows readers and 7 with them.
    ASSERT_TRUE(zip.Count() == 5 || zip.Count() == 7) << zip.Count();
    EXPECT_EQ(zip.FullName(0), QStringLiteral("tarnwick-reader"));
    EXPECT_EQ(zip.FullName(3), QStringLiteral("4"));
    const QByteArray section = supportEntry(0), full = supportEntry(3);
    EXPECT_TRUE(full.startsWith("\x7f"
                                "ELF"));
    // The section reader and the full reader are the same bytes.
    EXPECT_EQ(section, full) << "one reader serves both kinds of book";
    EXPECT_EQ(supportEntry(1), test::readFile(kReaderSources + QStringLiteral("SectionHelp.rtf")));
    EXPECT_EQ(supportEntry(2), test::readFile(kReaderSources + QStringLiteral("ReadMe.txt")));
    EXPECT_EQ(supportEntry(4), test::readFile(kReaderSources + QStringLiteral("BookHelp.rtf")));
    // unzip -t checks every entry against its stored checksum using the support password.
    const auto tested = test::unzip(test::supportPassword(), {QStringLiteral("-t"), kSupport});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.constData();
    // Books are started from anywhere: the reader looks for its libraries only where the
    // system keeps them, never in the current folder.
    test::writeFile(path("reader"), full);
    const auto dynamic = test::run(QStringLiteral("readelf"), {QStringLiteral("-d"), path("reader")});
    EXPECT_EQ(dynamic.exitCode, 0);
    EXPECT_THAT(dynamic.out.toStdString(), HasSubstr("NEEDED"));
    EXPECT_THAT(dynamic.out.toStdString(), testing::Not(HasSubstr("PATH")));

    // With the Windows readers: one program for both kinds of book, which needs nothing
    // but Windows' own libraries.
    if (zip.Count() == 7) {
        EXPECT_EQ(zip.FullName(5), QStringLiteral("tarnwick-reader.exe"));
        EXPECT_EQ(zip.FullName(6), QStringLiteral("4.exe"));
        const QByteArray windows = supportEntry(6);
        EXPECT_TRUE(windows.startsWith("MZ"));
        EXPECT_EQ(supportEntry(5), windows);
        TW_REQUIRE_PROGRAM(QStringLiteral("x86_64-w64-mingw32-objdump"));
        test::writeFile(path("reader.exe"), windows);
        const auto imports = test::run(QStringLiteral("x86_64-w64-mingw32-objdump"),
                                       {QStringLiteral("-p"), path("reader.exe")});
        // Each "DLL Name:" line in objdump's import listing gives one imported library, lowercased
        // for the comparison.
        QStringList dlls;
        for (const QString& line : QString::fromUtf8(imports.out).split(u'\n'))
            if (line.contains(QLatin1String("DLL Name:"))) dlls << line.section(u':', 1).trimmed().toLower();
        const QStringList windowsOwn{"comctl32.dll",      "comdlg32.dll", "gdi32.dll",   "kernel32.dll",
                                     "msvcrt.dll",        "ole32.dll",    "shell32.dll", "user32.dll",
                                     "windowscodecs.dll", "advapi32.dll", "shlwapi.dll", "uxtheme.dll"};
        // A non-empty list keeps the loop below from passing with nothing checked.
        EXPECT_FALSE(dlls.isEmpty());
        for (const QString& dll : dlls)
            EXPECT_TRUE(windowsOwn.contains(dll))
                << dll.toStdString() << " is not one of Windows' own libraries";
    }
}
