/*
 * Exercises the main window against real project files, an on-disk registry store and scripted
 * message, file, input, colour and print dialogs. Covered are command-line handling, unattended
 * compiling, file associations, saving and loading, recent files, adding chapters, printing,
 * working folders, the preferences and baggage windows, and the book target menus. SetUp points
 * every folder of a TMainFormContext into the fixture's temporary area, and makeForm builds a
 * fresh window over that context, so settings one form stores on FormClose (recent files, last
 * folder, association tag) are read by the next form's FormShow. The CompileSwitch tests instead
 * copy the built program, strip the display variables and run it as a child process, judging it by
 * exit code, standard error and the book it writes.
 */
#include "editor/MainForm.h"
#include "app/ProgramWindows.h"
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "baggage/BaggageForm.h"
#include "compiler/CompilerSupport.h"
#include "organiser/ChapterForm.h"
#include "organiser/SelectorForm.h"
#include "platform/ATShell.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "project/PrefsForm.h"
#include "richtext/RichEdit.h"
#include "tests/support/ModalSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Fixed passwords for the project file, the support archive and the compiled book. makeForm hands
// the support password to the compiler, and the archive must be written with the same one to be
// readable.
const QByteArray kProjectPassword("{~'[.!`~]'`?|%\xa3>=.'{^]['}");
const QByteArray kSupportPassword("_,+9\xac}<'\xa3\"?,$+(@\"/,,/^`}~_8{|!\xac"
                                  "2");
const QByteArray kBookPassword("*}=|^?>+#!_,/!;)(%)=\xa3?{]`<");

// Writes a zip at `path` whose members each hold "placeholder " plus their own name. The compile
// tests check that the book starts with "placeholder 4", which are the bytes of the member named
// "4".
void writeSupportArchive(const QString& path, const QByteArray& password)
{
    TZipArchive zip;
    zip.SetZipName(path);
    zip.SetPassword(password);
    for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
        zip.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
}

// Main-window fixture: a context whose every folder lies under the test's temporary area, plus the
// project and registry that the forms share.
class MainFormTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        // A shell stub stands at the program path; the form gets its location as ProgramPath.
        program = path("app/TarnwickPro");
        test::writeFile(program, "#!/bin/sh\n");
        // The context stores pointers to the fixture's own project and registry, so these members
        // must outlive every form made from it.
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        context.ProgramPath = program;
        context.StartFolder = path("start");
        // Relative names on the command line are looked up here, so the folder must exist before
        // HandleCommandLine runs.
        QDir().mkpath(context.StartFolder);
    }

    // A main window that closes ends the program's event loop, and from then on every modal
    // loop would return at once: a short run of the application's own loop clears that for
    // the next test in this process.
    void TearDown() override
    {
        // The zero-delay timer quits the loop as soon as exec() enters it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        test::DialogsTest::TearDown();
    }

    // Each form shares the fixture's context; the compiler gets the same support and book
    // passwords the tests use to write archives.
    std::unique_ptr<TMainForm> makeForm()
    {
        auto form = std::make_unique<TMainForm>(context);
        form->Compiler->SupportPassword = kSupportPassword;
        form->Compiler->BookPassword = kBookPassword;
        return form;
    }

    // A saved project with one section and one chapter, compiled to `book` when asked.
    QString makeProject(const QString& book)
    {
        test::writeFile(path("ch/one.txt"), "Chapter one\r\n");
        TBookProject p(kProjectPassword);
        p.Sections = {TSectionEntry{QStringLiteral("Part")}};
        p.CurrentSection = 0;
        // Starts from the project's empty row and fills in the file and name, so any other
        // defaults of a row stay as the project sets them.
        TChapterEntry row = p.EmptyRow();
        row.ChapterFile = path("ch/one.txt");
        row.ChapterName = QStringLiteral("One");
        p.Chapters = {row};
        p.Prefs.CompiledBookPath = book;
        // Saved under the mixed-case extension ".TwK", which the command-line and open tests rely
        // on to show that the extension is matched in any letter case.
        const QString file = path("start/Guide.TwK");
        p.SaveProjectAs(file);
        return file;
    }

    QString program;
    TRegistry registry{path("registry")};
    // Built with the project password, so the project files written by makeProject load into it.
    TBookProject project{kProjectPassword};
    TMainFormContext context;
};

} // namespace

// A project name opens the project, any other existing file opens in the editor, missing files and
// wrong argument lists are ignored, and an unknown switch is reported.
TEST_F(MainFormTest, TheCommandLineOpensProjectsAndChaptersAndRefusesUnknownSwitches)
{
    const QString guide = makeProject(path("books/Guide.exe"));
    test::writeFile(path("start/chapter.rtf"), "{\\rtf1 Hello}");
    {
        auto form = makeForm();
        form->HandleCommandLine(
            {QStringLiteral("Guide.TwK")}); // relative to the start folder, any letter case
        // The loaded project records the full path in the start folder, not the relative name
        // given.
        EXPECT_EQ(project.FileName, guide);
    }
    // Resets the shared project so the next form starts without one.
    project.NewProject();
    {
        auto form = makeForm();
        form->HandleCommandLine({QStringLiteral("chapter.rtf")});
        EXPECT_EQ(form->FileName(), path("start/chapter.rtf"));
        // The title carries the file name without its folder.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("chapter.rtf - Tarnwick Pro"));
        EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("Hello"));
    }
    // A missing chapter, a missing project with /COMPILE, and /COMPILE followed by an extra
    // argument each leave the editor untitled and load no project.
    for (const QStringList& ignored : {QStringList{QStringLiteral("missing.rtf")},
                                       QStringList{QStringLiteral("missing.twk"), QStringLiteral("/COMPILE")},
                                       QStringList{guide, QStringLiteral("/COMPILE"), QStringLiteral("x")}}) {
        auto form = makeForm();
        form->HandleCommandLine(ignored);
        EXPECT_EQ(form->FileName(), QStringLiteral("Untitled"));
        EXPECT_TRUE(project.FileName.isEmpty());
    }
    auto form = makeForm();
    dialogs.answer(mbOK);
    // "/build" is not a known switch: an error names it, and the project named beside it is not
    // loaded.
    form->HandleCommandLine({guide, QStringLiteral("/build")});
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("Unknown command parameter \" /build \"\r\nCheck the file "
                                         "associations for '.twk' file extensions")});
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(project.FileName.isEmpty()) << "the project is not loaded";
}

// Given a project and "/compile" in lower case, the form compiles to the project's book path,
// reports success, sets exit code 0 and closes its window.
TEST_F(MainFormTest, CompileOnTheCommandLineBuildsTheBookAndCloses)
{
    // The support archive sits in the same folder as the program stub.
    writeSupportArchive(path("app/kivarune.dll"), kSupportPassword);
    const QString book = path("books/Guide.exe");
    const QString guide = makeProject(book);
    auto form = makeForm();
    form->show();
    dialogs.answer(mbOK); // "Compilation completed successfully"
    form->HandleCommandLine({guide, QStringLiteral("/compile")});
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("Compilation completed successfully")});
    // The book begins with the bytes of the archive member "4".
    EXPECT_TRUE(test::readFile(book).startsWith("placeholder 4"));
    EXPECT_EQ(form->CompileExitCode(), 0);
    // The short wait lets any queued close run before visibility is checked.
    QTest::qWait(50);
    EXPECT_FALSE(form->isVisible()) << "the main window closes after the run";
}

// The first FormShow registers ".twk" for this program and writes a desktop entry. A later start
// leaves a foreign association alone but shows the Tools menu's repair item, which takes the
// extension back.
TEST_F(MainFormTest, TheFirstStartAssociatesProjectsOnceAndTheToolsMenuOffersRepair)
{
    {
        auto form = makeForm();
        form->FormShow({});
        EXPECT_EQ(registry.ReadString(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral(".twk")),
                  QStringLiteral("TarnwickPro.Project"));
        EXPECT_FALSE(form->FileAssMi->isVisible()) << "right after associating nothing needs repair";
        EXPECT_TRUE(QFile::exists(path("data/applications/tarnwickpro-twk.desktop")));
        // Closing stores the state that keeps the next start from associating again.
        form->FormClose();
    }
    // Another program takes ".twk"; the next start does not associate again (the tag is
    // stored), but the Tools menu offers the repair.
    registry.WriteString(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral(".twk"), QString(),
                         QStringLiteral("Other.Doc"));
    // With an open command of its own, the other program's type is a complete association, not a
    // leftover.
    registry.WriteString(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral("Other.Doc\\shell\\open\\command"),
                         QString(), QStringLiteral("\"/usr/bin/other\" \"%1\""));
    auto form = makeForm();
    form->FormShow({});
    EXPECT_EQ(registry.ReadString(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral(".twk")),
              QStringLiteral("Other.Doc"));
    EXPECT_TRUE(form->FileAssMi->isVisible());
    EXPECT_TRUE(form->N10->isVisible());
    // Repair points ".twk" back at this program's type; the other program's key stays in the
    // registry.
    form->FileAssMi->trigger();
    EXPECT_EQ(registry.ReadString(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral(".twk")),
              QStringLiteral("TarnwickPro.Project"));
    EXPECT_TRUE(registry.KeyExists(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral("Other.Doc")));
    EXPECT_FALSE(form->FileAssMi->isVisible());
    // Re-checking on opening the Tools menu must keep the item hidden now that the association is
    // this program's own.
    form->ToolsMiClick();
    EXPECT_FALSE(form->FileAssMi->isVisible());
}

// The chosen name decides the format: ".txt" writes plain text, ".rtf" writes RTF, and a name with
// no extension gets ".rtf" added and is written as RTF.
TEST_F(MainFormTest, SavingWritesTheFormatOfTheExtension)
{
    auto form = makeForm();
    // The pound sign (U+00A3) shows the plain-text encoding: the expected file holds the single
    // byte 0xA3 for it, where UTF-8 would take two.
    form->Editor->setPlainText(QStringLiteral("Hello \u00a3 world"));
    const struct
    {
        const char* chosen;
        const char* written;
        bool rtf;
    } cases[] = {{"out/plain.txt", "out/plain.txt", false},
                 {"out/rich.rtf", "out/rich.rtf", true},
                 {"out/bare", "out/bare.rtf", true}};
    for (const auto& c : cases) {
        dialogs.answerFile(path(QString::fromLatin1(c.chosen)));
        // Made before every save, since the scripted file answer does not create the folder.
        QDir().mkpath(path("out"));
        form->FileSaveAsItem->trigger();
        const QString written = path(QString::fromLatin1(c.written));
        EXPECT_EQ(form->FileName(), written);
        const QByteArray bytes = test::readFile(written);
        if (c.rtf)
            EXPECT_TRUE(bytes.startsWith("{\\rtf1")) << c.chosen;
        else
            EXPECT_EQ(bytes, QByteArray("Hello \xa3 world"));
        // Each save clears the modified flag and the status panel.
        EXPECT_FALSE(form->Editor->Modified());
        EXPECT_EQ(form->ModifiedPanel->text(), QString());
    }
    // The most recent save is first in the recent list.
    EXPECT_EQ(form->RecentFiles.Files().first(), path("out/bare.rtf"));
}

// A cancelled Save of an untitled document keeps its name and modified flag. New then asks
// Yes/No/Cancel, where Cancel keeps the text and No drops it.
TEST_F(MainFormTest, SaveOfAnUntitledDocumentThatIsCancelledKeepsItUntitledAndModified)
{
    auto form = makeForm();
    form->Editor->insertPlainText(QStringLiteral("draft"));
    ASSERT_TRUE(form->Editor->Modified());
    EXPECT_EQ(form->ModifiedPanel->text(), QStringLiteral("Modified"));
    // An empty file answer is a cancelled Save As.
    dialogs.answerFile(QString());
    form->FileSaveItem->trigger();
    EXPECT_EQ(form->FileName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(form->Editor->Modified());
    // New asks first; Cancel keeps everything.
    dialogs.answer(mbCancel);
    form->FileNewItem->trigger();
    // The question names the document after a CR LF line break.
    EXPECT_EQ(dialogs.calls().back().text, QStringLiteral("Save changes to\r\nUntitled"));
    EXPECT_EQ(dialogs.calls().back().buttons, mbYesNoCancel);
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("draft"));
    dialogs.answer(mbNo);
    form->FileNewItem->trigger();
    EXPECT_EQ(form->Editor->toPlainText(), QString());
    EXPECT_FALSE(form->Editor->Modified());
}

// Choosing a recent file removes its entry first; only a successful load puts it back. The list is
// stored on close and read back by the next start.
TEST_F(MainFormTest, RecentFilesAreRemovedWhenChosenAndComeBackOnlyWhenOpened)
{
    test::writeFile(path("a.txt"), "a");
    test::writeFile(path("b.txt"), "b");
    auto form = makeForm();
    form->LoadFile(path("a.txt"));
    form->LoadFile(path("b.txt"));
    // Newest first.
    EXPECT_EQ(form->RecentFiles.Files(), (QStringList{path("b.txt"), path("a.txt")}));
    ASSERT_EQ(form->ReOpenMi->actions().size(), 2);
    // Menu entries are numbered from 1 with an accelerator ("&2 "), followed by the full path.
    EXPECT_EQ(form->ReOpenMi->actions()[1]->text(), QStringLiteral("&2 ") + path("a.txt"));

    // Chosen, then the save question cancelled: the entry stays out.
    form->Editor->insertPlainText(QStringLiteral("changed "));
    // Cancel answers the save question the modified editor raises.
    dialogs.answer(mbCancel);
    form->ReOpenMi->actions()[1]->trigger();
    // b.txt is out of the list although nothing was loaded, and the editor still holds its changed
    // text.
    EXPECT_EQ(form->RecentFiles.Files(), QStringList{path("b.txt")});
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("changed b"));

    // A deleted file is removed when chosen, its error is reported, and it is not re-added.
    form->Editor->SetModified(false);
    QFile::remove(path("b.txt"));
    form->ReOpenMi->actions()[0]->trigger();
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, TScriptedDialogs::Kind::Error);
    EXPECT_THAT(dialogs.calls().back().text.toStdString(), HasSubstr("b.txt"));
    EXPECT_TRUE(form->RecentFiles.Files().isEmpty());

    // The list survives the program through the registry store.
    form->LoadFile(path("a.txt"));
    // FormClose stores the list, and the new form's FormShow reads it back.
    form->FormClose();
    auto again = makeForm();
    again->FormShow({});
    EXPECT_EQ(again->RecentFiles.Files(), QStringList{path("a.txt")});
}

// Add to Chapters saves the document if needed, asks for a chapter name and fills the project's
// last empty row, appending once no empty row is left. Each refusal or cancel along the way adds
// nothing.
TEST_F(MainFormTest, AddToChaptersFillsTheLastEmptyRowThenAppends)
{
    auto form = makeForm();
    form->Editor->setPlainText(QStringLiteral("Chapter text"));
    form->Editor->SetModified(true);
    // A document never saved has no file to add: Save As comes first, and its Cancel adds
    // nothing.
    dialogs.answerFile(QString());
    form->AddToChaptersMi->trigger();
    // The project starts with one row and no file; the cancelled save leaves that row untouched.
    ASSERT_EQ(project.Chapters.size(), 1);
    EXPECT_EQ(project.Chapters[0].ChapterFile, QString());
    EXPECT_FALSE(project.SectionModified);
    EXPECT_TRUE(form->Editor->Modified());

    const QString saved = path("opening.rtf");
    // The replies are used in order: the Save As file, the chapter name, then OK for the notice
    // about the unsaved project.
    dialogs.answerFile(saved).answerInput(QStringLiteral("Opening")).answer(mbOK);
    form->AddToChaptersMi->trigger();
    ASSERT_EQ(project.Chapters.size(), 1);
    EXPECT_EQ(project.Chapters[0].ChapterFile, saved);
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(project.Chapters[0].ChapterName, QStringLiteral("Opening"));
    // Indices count from the first call of the test: 0 and 1 are the two Save As dialogs, 2 the
    // name prompt and 3 the notice.
    EXPECT_EQ(dialogs.calls()[2].text, QStringLiteral("Name For This Chapter ?"));
    // The name prompt proposes "Chapter 1" as its default.
    EXPECT_EQ(dialogs.calls()[2].value, QStringLiteral("Chapter 1"));
    EXPECT_EQ(dialogs.calls()[3].text, QStringLiteral("The current project is unnamed and unsaved"));

    // Unsaved changes of a saved document are asked about: Cancel adds nothing, No adds
    // the file as it is on disk.
    form->Editor->insertPlainText(QStringLiteral(" more"));
    // Cancel answers the question about the document's unsaved changes.
    dialogs.answer(mbCancel);
    form->AddToChaptersMi->trigger();
    EXPECT_EQ(project.Chapters.size(), 1);
    // No keeps the file as it is on disk, an empty input cancels the name, and OK answers the
    // notice.
    dialogs.answer(mbNo).answerInput(std::nullopt).answer(mbOK);
    form->AddToChaptersMi->trigger();
    ASSERT_EQ(project.Chapters.size(), 2);
    // The only row is now filled, so the second addition appends a row.
    EXPECT_EQ(project.Chapters[1].ChapterFile, saved);
    EXPECT_EQ(dialogs.calls().back().text, QStringLiteral("The current project is unnamed and unsaved"));
    EXPECT_EQ(project.Chapters[1].ChapterName, QString()) << "cancelled: no title";
    EXPECT_FALSE(project.Modified);
    EXPECT_TRUE(project.SectionModified) << "an added row is asked about before it could be lost";
}

// Insert Text puts a file's text at the caret without touching the clipboard. Dropping several
// files opens only the first.
TEST_F(MainFormTest, InsertTextAndDroppedFiles)
{
    test::writeFile(path("insert.rtf"), "{\\rtf1\\ansi {\\b bold} words}");
    test::writeFile(path("one.txt"), "first");
    test::writeFile(path("two.txt"), "second");
    auto form = makeForm();
    // The caret at 2 lies between the two spaces, so the inserted "bold words" ends up as "A bold
    // words Z".
    form->Editor->setPlainText(QStringLiteral("A  Z"));
    QTextCursor cursor = form->Editor->textCursor();
    cursor.setPosition(2);
    form->Editor->setTextCursor(cursor);
    QApplication::clipboard()->setText(QStringLiteral("the author's own"));
    dialogs.answerFile(path("insert.rtf"));
    form->InsertTextMi->trigger();
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("A bold words Z"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the author's own"));
    // After the insertion the open dialog starts in the inserted file's folder.
    EXPECT_EQ(form->OpenDialog.InitialDir, tmp.path());

    // Unmodified, so the drop raises no save question.
    form->Editor->SetModified(false);
    form->FilesDropped({QUrl::fromLocalFile(path("one.txt")), QUrl::fromLocalFile(path("two.txt")),
                        QUrl::fromLocalFile(path("insert.rtf"))});
    EXPECT_EQ(form->FileName(), path("one.txt")) << "only the first dropped file opens";
    EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("first"));
}

// A project file reached through Open, a recent entry or a drop loads as the project. The editor
// stays untitled and empty, no recent entry is added, no message appears, and the file is left
// unchanged.
TEST_F(MainFormTest, AProjectFileLoadsAsTheProjectAndNeverEntersTheEditor)
{
    const QString guide = makeProject(path("books/Guide.exe"));
    // An upper-case copy, so the recent-file route also shows the extension matched in any letter
    // case.
    const QString shouting = path("start/LOUD.TWK");
    ASSERT_TRUE(QFile::copy(guide, shouting));
    const QByteArray before = test::readFile(guide);
    // Open, a recent file and a drop: each loads the project.
    const std::vector<std::pair<const char*, std::function<void(TMainForm&)>>> ways = {
        {"open",
         [&](TMainForm& f) {
             dialogs.answerFile(guide);
             f.FileOpenItem->trigger();
         }},
        {"recent", [&](TMainForm& f) { f.RecentFilesClick(shouting); }},
        {"drop", [&](TMainForm& f) { f.FilesDropped({QUrl::fromLocalFile(guide)}); }},
    };
    for (const auto& [how, open] : ways) {
        // Each route starts from an empty project and a new form.
        project.NewProject();
        auto form = makeForm();
        open(*form);
        EXPECT_FALSE(project.FileName.isEmpty()) << how;
        EXPECT_EQ(form->FileName(), QStringLiteral("Untitled")) << how;
        EXPECT_TRUE(form->Editor->toPlainText().isEmpty()) << how;
        EXPECT_TRUE(form->RecentFiles.Files().isEmpty()) << how;
        EXPECT_TRUE(dialogs.messages().isEmpty()) << how;
        dialogs.clear();
    }
    // Loading by three routes must not have rewritten the project file.
    EXPECT_EQ(test::readFile(guide), before);
}

// An archive under an .rtf name and a program file are refused with an error, and the editor keeps
// its document. A text file with a non-UTF-8 byte (0xE9) still loads.
TEST_F(MainFormTest, FilesThatAreNeitherRtfNorTextAreRefused)
{
    test::writeFile(path("archive.rtf"), QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) + "rest");
    test::writeFile(path("program"), QByteArray("\x7f"
                                                "ELF\x02\x01\x01\x00",
                                                8));
    test::writeFile(path("plain.txt"), "caf\xe9 text\r\n");
    auto form = makeForm();
    form->Editor->setPlainText(QStringLiteral("kept"));
    form->Editor->SetModified(false);
    for (const char* name : {"archive.rtf", "program"}) {
        dialogs.clear();
        dialogs.answer(mbOK);
        form->LoadFile(path(name));
        // Exactly one message for each refused file.
        ASSERT_EQ(dialogs.messages().size(), 1) << name;
        EXPECT_THAT(dialogs.messages()[0].toStdString(),
                    HasSubstr("neither a rich-text (RTF) nor a plain-text file"));
        EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
        EXPECT_EQ(form->FileName(), QStringLiteral("Untitled")) << name;
        EXPECT_EQ(form->Editor->toPlainText(), QStringLiteral("kept")) << name;
        EXPECT_TRUE(form->RecentFiles.Files().isEmpty()) << name;
    }
    dialogs.clear();
    form->LoadFile(path("plain.txt"));
    EXPECT_EQ(form->FileName(), path("plain.txt"));
}

// Print suggests a PDF with the document's name, in its folder or in the documents folder when
// untitled. The job title is the bare file name, and the chosen PDF is written.
TEST_F(MainFormTest, PrintingOffersAPdfBesideTheDocumentUnderItsName)
{
    test::writeFile(path("docs/Chapter One.rtf"), "{\\rtf1 Hello}");
    auto form = makeForm();
    // An empty answer cancels printing.
    dialogs.answerPrint(QString()); // cancelled
    form->FilePrint();
    EXPECT_EQ(dialogs.calls()[0].text, QStringLiteral("Untitled"));
    EXPECT_EQ(dialogs.calls()[0].value, QDir(DocumentsFolder()).filePath(QStringLiteral("Untitled.pdf")));
    form->LoadFile(path("docs/Chapter One.rtf"));
    dialogs.clear();
    dialogs.answerPrint(path("out.pdf"));
    form->FilePrint();
    EXPECT_EQ(dialogs.calls()[0].text, QStringLiteral("Chapter One.rtf")) << "the job's title has no folder";
    // The suggestion keeps the document's folder and name and swaps the extension for ".pdf".
    EXPECT_EQ(dialogs.calls()[0].value, path("docs/Chapter One.pdf"));
    EXPECT_GT(QFileInfo(path("out.pdf")).size(), 0);
}

// Starting must not change the process's current folder. File dialogs first open in the documents
// folder, then in the last folder used, which is remembered across a restart.
TEST_F(MainFormTest, TheCurrentFolderStaysAndDialogsStartInTheDocuments)
{
    const QString before = QDir::currentPath();
    auto form = makeForm();
    form->FormShow({});
    EXPECT_EQ(QDir::currentPath(), before) << "the program's folder does not become the current folder";
    dialogs.answerFile(QString());
    form->FileOpenItem->trigger();
    EXPECT_EQ(dialogs.calls()[0].dialog.InitialDir, DocumentsFolder());
    // A folder once used is where the dialog starts next time, also after a restart.
    test::writeFile(path("texts/a.txt"), "a");
    dialogs.clear();
    dialogs.answerFile(path("texts/a.txt"));
    form->FileOpenItem->trigger();
    // Closing stores the folder of the file just opened.
    form->FormClose();
    auto again = makeForm();
    again->FormShow({});
    dialogs.clear();
    dialogs.answerFile(QString());
    again->FileOpenItem->trigger();
    EXPECT_EQ(dialogs.calls()[0].dialog.InitialDir, path("texts"));
}

// Closing deletes this process's working folders, including one made before the form existed, but
// leaves another process's folder and its contents in place.
TEST_F(MainFormTest, ClosingRemovesOnlyTheWorkingFoldersOfThisProcess)
{
    const QString interrupted = CreateWorkingFolder();
    // A folder in the same location under another process's name; it and its file must survive the
    // close.
    const QString otherProcess = QDir(WorkingFolderLocation()).filePath(QStringLiteral("TarnwickPro-other1"));
    QDir().mkpath(otherProcess);
    test::writeFile(otherProcess + "/4", "another run's reader");
    auto form = makeForm();
    form->FormClose();
    EXPECT_FALSE(QFileInfo::exists(interrupted));
    EXPECT_TRUE(QFileInfo::exists(otherProcess + "/4"));
    QDir(otherProcess).removeRecursively();
}

TEST(CompileSwitch, TheProgramCompilesAProjectWithoutADisplayAndEnds)
{
    // The program, its settings and a support archive with placeholder readers, in a folder
    // of their own.
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    // Permissions are copied too, so the copy stays executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_BIN_DIR "/TarnwickPro"), app + QStringLiteral("/TarnwickPro")));
    QFile::setPermissions(app + QStringLiteral("/TarnwickPro"),
                          QFile::permissions(QStringLiteral(TW_BIN_DIR "/TarnwickPro")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TW_BIN_DIR "/passwords.ini"), app + QStringLiteral("/passwords.ini")));
    // The passwords come from the copied file, so the archive and project are written with the
    // values the program itself reads.
    const TArchivePasswords passwords = TArchivePasswords::load(app + QStringLiteral("/passwords.ini"));
    writeSupportArchive(app + QStringLiteral("/kivarune.dll"), passwords.Support);
    test::writeFile(dir.filePath(QStringLiteral("ch/one.txt")), "Chapter one\r\n");
    const QString book = dir.filePath(QStringLiteral("books/Guide.exe"));
    {
        TBookProject p(passwords.Project);
        TChapterEntry row = p.EmptyRow();
        row.ChapterFile = dir.filePath(QStringLiteral("ch/one.txt"));
        row.ChapterName = QStringLiteral("One");
        p.Chapters = {row};
        p.Prefs.CompiledBookPath = book;
        p.SaveProjectAs(dir.filePath(QStringLiteral("Guide.twk")));
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the child has no display to connect to, and the compile must still
    // run and end.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // The relative project name resolves against this folder.
    process.setWorkingDirectory(dir.path());
    process.start(app + QStringLiteral("/TarnwickPro"),
                  {QStringLiteral("Guide.twk"), QStringLiteral("/COMPILE")});
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program must end by itself";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_THAT(process.readAllStandardError().toStdString(),
                HasSubstr("Compilation completed successfully"));
    EXPECT_TRUE(test::readFile(book).startsWith("placeholder 4"));
    // The compiled book must be executable.
    EXPECT_TRUE(QFileInfo(book).isExecutable());
}

// Each unattended run ends within the time limit with a normal exit. Its report goes to standard
// error, any failure gives exit code 1, an unknown option is never echoed, and nothing named by it
// is written.
TEST(CompileSwitch, EveryUnattendedRunEndsByItselfAndNothingOnTheCommandLineCrashes)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_BIN_DIR "/TarnwickPro"), app + QStringLiteral("/TarnwickPro")));
    QFile::setPermissions(app + QStringLiteral("/TarnwickPro"),
                          QFile::permissions(QStringLiteral(TW_BIN_DIR "/TarnwickPro")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TW_BIN_DIR "/passwords.ini"), app + QStringLiteral("/passwords.ini")));
    const TArchivePasswords passwords = TArchivePasswords::load(app + QStringLiteral("/passwords.ini"));
    writeSupportArchive(app + QStringLiteral("/kivarune.dll"), passwords.Support);
    test::writeFile(dir.filePath(QStringLiteral("ch/one.txt")), "Chapter one\r\n");
    // Saves a one-chapter project under `name`, with the given book path and baggage list.
    auto saveProject = [&](const QString& name, const QString& book, const QList<TBaggageEntry>& baggage) {
        TBookProject p(passwords.Project);
        TChapterEntry row = p.EmptyRow();
        row.ChapterFile = dir.filePath(QStringLiteral("ch/one.txt"));
        row.ChapterName = QStringLiteral("One");
        p.Chapters = {row};
        p.Prefs.CompiledBookPath = book;
        p.Baggage = baggage;
        p.SaveProjectAs(dir.filePath(name));
    };
    // A file the book expects beside itself: its report is a window nobody could close.
    saveProject(
        QStringLiteral("External.twk"), dir.filePath(QStringLiteral("books/External.exe")),
        {{QStringLiteral("media/film.avi"), QStringLiteral("4\u00a40\u00a40\u00a40\u00a4\u00a4####")}});
    // No compiled book path: the save dialog would wait.
    saveProject(QStringLiteral("Unnamed.twk"), QString(), {});
    saveProject(QStringLiteral("Guide.twk"), dir.filePath(QStringLiteral("books/Guide.exe")), {});

    // Per run: the arguments, the expected exit code, text that must appear on standard error, and
    // the book to check, or null when none should be checked.
    const struct
    {
        QStringList arguments;
        int exitCode;
        std::vector<const char*> said;
        const char* book;
    } cases[] = {
        {{QStringLiteral("External.twk"), QStringLiteral("/COMPILE")},
         0,
         {"One Externally Referenced File", "media/film.avi", "Compilation completed successfully"},
         "books/External.exe"},
        {{QStringLiteral("Unnamed.twk"), QStringLiteral("/compile")},
         1,
         {"unattended compile", "compiled book path"},
         nullptr},
        {{QStringLiteral("Missing.twk"), QStringLiteral("/COMPILE")},
         1,
         {"Missing.twk does not exist"},
         nullptr},
        {{QStringLiteral("Guide.twk"), QStringLiteral("/COMPILE"), QStringLiteral("--output"),
          QStringLiteral("x.exe")},
         1,
         {"no display"},
         nullptr},
        {{QStringLiteral("Guide.twk"), QStringLiteral("-platform"), QStringLiteral("nowhere")},
         1,
         {"no display"},
         nullptr},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(app + QStringLiteral("/TarnwickPro"), c.arguments);
        // A hung run is killed and recorded as a failure, and the remaining cases still run.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << label << ": the program must end by itself";
            continue;
        }
        const std::string err = process.readAllStandardError().toStdString();
        // A normal exit rules out a crash for every case, the failing ones included.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(process.exitCode(), c.exitCode) << label << "\n" << err;
        for (const char* part : c.said)
            EXPECT_THAT(err, HasSubstr(part)) << label;
        // Checked for every run, including those without the option.
        EXPECT_THAT(err, ::testing::Not(HasSubstr("--output"))) << label;
        if (c.book) {
            EXPECT_TRUE(test::readFile(dir.filePath(QString::fromLatin1(c.book))).startsWith("placeholder 4"))
                << label;
        }
    }
    // The "x.exe" passed after "--output" must never be created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.exe"))));
}

// Book Preferences and Edit Baggage open their windows over the project. The editor's page colour
// follows OK and ignores Cancel, and the baggage window stands in for the main window until it
// closes.
TEST_F(MainFormTest, SetBookPrefsAndEditBaggageOpenTheirWindowsOverTheProject)
{
    auto form = makeForm();
    TPrefsForm prefs(form.get());
    TSelectorForm selector(form.get());
    TBaggageForm baggage(&selector, form.get());
    // The windows are registered with the form, which opens them from there.
    form->Windows.PrefsForm = &prefs;
    form->Windows.BaggageForm = &baggage;
    form->show();
    EXPECT_TRUE(form->SetBookPrefsMi->isEnabled());
    EXPECT_TRUE(form->EditBaggageBtn->isEnabled());

    // The editor takes the paper colour after OK, and keeps its own after Cancel.
    const QColor before = form->Editor->palette().color(QPalette::Base);
    // Two colours are queued: the first is used in the run that ends with Cancel, the second in
    // the run that ends with OK.
    dialogs.answerColour(QColor(10, 20, 30)).answerColour(QColor(40, 50, 60));
    // Queues the clicks to run inside the preferences window once it opens as a modal.
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->PageColourBtn->click();
        f->CancelBtn->click();
    });
    form->SetBookPrefsMi->trigger();
    EXPECT_EQ(form->Editor->palette().color(QPalette::Base), before);
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->PageColourBtn->click();
        f->OKBtn->click();
    });
    // The second run goes through the toolbar button, so both routes are covered.
    form->SetBookPrefsBtn->trigger();
    EXPECT_EQ(form->Editor->palette().color(QPalette::Base), QColor(40, 50, 60));

    // The baggage editor takes the main window's place until it closes.
    form->EditBaggageMi->trigger();
    EXPECT_TRUE(baggage.isVisible());
    EXPECT_FALSE(form->isVisible());
    baggage.OKBtn->click();
    EXPECT_TRUE(form->isVisible());
    // Confirming the baggage window marks the project modified.
    EXPECT_TRUE(project.Modified);
}

// Where the book is for: one choice of the project's, shown ticked in the main window's and
// the organiser's "Book For" menus. Windows needs a support archive that holds the Windows
// readers; without one the author is told so and the choice stays.
TEST_F(MainFormTest, BookForShowsTheProjectsChoiceAndWindowsNeedsAWindowsReader)
{
    auto form = makeForm();
    // The project is loaded so the book target belongs to a saved project file.
    ASSERT_TRUE(project.LoadProject(makeProject(path("book/Guide.exe"))));
    TChapterForm organiser(OrganiserLinksFor(*form), project, registry, context.IniPath);
    // Emits aboutToShow so the menu refreshes its check marks first, then collects the object
    // names of the checked items.
    auto ticked = [](QMenu* menu) {
        emit menu->aboutToShow();
        QStringList words;
        for (QAction* item : menu->actions())
            if (item->isChecked()) words << item->objectName();
        return words;
    };
    auto item = [&](const char* word) {
        return form->BookForMi->findChild<QAction*>(QStringLiteral("BookFor") + QLatin1String(word));
    };
    // A fresh project is for Linux only.
    EXPECT_EQ(ticked(form->BookForMi), QStringList{"BookForlinux"});

    form->Compiler->SupportArchive = path("app/kivarune.dll"); // holds no Windows reader
    {
        TZipArchive zip;
        zip.SetZipName(form->Compiler->SupportArchive);
        zip.SetPassword(kSupportPassword);
        // Rewrites the archive with readers whose names have no ".exe", so it holds no Windows
        // reader.
        zip.BeginUpdate();
        for (const char* name : {"tarnwick-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            zip.ZipFromBuffer("x", QString::fromLatin1(name));
        zip.EndUpdate();
    }
    dialogs.answer(mbOK);
    item("windows")->trigger();
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NoWindowsReader});
    // Refused: the project keeps its Linux target, and the menu still ticks it.
    EXPECT_EQ(project.BookTarget, TBookTarget::Linux);
    EXPECT_EQ(ticked(form->BookForMi), QStringList{"BookForlinux"});

    // With the Windows readers beside the others, the choice is taken and remembered.
    {
        TZipArchive zip;
        zip.SetZipName(form->Compiler->SupportArchive);
        zip.SetPassword(kSupportPassword);
        zip.BeginUpdate();
        // Adds the ".exe" readers to the archive's existing members.
        zip.ZipFromBuffer("x", QStringLiteral("tarnwick-reader.exe"));
        zip.ZipFromBuffer("x", QStringLiteral("4.exe"));
        zip.EndUpdate();
    }
    item("both")->trigger();
    EXPECT_EQ(project.BookTarget, TBookTarget::Both);
    // The choice is remembered under the project's file name.
    EXPECT_EQ(RememberedBookTarget(project.FileName), TBookTarget::Both);
    EXPECT_EQ(ticked(form->BookForMi), QStringList{"BookForboth"});
    // The organiser's menu ticks the same choice as the main window's.
    EXPECT_EQ(ticked(organiser.BookForMi), QStringList{"BookForboth"});
}
