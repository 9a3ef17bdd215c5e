/*
 * Tests of the chapter arrangement window: each test drives a TChapterForm built beside a
 * TMainForm over one shared TBookProject, TRegistry and context, all rooted in the fixture's
 * temporary paths, and checks the grid, tree, menus and the archive on disk. SetUp fills the
 * context, routes help requests into helpTopics and calls make(); TearDown destroys both forms,
 * puts the old help handler back and fails the test if any scripted dialog call was of the Error
 * kind. Answers to message boxes, file dialogs and prompts are queued on `dialogs` before the
 * action that asks for them. Written lists are checked by reading archive entries back through
 * stored(). Calling close() then make() rebuilds the forms, so a test can check what a later run
 * reads from the registry and INI file.
 */
#include "organiser/ChapterForm.h"

#include "app/ProgramWindows.h"
#include "compiler/BookCompiler.h"
#include "editor/MainForm.h"
#include "organiser/ChapterGrid.h"
#include "platform/Help.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Every TBookProject built in this file gets this same key, so archives written by saveProject are
// loaded by the fixture's project and read back by stored().
const QByteArray kProjectPassword("{~'[.!`~]'`?|%\xa3>=.'{^]['}");
// Compared exactly against dialog texts in several tests, so its wording and spacing must match
// the form's question character for character.
const QString kSectionChanged =
    QStringLiteral("This current section has changed, do you wish to save it first?");

// Uses the " Menu" label that a new empty grid row carries, so chapter(QString(), QString())
// compares equal to a row added by New Chapter.
TChapterEntry chapter(const QString& file, const QString& name)
{
    TChapterEntry row;
    row.MenuLabel = QStringLiteral(" Menu");
    row.ChapterFile = file;
    row.ChapterName = name;
    return row;
}

// The tree as indented lines: "Book", "  Section", "    Chapter".
QStringList treeLines(const QTreeWidget* tree)
{
    // Each level adds two spaces, so a chapter under a section under the book root is indented by
    // four.
    QStringList lines;
    // Held in a std::function because the lambda calls itself for each child.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        lines << QString(depth * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// One project, registry and context last for the whole test, while close() and make() rebuild the
// forms over them to act out a new run.
class ChapterFormTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        // The program path names a file that exists, written before the main form reads the
        // context.
        const QString program = path("app/TarnwickPro");
        test::writeFile(program, "#!/bin/sh\n");
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        context.ProgramPath = program;
        context.StartFolder = path("start");
        // Help requests only record their topic numbers here, so help items can be checked without
        // opening a help window; the old handler is kept for TearDown.
        previousHelp = SetHelpHandler([this](int topic) { helpTopics << topic; });
        // Runs last because the main form is built from the context filled in above.
        make();
    }

    void TearDown() override
    {
        // The forms are destroyed while the recording help handler is still installed, so nothing
        // they do while closing reaches the handler that was there before.
        close();
        SetHelpHandler(previousHelp);
        // Any dialog of the Error kind raised during a test fails it, with the dialog's text as
        // the failure note.
        for (const auto& call : dialogs.calls())
            EXPECT_NE(call.kind, TScriptedDialogs::Kind::Error) << call.text.toStdString();
        test::DialogsTest::TearDown();
    }

    void make()
    {
        // The main form comes first because the organiser links are taken from it. Registering the
        // form in main->Windows lets the main window's commands, such as ArrangeChaptersMi, reach
        // it.
        main = std::make_unique<TMainForm>(context);
        form = std::make_unique<TChapterForm>(OrganiserLinksFor(*main), project, registry, context.IniPath);
        main->Windows.ChapterForm = form.get();
    }

    void close()
    {
        // The form goes first, before the main form whose links it holds.
        form.reset();
        main.reset();
    }

    // A saved project: sections with their stored lists (none for a project without
    // sections: `lists` then holds the anonymous group).
    QString saveProject(const QString& name, const QStringList& sections,
                        const QList<QList<TChapterEntry>>& lists, int current = 0)
    {
        // The first list is written with SaveProjectAs, which names the file; each later list goes
        // in with SaveToProject under the section made current just before. Example: sections {A,
        // B} with lists {L0, L1}: at i=0 CurrentSection is 0 and L0 is saved under A; at i=1
        // CurrentSection is 1 and L1 is saved under B. Without sections CurrentSection is -1 and
        // the single list becomes the anonymous group.
        TBookProject p(kProjectPassword);
        const QString file = path(name);
        for (const QString& section : sections)
            p.Sections.append(TSectionEntry{section});
        for (int i = 0; i < lists.size(); ++i) {
            p.CurrentSection = sections.isEmpty() ? -1 : i;
            p.Chapters = lists[i];
            if (i == 0)
                p.SaveProjectAs(file);
            else
                p.SaveToProject();
        }
        // The section chosen by `current` is selected and the project saved again, so the file
        // records which section is current.
        p.SelectSection(sections.isEmpty() ? -1 : current);
        p.SaveProject(file);
        return file;
    }

    // The stored list of `entry`, read back through the core.
    QList<TChapterEntry> stored(const QString& file, const QString& entry)
    {
        TBookProject p(kProjectPassword);
        p.Archive.SetZipName(file);
        QByteArray text;
        // Any result other than 1 counts as failure, so a missing entry reads back as an empty
        // list.
        if (p.Archive.UnZipToBuffer(entry, text) != 1) return {};
        p.LoadChapts(text, FieldSeparator);
        return p.Chapters;
    }

    // Reads project.Chapters rather than the grid model, so each check confirms that the form
    // passed its rows on to the project.
    QStringList gridFiles() const
    {
        QStringList files;
        for (const TChapterEntry& row : project.Chapters)
            files << row.ChapterFile;
        return files;
    }

    // Types into a cell of the grid as the author does: the cell becomes current, the keys
    // go to the open editor, Return commits.
    void typeInto(int row, int column, const QString& text)
    {
        // Rows here are counted from 1, as PopupRow is: typeInto(1, 2, ...) edits the model's
        // first row, and later checks find the text in Cell(0, 2) and in the first stored chapter.
        TChapterGrid* grid = form->StringGrid1;
        grid->SetCurrentCell(row, column);
        // Opens an editor only when making the cell current did not already open one.
        if (!grid->Editor()) grid->edit(grid->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(grid->Editor());
        ASSERT_NE(editor, nullptr);
        // Selecting everything first makes the typed text replace the cell instead of adding to
        // it.
        editor->selectAll();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(editor, text);
        else
            editor->insert(text); // the test keyboard knows ASCII only
        QTest::keyClick(editor, Qt::Key_Return);
        // Without this the commit has not happened yet when the test reads the project.
        QApplication::processEvents(); // the editor commits after the key press
        QTest::keyRelease(grid, Qt::Key_Return);
    }

    void rightClickLabel(int row)
    {
        // The label header's sections count from 0, so row 2 is section 1; the click lands 10 px
        // in from its left and 5 px below its top.
        QHeaderView* header = form->StringGrid1->RowHeader();
        const QPoint at(10, header->sectionViewportPosition(row - 1) + 5);
        QTest::mouseClick(header->viewport(), Qt::RightButton, {}, at);
    }

    TRegistry registry{path("registry")};
    TBookProject project{kProjectPassword};
    TMainFormContext context;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TChapterForm> form;
    QList<int> helpTopics;
    THelpHandler previousHelp;
};

TEST_F(ChapterFormTest, AnEmptyProjectShowsUntitledWithOneEmptyRow)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Arrange Chapters"));
    // Column 0 of the grid is the label column at 40 px and column 2 the name column at 200 px;
    // column 1, the file column, takes what is left (see the layout test).
    EXPECT_EQ(form->size(), QSize(600, 306));
    EXPECT_EQ(form->minimumSize(), QSize(500, 200));
    EXPECT_EQ(form->NameLbl->text(), QStringLiteral("Untitled.twk"));
    EXPECT_FALSE(form->SectionBox->isEnabled());
    EXPECT_EQ(form->SectionBox->count(), 0);
    // A project with no sections and one empty row shows only the book root.
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled"));
    TChapterGridModel* grid = form->GridModel();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->headerData(0, Qt::Vertical).toString(), QStringLiteral(" Menu"));
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Chapter File"));
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Chapter Name"));
    EXPECT_EQ(grid->Cell(0, 1), QString());
    EXPECT_EQ(grid->Cell(0, 2), QString());
    EXPECT_EQ(form->StringGrid1->GridColumnWidth(0), 40);
    EXPECT_EQ(form->StringGrid1->GridColumnWidth(2), 200);
    EXPECT_EQ(main->ProjectPanel->text(), QStringLiteral("Project: Untitled.twk"));
    EXPECT_THAT(form->SectionBox->toolTip().toStdString(), HasSubstr("no sections yet"));
    // The commands of the dialogs are there to use.
    for (QAction* command :
         {form->SetBookPrefsMi, form->EditBaggageMi, form->PreviewSelectedMi, form->PreviewChapterMi})
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(form->BookPrefsBtn->isEnabled());
}

// Worked example of the two length rules, using files of 4, 5 and 0 characters.
TEST_F(ChapterFormTest, TheTreeShowsChaptersByTheLengthOfTheirFileCell)
{
    const QString file = saveProject(
        QStringLiteral("p.twk"), {QStringLiteral("Walks")},
        {{chapter(QStringLiteral("abcd"), QStringLiteral("Four")),
          chapter(QStringLiteral("abcde"), QString()), chapter(QString(), QStringLiteral("No file"))}});
    project.Baggage = {};
    ASSERT_TRUE(project.LoadProject(file));
    // The full rebuild shows files of more than three characters, an untitled chapter by
    // its placeholder; the rebuild of one section only those of more than four.
    EXPECT_THAT(treeLines(form->TreeView1),
                ElementsAre("Untitled", "  Walks", "    Four", "    Untitled Chapter"));
    // Rebuilding only "Walks" raises the limit to more than four characters: "abcd" (4) drops out,
    // "abcde" (5) stays as the placeholder, and the empty file is still left out.
    form->ResetSection(QStringLiteral("Walks"));
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled", "  Walks", "    Untitled Chapter"));
    EXPECT_EQ(form->NameLbl->text(), QStringLiteral("p.twk"));
    EXPECT_EQ(main->ProjectPanel->text(), QStringLiteral("Project: p.twk"));
    EXPECT_TRUE(form->SectionBox->isEnabled());
    // The tooltip breaks its line with "\r\n".
    EXPECT_EQ(form->SectionBox->toolTip(), QStringLiteral("Book sections\r\navailable"));
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("Walks"));
    EXPECT_EQ(form->TreeView1->currentItem()->text(0), QStringLiteral("Walks"));

    // Without sections the chapters stand before the baggage, which keeps its entries.
    project.NewProject();
    // No sections now, so the chapters hang straight under the book root.
    project.Chapters = {chapter(QStringLiteral("/b/one.rtf"), QStringLiteral("One"))};
    project.Baggage = {TBaggageEntry{QStringLiteral("/files/map.txt"), QString()},
                       TBaggageEntry{QStringLiteral("Visit us"), QString()}};
    form->SetTree();
    project.Chapters.append(chapter(QStringLiteral("/b/two.rtf"), QString()));
    // An empty name rebuilds the anonymous group. "/b/two.rtf" is long enough to appear, and with
    // no name it shows the placeholder. The baggage entry "/files/map.txt" appears as its file
    // name only, while "Visit us" is shown as it stands.
    form->ResetSection(QString());
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled", "  One", "  Untitled Chapter",
                                                        "  Baggage", "    map.txt", "    Visit us"));
}

// Row 1 has a file, so the file items show; row 2 has none, so Preview, Delete and Edit hide while
// Browse always shows. PopupRow records the clicked row in both cases.
TEST_F(ChapterFormTest, ThePopUpOpensOnARightClickOnALabelCellButNotAfterARowMove)
{
    project.Chapters = {chapter(QStringLiteral("/c/one.rtf"), QStringLiteral("One")),
                        chapter(QString(), QString())};
    project.Chapters[1].MenuLabel = QStringLiteral("Last");
    form->SetTree();
    form->show();
    struct Case
    {
        int row;
        bool opens;
        bool fileItems;
    };
    for (const Case& c : {Case{1, true, true}, Case{2, true, false}}) {
        rightClickLabel(c.row);
        EXPECT_EQ(form->SGpop->isVisible(), c.opens) << c.row;
        EXPECT_EQ(form->PopupRow, c.row);
        EXPECT_TRUE(form->BrowseMi->isVisible());
        for (QAction* item : {form->PreviewChapterMi, form->DeleteChapterMi, form->EditChapterMi})
            EXPECT_EQ(item->isVisible(), c.fileItems) << c.row;
        form->SGpop->hide();
    }
    // A right click on a file or title cell, or on the header row, opens nothing.
    TChapterGrid* grid = form->StringGrid1;
    // These are the model's columns 0 and 1, the file and name cells of the first row.
    for (int column : {0, 1}) {
        const QRect cell = grid->visualRect(grid->model()->index(0, column));
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
        EXPECT_FALSE(form->SGpop->isVisible()) << column;
    }
    QTest::mouseClick(grid->ColumnHeader()->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_FALSE(form->SGpop->isVisible());

    // The release that ends a row move opens nothing; the next right click does.
    grid->RowHeader()->moveSection(1, 0);
    // Moving the second row above the first swaps the files to "", "/c/one.rtf". The label "Last"
    // moves with its row, and the list is marked changed.
    EXPECT_TRUE(form->RowMoved);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_THAT(gridFiles(), ElementsAre("", "/c/one.rtf"));
    EXPECT_EQ(form->GridModel()->headerData(0, Qt::Vertical).toString(), QStringLiteral("Last"));
    // The first right click after a move is taken up by the move: it opens nothing and clears
    // RowMoved, so the second click opens the pop-up.
    rightClickLabel(1);
    EXPECT_FALSE(form->SGpop->isVisible());
    EXPECT_FALSE(form->RowMoved);
    rightClickLabel(1);
    EXPECT_TRUE(form->SGpop->isVisible());
    form->SGpop->hide();
}

TEST_F(ChapterFormTest, TheLayoutRuleSizesTheFileColumnAndPlacesTheTopBar)
{
    form->show();
    // Two sizes check that the rule follows the window's width rather than one fixed layout.
    for (const QSize size : {QSize(800, 400), QSize(640, 300)}) {
        form->resize(size);
        QApplication::processEvents();
        // The file column takes the grid's width minus a fixed 266 px.
        EXPECT_EQ(form->StringGrid1->GridColumnWidth(1), form->StringGrid1->width() - 266) << size.width();
        const int bar = form->Panel4->contentsRect().width();
        // The label's x is whichever is smaller: 320 px from the right edge of the bar, or the
        // spot that leaves room for the label, box and buttons with their gaps.
        EXPECT_EQ(form->SectionLbl->x(),
                  std::min(bar - 320, bar - form->SectionLbl->width() - 4 - 183 - 4 - 75 - 2));
        EXPECT_LE(form->CreateBookBtn->geometry().right(), bar);
        // geometry().right() + 1 is the first pixel after a widget, so the label and box are each
        // followed by a 4 px gap, while the two buttons at the end follow with none.
        EXPECT_EQ(form->SectionBox->x(), form->SectionLbl->geometry().right() + 1 + 4);
        EXPECT_EQ(form->SectionBtn->x(), form->SectionBox->geometry().right() + 1 + 4);
        EXPECT_EQ(form->BookPrefsBtn->x(), form->SectionBtn->geometry().right() + 1);
        EXPECT_EQ(form->CreateBookBtn->x(), form->BookPrefsBtn->geometry().right() + 1);
    }
    // The 500×200 minimum size clamps a smaller resize.
    form->resize(300, 100);
    EXPECT_EQ(form->size(), QSize(500, 200));

    // Display Overview hides the tree and its splitter and widens the file column; the
    // choice is kept for the next start.
    form->resize(800, 400);
    QApplication::processEvents();
    const int before = form->StringGrid1->GridColumnWidth(1);
    // Hiding the tree gives its width to the grid, and the file column widens with it.
    form->DisplayOverviewMi->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form->TreeView1->isHidden());
    EXPECT_GT(form->StringGrid1->GridColumnWidth(1), before);
    // Once the Tools menu's popup handler has run, the item reads unchecked while the tree is
    // hidden.
    form->ToolsMiPopup();
    EXPECT_FALSE(form->DisplayOverviewMi->isChecked());
    // Rebuilding the forms acts out a new run; the hidden tree comes back from stored settings.
    close();
    make();
    EXPECT_TRUE(form->TreeView1->isHidden());
}

TEST_F(ChapterFormTest, NewAsksAboutAChangedProjectAndSectionWithOkAndCancel)
{
    const QString file = saveProject(QStringLiteral("guide.twk"), {QStringLiteral("A")},
                                     {{chapter(QStringLiteral("/c/one.rtf"), QStringLiteral("One"))}});
    struct Case
    {
        bool titled;
        bool modified;
        bool sectionModified;
        QList<TMsgDlgBtn> answers;
        QStringList questions;
        bool sectionWritten;
    };
    const QString untitledQuestion =
        QStringLiteral("The current project has changed, do you wish to save it first ?");
    const QString titledQuestion = QStringLiteral("guide.twk has changed, do you wish to save it first ?");
    // Each case gives the project's title state, both change flags, the queued answers, the
    // expected questions, and whether section A's stored list was rewritten. OK on the project
    // question saves everything, so the section question is skipped; Cancel on it leads on to the
    // section question.
    const QList<Case> cases = {
        {false, false, false, {}, {}, false},
        {true, true, false, {mbCancel}, {titledQuestion}, false},
        {true, false, true, {mbCancel}, {kSectionChanged}, false},
        {true, false, true, {mbOK}, {kSectionChanged}, true},
        {true, true, true, {mbCancel, mbCancel}, {titledQuestion, kSectionChanged}, false},
        // OK saves the whole project, the list included: the second question is not asked.
        {true, true, true, {mbOK}, {titledQuestion}, true},
    };
    // The first case leaves the project untitled and unchanged, so no question is asked. Each
    // titled case reloads guide.twk.
    for (const Case& c : cases) {
        dialogs.clear();
        if (c.titled) {
            ASSERT_TRUE(project.LoadProject(file));
        }
        project.Chapters.first().ChapterName = QStringLiteral("Changed");
        project.Modified = c.modified;
        project.SectionModified = c.sectionModified;
        for (TMsgDlgBtn answer : c.answers)
            dialogs.answer(answer);
        form->NewMi->trigger();
        EXPECT_EQ(dialogs.messages(), c.questions);
        // Every question in this flow offers OK and Cancel.
        for (const auto& call : dialogs.calls())
            EXPECT_EQ(call.buttons, mbOKCancel);
        EXPECT_EQ(stored(file, QStringLiteral("A")).first().ChapterName,
                  c.sectionWritten ? QStringLiteral("Changed") : QStringLiteral("One"));
        EXPECT_EQ(form->NameLbl->text(), QStringLiteral("Untitled.twk"));
        // guide.twk is rewritten after each case, so the next case starts from the stored name
        // "One".
        saveProject(QStringLiteral("guide.twk"), {QStringLiteral("A")},
                    {{chapter(QStringLiteral("/c/one.rtf"), QStringLiteral("One"))}});
    }
    // OK on a changed untitled project leads to the Save As dialog.
    dialogs.clear();
    project.Modified = true;
    // The queued empty file name answers the Save As dialog that OK opens.
    dialogs.answer(mbOK).answerFile(QString());
    form->NewMi->trigger();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[0].text, untitledQuestion);
    EXPECT_EQ(dialogs.calls()[1].text, QStringLiteral("Save Tarnwick Project"));
}

TEST_F(ChapterFormTest, ClosingAsksWithNoAndOkAndShowsTheMainWindow)
{
    // Opening the chapter window hides the main window; closing it shows the main window again.
    main->show();
    main->ArrangeChaptersMi->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(main->isVisible());
    project.Modified = true;
    // No closes without saving: the changes stay in memory and Modified stays set.
    dialogs.answer(mbNo);
    form->CloseMi->trigger();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].buttons, mbOK | mbNo);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(project.Modified); // still in memory, still changed
}

TEST_F(ChapterFormTest, NewChapterAndDeleteKeepTheLabelsInPlace)
{
    struct Case
    {
        int rows;
        int deleted;
        QStringList files;
        int currentRow;
    };
    const QStringList three = {QStringLiteral("/c/1.rtf"), QStringLiteral("/c/2.rtf"),
                               QStringLiteral("/c/3.rtf")};
    // Deleting row 1 or 2 of three leaves row 1 current, deleting row 3 leaves row 2 current, and
    // deleting the only row leaves one empty row. Labels stay with their positions, so "First"
    // stays on the first row even when that row's chapter is deleted.
    for (const Case& c : {Case{3, 1, {three[1], three[2]}, 1}, Case{3, 2, {three[0], three[2]}, 1},
                          Case{3, 3, {three[0], three[1]}, 2}, Case{1, 1, {QString()}, 1}}) {
        project.Chapters.clear();
        for (int i = 0; i < c.rows; ++i)
            project.Chapters.append(chapter(three[i], QStringLiteral("T%1").arg(i + 1)));
        project.Chapters.first().MenuLabel = QStringLiteral("First");
        project.SectionModified = false;
        form->SetTree();
        form->PopupRow = c.deleted;
        dialogs.answer(mbOK);
        form->DeleteChapterMi->trigger();
        EXPECT_EQ(dialogs.calls().back().text,
                  QStringLiteral("Are you sure you want to delete this chapter ?"));
        EXPECT_EQ(gridFiles(), c.files) << c.rows << "/" << c.deleted;
        EXPECT_EQ(project.Chapters.first().MenuLabel, QStringLiteral("First"));
        EXPECT_TRUE(project.SectionModified);
        EXPECT_EQ(form->StringGrid1->CurrentRow(), c.currentRow);
        // The tree shows a node only for rows with a file, so a single empty row leaves the root
        // childless.
        EXPECT_EQ(form->TreeView1->topLevelItem(0)->childCount(), c.rows == 1 ? 0 : 2);
    }
    // Cancel changes nothing.
    dialogs.answer(mbCancel);
    form->PopupRow = 1;
    form->DeleteChapterMi->trigger();
    EXPECT_EQ(project.Chapters.size(), 1);

    // Two new chapters: two empty rows labelled " Menu", no node until a file is set.
    project.Chapters = {chapter(three[0], QStringLiteral("One"))};
    project.SectionModified = false;
    form->SetTree();
    // New rows are empty and labelled " Menu", and they add no tree node until a file is set.
    form->NewChapterMi->trigger();
    form->NewChapterMi->trigger();
    ASSERT_EQ(project.Chapters.size(), 3);
    EXPECT_EQ(project.Chapters[2], chapter(QString(), QString()));
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(form->TreeView1->topLevelItem(0)->childCount(), 1);
    // The Section menu hides the section compile only for a single empty row.
    form->SectionMiPopup();
    EXPECT_TRUE(form->CompileSectionMi->isVisible());
    project.Chapters = {chapter(QString(), QString())};
    form->SectionMiPopup();
    EXPECT_FALSE(form->CompileSectionMi->isVisible());
    EXPECT_FALSE(form->Bar1->isVisible());
    // Delete Selected without a current row says so.
    form->StringGrid1->setCurrentIndex(QModelIndex());
    dialogs.answer(mbOK);
    form->DeleteSelectedMi->trigger();
    EXPECT_EQ(dialogs.messages().back(), QStringLiteral("You have not selected a chapter to delete"));
}

TEST_F(ChapterFormTest, RecentProjectsMoveToTopDropMissingFilesAndComeBackOnALoad)
{
    const QString a = saveProject(QStringLiteral("a.twk"), {},
                                  {{chapter(QStringLiteral("/c/a.rtf"), QStringLiteral("A"))}});
    const QString b = saveProject(QStringLiteral("b.twk"), {},
                                  {{chapter(QStringLiteral("/c/b.rtf"), QStringLiteral("B"))}});
    EXPECT_FALSE(form->ReOpenMi->isEnabled());
    // Loading a, b, then a again gives [a, b]: the most recent comes first and a reload moves a
    // file up without repeating it.
    ASSERT_TRUE(project.LoadProject(a));
    ASSERT_TRUE(project.LoadProject(b));
    ASSERT_TRUE(project.LoadProject(a));
    EXPECT_EQ(form->ChapterFiles.Files(), QStringList({a, b}));
    EXPECT_TRUE(form->ReOpenMi->isEnabled());
    ASSERT_EQ(form->ReOpenMi->actions().size(), 2);
    EXPECT_EQ(form->ReOpenMi->actions()[0]->text(), TRecentFiles::Caption(1, a));

    // Chosen from the list: taken off, then back at the top once loaded.
    form->ReOpenMi->actions()[1]->trigger();
    EXPECT_EQ(project.FileName, b);
    EXPECT_EQ(form->ChapterFiles.Files(), QStringList({b, a}));

    // A file that has gone is reported and stays off the list.
    QFile::remove(a);
    dialogs.answer(mbOK);
    // Index 1 is now a, which was deleted. The report gives its path with native separators, and a
    // is dropped from the list.
    form->ReOpenMi->actions()[1]->trigger();
    EXPECT_EQ(dialogs.messages().back(),
              QDir::toNativeSeparators(a) + QStringLiteral("\r\ndoes not exist, possibly deleted or moved"));
    EXPECT_EQ(form->ChapterFiles.Files(), QStringList({b}));
    // Add refuses a file that does not exist.
    EXPECT_FALSE(form->ChapterFiles.Add(path("never.twk")));

    // The list lasts from one run to the next.
    close();
    // The list is written to the registry when the form closes, with the most recent file as
    // File1, and make() reads it back.
    EXPECT_EQ(registry
                  .ReadString(TRootKey::HKEY_CURRENT_USER,
                              QStringLiteral("\\Software\\TarnwickPro\\Projects\\FileHistory"),
                              QStringLiteral("File1"))
                  .value_or(QString()),
              b);
    make();
    EXPECT_EQ(form->ChapterFiles.Files(), QStringList({b}));
}

TEST_F(ChapterFormTest, AProjectBuiltInTheWindowSavesOpensAndSavesAsUnderANewName)
{
    const QStringList files = {path("ch/one.rtf"), path("ch/two.txt"), path("ch/three.rtf")};
    for (const QString& f : files)
        test::writeFile(f, "{\\rtf1 x}");
    form->show();
    // Each row after the first is added with New Chapter. PopupRow points Browse at that row, and
    // Browse fills its file cell from the queued file answer.
    for (int i = 0; i < files.size(); ++i) {
        if (i > 0) form->NewChapterMi->trigger();
        form->PopupRow = i + 1;
        dialogs.answerFile(files[i]);
        form->BrowseMi->trigger();
        EXPECT_EQ(dialogs.calls().back().dialog.Filter,
                  QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT"));
        typeInto(i + 1, 2, QStringLiteral("Title %1").arg(i + 1));
    }
    EXPECT_TRUE(project.SectionModified);
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled", "  Title 1", "  Title 2", "  Title 3"));

    const QString saved = path("books/Walks.twk");
    QDir().mkpath(path("books"));
    dialogs.answerFile(saved);
    // Saving an untitled project asks for a file name. The folder chosen then becomes the initial
    // folder of both the save and open dialogs.
    form->SaveMi->trigger();
    EXPECT_EQ(dialogs.calls().back().dialog.Title, QStringLiteral("Save Tarnwick Project"));
    EXPECT_EQ(form->NameLbl->text(), QStringLiteral("Walks.twk"));
    EXPECT_FALSE(project.SectionModified);
    EXPECT_EQ(form->SaveDlg.InitialDir, path("books"));
    EXPECT_EQ(stored(saved, AnonymousEntryName).size(), 3);

    form->NewMi->trigger();
    EXPECT_EQ(form->GridModel()->rowCount(), 1);
    dialogs.answerFile(saved);
    // After New has cleared the grid, opening the saved file brings back all three rows with their
    // typed titles.
    form->OpenMi->trigger();
    EXPECT_EQ(dialogs.calls().back().dialog.Title, QStringLiteral("Open Tarnwick Pro Project"));
    EXPECT_EQ(dialogs.calls().back().dialog.Filter,
              QStringLiteral("Tarnwick Pro Project (*.twk)|*.twk|Tarnwick Project (*.twc)|*.twc"));
    EXPECT_EQ(form->OpenDlg.InitialDir, path("books"));
    EXPECT_EQ(gridFiles(), files);
    EXPECT_EQ(form->GridModel()->Cell(2, 2), QStringLiteral("Title 3"));

    const QString copy = path("books/Copy.twk");
    typeInto(1, 2, QStringLiteral("Renamed"));
    dialogs.answerFile(copy);
    // Save As writes only the new file: the earlier file keeps "Title 1" and the copy goes to the
    // top of the recent list.
    form->SaveAsMi->trigger();
    EXPECT_EQ(project.FileName, copy);
    EXPECT_EQ(stored(copy, AnonymousEntryName).first().ChapterName, QStringLiteral("Renamed"));
    EXPECT_EQ(stored(saved, AnonymousEntryName).first().ChapterName, QStringLiteral("Title 1"));
    EXPECT_EQ(form->ChapterFiles.Files().first(), copy);

    // A section file written and read back.
    const QString section = path("books/part.twc");
    dialogs.answerFile(section);
    // The section save changes the save dialog's title and filter only while it runs; afterwards
    // they are back to the project values.
    form->SaveAsSectionMi->trigger();
    EXPECT_EQ(dialogs.calls().back().dialog.Title, QStringLiteral("Save Section of Chapters"));
    EXPECT_EQ(form->SaveDlg.Title, QStringLiteral("Save Tarnwick Pro Project"));
    EXPECT_EQ(form->SaveDlg.Filter, QStringLiteral("Tarnwick Pro Project (*.twk)|*.twk"));
    form->NewChapterMi->trigger();
    dialogs.answer(mbCancel).answerFile(section);
    // The new row marks the list as changed, so the question comes first. Cancel does not stop the
    // load: the section file's rows replace the grid, and the loaded list counts as changed.
    form->LoadSectionMi->trigger();
    EXPECT_EQ(dialogs.calls()[dialogs.calls().size() - 2].text, kSectionChanged);
    EXPECT_EQ(dialogs.calls().back().dialog.Title, QStringLiteral("Load Section of Chapters"));
    EXPECT_EQ(form->OpenDlg.Title, QStringLiteral("Open Tarnwick Pro Project"));
    EXPECT_EQ(gridFiles(), files);
    EXPECT_TRUE(project.SectionModified);
}

TEST_F(ChapterFormTest, TypedTextMarksTheListAndNamesThatCannotBeStoredAreRefused)
{
    form->show();
    // A file name with é is stored as typed and marks the list changed.
    typeInto(1, 1, QStringLiteral("/c/caf\u00e9.rtf"));
    EXPECT_EQ(project.Chapters.first().ChapterFile, QStringLiteral("/c/caf\u00e9.rtf"));
    EXPECT_TRUE(project.SectionModified);
    struct Case
    {
        QString typed;
        const char* named;
    };
    // Each of these names is refused with a message that names the offending code point, and the
    // chapter name stays empty.
    for (const Case& c :
         {Case{QStringLiteral("Price \u00a4 list"), "U+00A4"}, Case{QStringLiteral("Ad\u0101m"), "U+0101"},
          Case{QStringLiteral("[@@]x\u4e2d"), "U+4E2D"}}) {
        dialogs.answer(mbOK);
        typeInto(1, 2, c.typed);
        ASSERT_FALSE(dialogs.messages().isEmpty());
        EXPECT_THAT(dialogs.messages().back().toStdString(), HasSubstr(c.named));
        EXPECT_EQ(project.Chapters.first().ChapterName, QString());
    }
    // The chapter editor's prompt refuses them too, and asks again.
    main->Editor->setPlainText(QStringLiteral("x"));
    // The queue is answered in order: the chapter's file, a name that is refused, OK on the
    // refusal, the name asked for again, then a final OK.
    dialogs.answerFile(path("x.rtf"))
        .answerInput(QStringLiteral("A\u00a4B"))
        .answer(mbOK)
        .answerInput(QStringLiteral("Fine"))
        .answer(mbOK);
    main->AddToChaptersMi->trigger();
    EXPECT_EQ(project.Chapters.last().ChapterName, QStringLiteral("Fine"));
    EXPECT_TRUE(project.SectionModified);
}

TEST_F(ChapterFormTest, SwitchingSectionsAndCompilingAskAboutUnsavedChangesAndKeepThem)
{
    const QString file = saveProject(QStringLiteral("s.twk"), {QStringLiteral("A"), QStringLiteral("B")},
                                     {{chapter(QStringLiteral("/c/a1.rtf"), QStringLiteral("A1"))},
                                      {chapter(QStringLiteral("/c/b1.rtf"), QStringLiteral("B1"))}});
    // Loading reads every list without a question.
    ASSERT_TRUE(project.LoadProject(file));
    // Loading reads every section's list without asking anything.
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled", "  A", "    A1", "  B", "    B1"));
    form->show();

    // Cancel: nothing written, the other section shown.
    typeInto(1, 2, QStringLiteral("A1 changed"));
    dialogs.answer(mbCancel);
    // With Cancel the edit is dropped: nothing is written to A, the list is no longer marked
    // changed, and B's rows are shown.
    emit form->SectionBox->activated(1);
    EXPECT_EQ(dialogs.messages(), QStringList({kSectionChanged}));
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("B"));
    EXPECT_EQ(gridFiles(), QStringList({QStringLiteral("/c/b1.rtf")}));
    EXPECT_EQ(stored(file, QStringLiteral("A")).first().ChapterName, QStringLiteral("A1"));
    EXPECT_FALSE(project.SectionModified);
    // The tree lets go of the edit too: tree, grid and archive agree.
    EXPECT_THAT(treeLines(form->TreeView1), ElementsAre("Untitled", "  A", "    A1", "  B", "    B1"));
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("B"));

    // OK: the list is written first.
    typeInto(1, 2, QStringLiteral("B1 changed"));
    dialogs.answer(mbOK);
    emit form->SectionBox->activated(0);
    // With OK, B's edited list is written before section A's rows are shown.
    EXPECT_EQ(stored(file, QStringLiteral("B")).first().ChapterName, QStringLiteral("B1 changed"));
    EXPECT_EQ(gridFiles(), QStringList({QStringLiteral("/c/a1.rtf")}));

    // A rebuild of the tree keeps unsaved changes.
    typeInto(1, 2, QStringLiteral("Kept"));
    // A full rebuild of the tree keeps the unsaved edit in the project and its changed flag.
    form->SetTree();
    EXPECT_EQ(project.Chapters.first().ChapterName, QStringLiteral("Kept"));
    EXPECT_TRUE(project.SectionModified);

    // Create Book asks first; the changes the author keeps unsaved stay on screen.
    dialogs.answer(mbCancel).answer(mbOK);
    form->CreateBookMi->trigger();
    EXPECT_EQ(dialogs.messages().mid(dialogs.messages().size() - 2),
              QStringList({kSectionChanged, CompileMessages::NoSupportArchive}));
    EXPECT_EQ(project.Chapters.first().ChapterName, QStringLiteral("Kept"));
    EXPECT_EQ(form->GridModel()->Cell(0, 2), QStringLiteral("Kept"));
    // Compile This Section asks the same, and OK stores the list.
    dialogs.answer(mbOK).answer(mbOK);
    // OK on the section question stores A's list before the section compile starts; the second OK
    // answers whatever the compile shows next.
    form->CompileSectionMi->trigger();
    EXPECT_EQ(stored(file, QStringLiteral("A")).first().ChapterName, QStringLiteral("Kept"));
}

TEST_F(ChapterFormTest, HelpItemsOpenTheirTopicsAndEditThisChapterOpensTheEditor)
{
    for (QAction* item :
         {form->CreatingProjectHelpMi, form->AddingBaggageHelpMi, form->CreatingCompatibleHelpMi,
          form->CompilingProjectHelpMi, form->IncorporatingProjectHelpMi, form->ConvertingProjectHelpMi})
        item->trigger();
    // Topic numbers come out in the same order as the items were triggered.
    EXPECT_EQ(helpTopics, QList<int>({186, 189, 101, 199, 188, 200}));

    const QString chapterFile = path("ch/story.rtf");
    test::writeFile(chapterFile, "{\\rtf1 Once upon a time}");
    project.Chapters = {chapter(chapterFile, QStringLiteral("Story"))};
    form->SetTree();
    // The chapter window is shown first, so the check below shows that Edit This Chapter hides it
    // again and brings up the main window.
    main->ArrangeChaptersBtn->trigger();
    form->PopupRow = 1;
    form->EditChapterMi->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->FileName(), chapterFile);
    EXPECT_EQ(main->Editor->toPlainText(), QStringLiteral("Once upon a time"));
}

TEST_F(ChapterFormTest, ARunThatNeverShowsTheWindowKeepsTheStoredTreeWidth)
{
    form->show();
    // The tree's width is stored only by a run that shows the window.
    form->RxSplitter1->setSizes({230, 400});
    close();
    // This run never shows the window, so it must leave the stored 230 px as it is for the next
    // run.
    make(); // a run that stays in the chapter editor
    close();
    make();
    form->show();
    EXPECT_EQ(form->RxSplitter1->sizes().value(0), 230);
}

} // namespace
