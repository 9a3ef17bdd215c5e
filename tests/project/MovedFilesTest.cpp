#include "project/MovedFiles.h"
#include "archive/ZipArchive.h"
#include "baggage/Baggage.h"
#include "compiler/BookCompiler.h"
#include "platform/Win1252.h"
#include "tests/project/ProjectTestSupport.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using test::row;

namespace {

const QByteArray kSupportPassword("_,+9\xac}<'\xa3\"?,$+(@\"/,,/^`}~_8{|!\xac"
                                  "2");
const QByteArray kBookPassword("*}=|^?>+#!_,/!;)(%)=\xa3?{]`<");

class MovedFilesTest : public test::ProjectTest
{
protected:
    // Files under the temporary folder, each holding its own name.
    void files(const QStringList& names)
    {
        for (const QString& name : names)
            test::writeFile(path(name), name.toUtf8());
    }
};

} // namespace

TEST(MovedFileCandidates, TrailingPartsOfTheStoredPathUnderTheFolderLongestFirst)
{
    const struct
    {
        QString stored;
        QString folder;
        QStringList candidates;
    } cases[] = {
        {"/home/ann/Book/ch/one.rtf",
         "/media/usb/Book",
         {"/media/usb/Book/home/ann/Book/ch/one.rtf", "/media/usb/Book/ann/Book/ch/one.rtf",
          "/media/usb/Book/Book/ch/one.rtf", "/media/usb/Book/ch/one.rtf", "/media/usb/Book/one.rtf"}},
        // Written on Windows: either separator, the drive dropped.
        {"C:\\Users\\ann/ch\\one.rtf",
         "/b",
         {"/b/Users/ann/ch/one.rtf", "/b/ann/ch/one.rtf", "/b/ch/one.rtf", "/b/one.rtf"}},
        {"\\\\server\\share\\one.rtf", "/b/", {"/b/server/share/one.rtf", "/b/share/one.rtf", "/b/one.rtf"}},
        // Never above the folder.
        {"/a/../ch/./one.rtf", "/b", {"/b/ch/one.rtf", "/b/one.rtf"}},
        {"/a/..", "/b", {}},
        {"", "/b", {}},
        {"/a/one.rtf", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovedFileCandidates(c.stored, c.folder), c.candidates) << c.stored.toStdString();

    // A stored path of hundreds of parts tries only its last ones.
    const QStringList deep = MovedFileCandidates(QStringLiteral("/d").repeated(500) + "/one.rtf", "/b");
    ASSERT_EQ(deep.size(), MaxMovedPathComponents);
    EXPECT_EQ(deep.last(), "/b/one.rtf");
}

TEST_F(MovedFilesTest, AMissingFileIsTakenOnlyWhenExactlyOneCandidateIsAFile)
{
    files({"P/ch/one.rtf", "P/ch/two.rtf", "P/two.rtf", "P/ch/three.rtf", "here.rtf"});
    QDir().mkpath(path("P/ch/four.rtf/inside"));
    // One file under two names is one candidate.
    ASSERT_TRUE(QFile::link(path("P/ch/three.rtf"), path("P/three.rtf")));
    const QString folder = path("P");
    using R = TMovedFileSearch;
    const struct
    {
        QString stored;
        R expected;
    } cases[] = {
        {"", {}},
        {path("here.rtf"), {}},
        {"/gone/Book/ch/one.rtf", {R::Found, path("P/ch/one.rtf"), {}}},
        {"C:\\Book\\ch\\one.rtf", {R::Found, path("P/ch/one.rtf"), {}}},
        {"/gone/ch/three.rtf", {R::Found, path("P/ch/three.rtf"), {}}},
        {"/gone/ch/two.rtf", {R::Ambiguous, {}, {path("P/ch/two.rtf"), path("P/two.rtf")}}},
        {"/gone/ch/four.rtf", {R::Missing, {}, {}}}, // a folder is no chapter
        {"/gone/five.rtf", {R::Missing, {}, {}}},
    };
    TMovedFileFinder finder(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(FindMovedFile(c.stored, folder), c.expected);
        EXPECT_EQ(finder.Find(c.stored), c.expected);
    }
    EXPECT_EQ(FindMovedFile("/gone/Book/ch/one.rtf", QString()), R{});
}

// The project's folder moves: its chapters in subfolders and its stored baggage files are
// found beside it, a book is made of them, and a save stores the found paths everywhere.
TEST_F(MovedFilesTest, AMovedProjectFindsItsFilesCompilesAndStoresTheFoundPaths)
{
    files(
        {"before/ch/intro.rtf", "before/ch/deep/notes.txt", "before/bag/setup.bin", "before/bag/viewer.bin"});
    test::writeFile(path("before/ch/intro.rtf"), "{\\rtf1\\ansi Hello\\par}");
    const QString setup = path("before/bag/setup.bin");
    TBaggageOptions viewer;
    viewer.ExtractFiles = {setup};
    viewer.Action = baPassToBaggageProgram;
    viewer.ActionValue = setup;
    TBaggageOptions command;
    command.StorageType = stCommandString;
    command.ActionValue = setup; // a command line, not a file of the book
    project.Sections = {{"One"}, {"Two"}};
    project.CurrentSection = 0;
    project.Baggage = {{setup, DefaultFileOptions},
                       {path("before/bag/viewer.bin"), FormatBaggageOptions(viewer)},
                       {"Open site", FormatBaggageOptions(command)}};
    project.SaveProjectAs(path("before/Book.twk"));
    storeList({row(path("before/ch/intro.rtf"), "Intro"), row(path("before/ch/deep/notes.txt"), "Notes")});
    project.SelectSection(1);
    storeList(
        {row(path("before/ch/deep/notes.txt"), "Notes"), row(path("before/ch/intro.rtf"), "Intro again")});
    ASSERT_TRUE(QDir().rename(path("before"), path("after")));

    ASSERT_TRUE(project.LoadProject(path("after/Book.twk")));
    const QString intro = path("after/ch/intro.rtf"), notes = path("after/ch/deep/notes.txt");
    const QString movedSetup = path("after/bag/setup.bin");
    EXPECT_EQ(project.Chapters, (QList<TChapterEntry>{row(intro, "Intro"), row(notes, "Notes")}));
    EXPECT_EQ(project.FoundFiles().value(path("before/ch/intro.rtf")), intro);
    EXPECT_EQ(project.StoredPathOf(intro), path("before/ch/intro.rtf"));
    EXPECT_TRUE(project.AmbiguousFiles().isEmpty());
    ASSERT_EQ(project.Baggage.size(), 3);
    EXPECT_EQ(project.Baggage[0].Name, movedSetup);
    EXPECT_EQ(project.Baggage[1].Name, path("after/bag/viewer.bin"));
    // The entry that extracts and runs the found file names it where it was found.
    const TBaggageOptions moved = ParseBaggageOptions(project.Baggage[1].Options);
    EXPECT_EQ(moved.ExtractFiles, QStringList{movedSetup});
    EXPECT_EQ(moved.ActionValue, movedSetup);
    EXPECT_EQ(project.Baggage[2], (TBaggageEntry{"Open site", FormatBaggageOptions(command)}));

    // Create Book reads every section and the baggage from where they were found.
    const QString support = path("kivarune.dll");
    {
        TZipArchive zip;
        zip.SetZipName(support);
        zip.SetPassword(kSupportPassword);
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            zip.ZipFromBuffer(QByteArray("placeholder"), QString::fromLatin1(name));
    }
    TBookCompiler compiler(project);
    compiler.SupportArchive = support;
    compiler.SupportPassword = kSupportPassword;
    compiler.BookPassword = kBookPassword;
    project.Prefs.CompiledBookPath = path("out/Book.exe");
    QDir().mkpath(path("out"));
    dialogs.answer(mbOK);
    ASSERT_TRUE(compiler.CreateBook());
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::Completed});
    TZipArchive book;
    book.SetZipName(path("out/Book.exe"));
    book.SetPassword(kBookPassword);
    book.ReadZip();
    QByteArray bytes;
    EXPECT_EQ(book.UnZipToBuffer(QStringLiteral("Two\u00acNotes"), bytes), 1);
    EXPECT_EQ(bytes, QByteArray("before/ch/deep/notes.txt"));
    EXPECT_EQ(book.UnZipToBuffer(movedSetup, bytes), 1);

    // The save stores the found paths: the current list, the baggage, and the list of the
    // other section under its new name.
    project.Sections[1].Name = "Deux";
    project.PendingRenames = {{"Two", "Deux"}};
    project.SaveProject(project.FileName);
    const QMap<QString, QByteArray> stored = entries(project.FileName);
    EXPECT_FALSE(stored.contains("Two"));
    EXPECT_EQ(stored.value("Deux"),
              Win1252::encode("\u00a4Chapter File\u00a4Chapter Name\r\n Menu\u00a4" + notes +
                              "\u00a4Notes\r\n Menu\u00a4" + intro + "\u00a4Intro again\r\n"));
    for (const QString& entry : QStringList{"One", "Deux", "[@@]Baggage"})
        EXPECT_FALSE(stored.value(entry).contains(Win1252::encode(path("before")))) << entry.toStdString();

    ASSERT_TRUE(project.LoadProject(path("after/Book.twk")));
    EXPECT_TRUE(project.FoundFiles().isEmpty()) << "nothing is missing any more";
    EXPECT_EQ(project.Chapters, (QList<TChapterEntry>{row(intro, "Intro"), row(notes, "Notes")}));
    EXPECT_EQ(project.Baggage[0].Name, movedSetup);
    EXPECT_EQ(ParseBaggageOptions(project.Baggage[1].Options).ExtractFiles, QStringList{movedSetup});
}

// What is not taken: a name two files could be, a path that exists, an empty cell, and a
// found path the lists could not hold; the same through a project archive and a legacy
// chapter list (looked for beside the list).
TEST_F(MovedFilesTest, OnlyOneStorableFileIsTakenAndSeveralAreNamed)
{
    files({"P/ch/win.rtf", "P/ch/two.rtf", "P/two.rtf", "P/here.rtf"});
    const QList<TChapterEntry> rows{row("C:\\Users\\ann\\Book\\ch\\win.rtf", "Windows"),
                                    row("/gone/ch/two.rtf", "Two"), row(path("P/here.rtf"), "Here"),
                                    row({}, "Empty")};
    for (const QString& file : {QStringLiteral("Book.twk"), QStringLiteral("List.twc")}) {
        SCOPED_TRACE(file.toStdString());
        TBookProject writer(test::kProjectPassword);
        writer.Chapters = rows;
        if (file.endsWith(".twk"))
            writer.SaveProjectAs(path("P/" + file));
        else
            writer.SaveChapters(path("P/" + file));

        TBookProject reader(test::kProjectPassword);
        ASSERT_TRUE(reader.LoadProject(path("P/" + file)));
        QList<TChapterEntry> expected = rows;
        expected[0].ChapterFile = path("P/ch/win.rtf");
        EXPECT_EQ(reader.Chapters, expected);
        EXPECT_EQ(reader.FoundFiles(), (QMap<QString, QString>{{rows[0].ChapterFile, path("P/ch/win.rtf")}}));
        EXPECT_EQ(
            reader.AmbiguousFiles(),
            (QMap<QString, QStringList>{{"/gone/ch/two.rtf", {path("P/ch/two.rtf"), path("P/two.rtf")}}}));
        // A new project forgets them.
        reader.NewProject();
        EXPECT_TRUE(reader.FoundFiles().isEmpty());
        EXPECT_TRUE(reader.AmbiguousFiles().isEmpty());
    }

    // A folder whose name Windows-1252 cannot hold: the found path could not be saved.
    files({"\u0416/ch/win.rtf"});
    TBookProject writer(test::kProjectPassword);
    writer.Chapters = {rows[0]};
    writer.SaveProjectAs(path("\u0416/Book.twk"));
    TBookProject reader(test::kProjectPassword);
    ASSERT_TRUE(reader.LoadProject(path("\u0416/Book.twk")));
    EXPECT_EQ(reader.Chapters, QList<TChapterEntry>{rows[0]});
    EXPECT_TRUE(reader.FoundFiles().isEmpty());
}
