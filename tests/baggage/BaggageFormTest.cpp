/*
 * Drives the baggage editor window through its widgets, then saves and reloads the project to
 * check what each interaction left in the stored baggage list. Every test starts with open(),
 * which saves the book first and clears Modified, so a later check can tell whether the form
 * itself changed anything. Answers for message boxes, prompts and file dialogs are queued on the
 * fixture's dialogs before the click that raises them. onModal handlers are registered before the
 * button that opens the modal window, because that click does not return until the window closes.
 */
#include "baggage/BaggageForm.h"
#include "baggage/ActionForm.h"
#include "baggage/DualListDialog.h"
#include "baggage/ExtractForm.h"
#include "organiser/SelectorForm.h"
#include "platform/Help.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/ModalSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Sets only storage type, action, action value and extract files, leaving the rest at
// TBaggageOptions defaults. It goes through FormatBaggageOptions, so expectations use the same
// text the form writes.
QString options(int type, int action, const QString& value = QString(), const QStringList& extract = {})
{
    TBaggageOptions o;
    o.StorageType = type;
    o.Action = action;
    o.ActionValue = value;
    o.ExtractFiles = extract;
    return FormatBaggageOptions(o);
}

class BaggageFormTest : public test::ProjectTest
{
protected:
    void SetUp() override
    {
        test::ProjectTest::SetUp();
        // The book lives in the test's own directory, so every save and reload in a test uses this
        // one file.
        file = path("Book.twk");
    }

    // The baggage list as a save and a fresh load give it back.
    QList<TBaggageEntry> reloaded()
    {
        project.SaveProject(file);
        // A separate project with the same password reads the file, so nothing held in memory by
        // project can leak into the result; a failed load fails the test and returns that
        // project's list unloaded.
        TBookProject other(test::kProjectPassword);
        EXPECT_TRUE(other.LoadProject(file));
        return other.Baggage;
    }
    TBaggageOptions reloadedOptions(int row) { return ParseBaggageOptions(reloaded().value(row).Options); }

    void open(const QList<TBaggageEntry>& baggage)
    {
        // Saving before Open lets the Cancel test compare the file on disk with the list it
        // started from.
        project.Baggage = baggage;
        project.SaveProject(file);
        project.Modified = false;
        form.Open(project);
    }
    void pickType(int type)
    {
        // The combo rows are assumed to follow the order of the st constants. setCurrentIndex does
        // not emit activated, so the signal is raised by hand to run the form's handler as a
        // user's choice would.
        form.StorageType->setCurrentIndex(type);
        emit form.StorageType->activated(type);
    }

    QString file;
    TSelectorForm selector;
    // selector is declared before form so it exists when form is given its address, and it is
    // destroyed after form.
    TBaggageForm form{&selector};
};

TEST_F(BaggageFormTest, EachEntryKeepsItsEditsThroughSelectionChangesAndMoves)
{
    open({{QStringLiteral("C:\\files\\a.exe"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("docs\\b.txt"),
           options(stDoNotStore, baPassToExternalProgram, QStringLiteral("notepad.exe"))},
          {QStringLiteral("Visit"),
           options(stCommandString, baNone, QStringLiteral("start http://example.org"))}});
    // Row 0 is edited and then left by a real mouse click, so the form must store the memo and
    // checkbox when the selection moves away.
    form.FileList->setCurrentRow(0);
    form.FileMemo->setPlainText(QStringLiteral("About A\nSecond line"));
    form.SaveToDisk->click();
    // A real click on the second row.
    QTest::mouseClick(form.FileList->viewport(), Qt::LeftButton, {},
                      form.FileList->visualItemRect(form.FileList->item(1)).center());
    EXPECT_EQ(form.CurrentEntry(), 1);
    EXPECT_TRUE(form.StorageType->isEnabled());
    EXPECT_EQ(form.StorageType->currentText(), QStringLiteral("Do not store"));
    EXPECT_EQ(form.Action->currentIndex(), int(baPassToExternalProgram));
    // The second entry has no description, so showing it must replace row 0's text rather than
    // keep it.
    EXPECT_TRUE(form.FileMemo->toPlainText().isEmpty());
    form.LinkChapter->click();
    // Each link is a section and a chapter joined by ¬, and each is ended by ;.
    form.SectChapt->setText(QStringLiteral("Intro\u00acWelcome;"));
    form.DisplayWithText->click();
    // Moving row 1 up makes it row 0 with the selection following it, and Up is then disabled at
    // the top.
    form.UpBtn->click();
    EXPECT_EQ(form.FileList->currentRow(), 0);
    EXPECT_FALSE(form.UpBtn->isEnabled());
    form.FileList->setCurrentRow(2);
    // The command-string entry stores action -1, which shows as no selection in a disabled combo.
    EXPECT_EQ(form.Action->currentIndex(), -1);
    EXPECT_FALSE(form.Action->isEnabled());
    form.OKBtn->click();
    EXPECT_TRUE(project.Modified);

    const QList<TBaggageEntry> back = reloaded();
    ASSERT_EQ(back.size(), 3);
    // After the move, b.txt comes first and keeps both its new link settings and its untouched
    // action.
    EXPECT_EQ(back[0].Name, QStringLiteral("docs\\b.txt"));
    const TBaggageOptions b = ParseBaggageOptions(back[0].Options);
    EXPECT_TRUE(b.LinkChapter);
    EXPECT_TRUE(b.DisplayWithText);
    EXPECT_EQ(b.ChapterLinks, QStringLiteral("Intro\u00acWelcome;"));
    EXPECT_EQ(b.Action, int(baPassToExternalProgram));
    EXPECT_EQ(b.ActionValue, QStringLiteral("notepad.exe"));
    const TBaggageOptions a = ParseBaggageOptions(back[1].Options);
    // Each memo line becomes one description line.
    EXPECT_EQ(a.Description, (QStringList{QStringLiteral("About A"), QStringLiteral("Second line")}));
    EXPECT_TRUE(a.SaveToDisk);
    EXPECT_EQ(ParseBaggageOptions(back[2].Options).ActionValue, QStringLiteral("start http://example.org"));
}

TEST_F(BaggageFormTest, AddingFilesAndPathsSelectsTheNewEntryAndLeavesTheOthersAlone)
{
    open({{QStringLiteral("docs\\b.txt"),
           options(stDoNotStore, baPassToExternalProgram, QStringLiteral("notepad.exe"))}});
    form.FileList->setCurrentRow(0);
    test::writeFile(path("one.exe"), "1");
    test::writeFile(path("two.dll"), "2");
    // One file dialog returns both files, so two entries are added by a single click.
    dialogs.answerFiles({path("one.exe"), path("two.dll")});
    form.AddBtn->click();
    EXPECT_EQ(dialogs.calls()[0].dialog.Title, QStringLiteral("Select Files To Add To Baggage"));
    // Rows 1 and 2 are new, and the last one added is selected.
    EXPECT_EQ(form.FileList->currentRow(), 2);
    EXPECT_EQ(form.StorageType->currentText(), QStringLiteral("Store within book"));
    EXPECT_EQ(form.Action->currentText(), QStringLiteral("Run file only"));
    // The next file dialog opens in the folder of the last file added.
    EXPECT_EQ(form.OpenDialog.InitialDir, QFileInfo(path("two.dll")).absolutePath());

    // The prompt (another mouse button): cancelled or empty adds nothing.
    dialogs.answerInput(std::nullopt).answerInput(QString()).answerInput(QStringLiteral("tools\\run.bat"));
    // Three right clicks use the three queued answers in turn: a cancelled prompt and an empty one
    // add nothing, and only the third adds an entry, so the count is 1 + 2 + 1 = 4.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(form.AddBtn, Qt::RightButton);
    EXPECT_EQ(dialogs.calls().back().text, QStringLiteral("Path for file or Button Text for Command String"));
    EXPECT_EQ(form.FileList->count(), 4);
    // A typed path is given the Do not store type.
    EXPECT_EQ(form.StorageType->currentText(), QStringLiteral("Do not store"));
    form.OKBtn->click();

    const QList<TBaggageEntry> back = reloaded();
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0].Options, options(stDoNotStore, baPassToExternalProgram, QStringLiteral("notepad.exe")));
    EXPECT_EQ(back[1].Name, QDir::toNativeSeparators(path("one.exe")));
    EXPECT_EQ(back[1].Options, DefaultFileOptions); // never current: as added
    // two.dll was shown, so the form wrote its options back: the default text parsed and formatted
    // again, without the default's trailing part.
    EXPECT_EQ(back[2].Options, QStringLiteral("0\u00a40\u00a40\u00a40\u00a4"));
    EXPECT_EQ(ParseBaggageOptions(back[3].Options).StorageType, int(stDoNotStore));
    EXPECT_EQ(back[3].Name, QStringLiteral("tools\\run.bat"));
}

TEST_F(BaggageFormTest, CancelAndTheCloseButtonPutBothListsBack)
{
    const QList<TBaggageEntry> original = {
        {QStringLiteral("C:\\a.exe"), options(stStoreInBook, baRunFile)},
        {QStringLiteral("b.txt"), options(stDoNotStore, baRunWithArguments, QStringLiteral("-x"))},
        {QStringLiteral("C:\\c.dll"), options(stHideInBook, baNone)}};
    // The same edits are undone once by Cancel and once by closing the window.
    for (const bool byCloseButton : {false, true}) {
        SCOPED_TRACE(byCloseButton ? "close button" : "Cancel");
        open(original);
        // The first answer names the entry added by the prompt; the second confirms the delete.
        dialogs.answerInput(QStringLiteral("new.txt")).answer(mbYes);
        QTest::mouseClick(form.AddBtn, Qt::RightButton);
        form.FileList->setCurrentRow(0);
        form.FileMemo->setPlainText(QStringLiteral("edited"));
        form.DownBtn->click();
        form.FileList->setCurrentRow(2);
        form.DeleteBtn->click();
        if (byCloseButton)
            form.close();
        else
            form.CancelBtn->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(project.Baggage, original);
        // Closing leaves no entry selected.
        EXPECT_EQ(form.CurrentEntry(), -1);
        EXPECT_FALSE(project.Modified);
        // The file on disk is unchanged as well, so neither way of closing saved the book.
        EXPECT_EQ(reloaded(), original);
    }
}

TEST_F(BaggageFormTest, HiddenTypesClearTheirControlsAndStoredTypesBringThemBack)
{
    TBaggageOptions linked;
    linked.SaveToDisk = true;
    linked.LinkChapter = true;
    linked.ChapterLinks = QStringLiteral("Intro\u00acWelcome;");
    linked.Action = baRunWithArguments;
    linked.Description = {QStringLiteral("A file")};
    open({{QStringLiteral("C:\\a.exe"), FormatBaggageOptions(linked)}});
    form.FileList->setCurrentRow(0);
    // Hiding the file in the book clears the save, link, links, description and action controls,
    // while the action value button stays usable.
    pickType(stHideInBook);
    EXPECT_FALSE(form.SaveToDisk->isChecked());
    EXPECT_FALSE(form.LinkChapter->isEnabled());
    EXPECT_TRUE(form.SectChapt->text().isEmpty());
    EXPECT_TRUE(form.FileMemo->toPlainText().isEmpty());
    EXPECT_EQ(form.Action->currentIndex(), -1);
    EXPECT_TRUE(form.ActionValueBtn->isEnabled());

    // Going back to a stored type re-enables those controls and restores Run file only.
    pickType(stStoreInBook);
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.SaveToDisk, form.LinkChapter, form.FileMemo, form.Action})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form.Action->currentText(), QStringLiteral("Run file only"));

    pickType(stHideInDll);
    form.OKBtn->click();
    // Type 3, save 0, link 0 and action -1: with link off, no links or display fields come between
    // link and action.
    EXPECT_TRUE(reloaded()[0].Options.startsWith(QStringLiteral("3\u00a40\u00a40\u00a4-1\u00a4")));
}

TEST_F(BaggageFormTest, APathWithADriveWarnsWhenItStopsBeingStoredAndDeletingTheLastEntryEmptiesTheControls)
{
    // One path has a drive and one starts at the root; neither lies beside the book.
    open({{QStringLiteral("C:\\a.exe"), options(stDoNotStore, baRunFile)},
          {QStringLiteral("/home/me/b.txt"), options(stStoreInBook, baRunFile)}});
    form.FileList->setCurrentRow(1);
    // Each warning waits for OK, so one answer is queued before each type change that raises it.
    dialogs.answer(mbOK);
    pickType(stDoNotStore); // a path from the root is no path beside the book either
    form.FileList->setCurrentRow(0);
    dialogs.answer(mbOK);
    pickType(stCommandString);
    // Both changes warned, once for the root path and once for the drive path.
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(
        QStringLiteral("The currently indicated file path is incorrect\r\n")));
    // The command-string type leaves the action combo disabled.
    EXPECT_FALSE(form.Action->isEnabled());

    // The first delete is refused, so the count stays at 2; the next two are confirmed.
    dialogs.answer(mbNo).answer(mbYes).answer(mbYes);
    form.DeleteBtn->click();
    EXPECT_EQ(form.FileList->count(), 2);
    form.DeleteBtn->click();
    form.DeleteBtn->click();
    EXPECT_EQ(dialogs.calls().back().text, QStringLiteral("Are you sure you want to delete this entry ?"));
    EXPECT_EQ(form.FileList->count(), 0);
    // With the list empty, every control that acts on an entry is disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{form.UpBtn, form.DownBtn, form.EditBtn, form.DeleteBtn,
                                                      form.StorageType, form.SaveToDisk, form.LinkChapter,
                                                      form.FetchChapterBtn, form.Action, form.ActionValueBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    form.OKBtn->click();
    EXPECT_TRUE(reloaded().isEmpty());
}

TEST_F(BaggageFormTest, TheActionDialogSetsItselfUpForEachMode)
{
    open({{QStringLiteral("/opt/prog/viewer"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("notepad.exe"), options(stDoNotStore, baRunFile)},
          {QStringLiteral("C:\\docs\\a.txt"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("C:\\prog\\other.exe"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("Go"), options(stCommandString, baNone, QStringLiteral("start ><"))}});
    // action is the combo row to set first, or -1 to leave it; chooser and extract tell whether
    // the action dialog shows its get and extract buttons; rows is what the dialog's chooser list
    // holds.
    struct Case
    {
        int row, action;
        const char* label;
        bool chooser, extract;
        int width;
        QStringList rows;
    };
    // The same mode appears twice, so a second opening must set itself up the same way. For the
    // baggage-program mode the list holds the two stored programs, and for the external mode it
    // holds the unstored entry and the command string.
    const Case cases[] = {
        {4, -1, "Command &String :", false, false, 406, {}},
        {2, 1, "&Arguments to pass to executing file :", false, true, 315, {}},
        {2, 1, "&Arguments to pass to executing file :", false, true, 315, {}},
        {2,
         2,
         "Pass file as an &argument to an executing baggage file :",
         true,
         true,
         290,
         {QStringLiteral("/opt/prog/viewer"), QStringLiteral("C:\\prog\\other.exe")}},
        {2,
         3,
         "Pass file as an &argument to an executing external file :",
         true,
         true,
         290,
         {QStringLiteral("notepad.exe"), QStringLiteral("Go")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        form.FileList->setCurrentRow(c.row);
        if (c.action >= 0) form.Action->setCurrentIndex(c.action);
        // The handler checks the dialog's setup and cancels it, so the entry's value stays
        // unchanged for the next case.
        test::onModal<TActionForm>([&c](TActionForm* f) {
            EXPECT_EQ(f->DescriptionLbl->text(), QLatin1String(c.label));
            EXPECT_EQ(f->GetBtn->isVisibleTo(f), c.chooser);
            EXPECT_EQ(f->ExtractBtn->isVisibleTo(f), c.extract);
            EXPECT_EQ(f->Edit->width(), c.width);
            QStringList rows;
            for (int i = 0; i < f->ExtractForm->FilesList->count(); ++i)
                rows << f->ExtractForm->FilesList->item(i)->text();
            EXPECT_EQ(rows, c.rows);
            f->CancelBtn->click();
        });
        form.ActionValueBtn->click();
    }

    // The command line: OK keeps the edited line, Cancel the old one.
    form.FileList->setCurrentRow(4);
    // OK must carry the edited line back into the entry; the Cancel that follows must leave it
    // alone.
    test::onModal<TActionForm>([](TActionForm* f) {
        EXPECT_EQ(f->Edit->text(), QStringLiteral("start ><"));
        f->Edit->setText(QStringLiteral("start http://example.org"));
        f->OKBtn->click();
    });
    form.ActionValueBtn->click();
    test::onModal<TActionForm>([](TActionForm* f) {
        f->Edit->setText(QStringLiteral("lost"));
        f->CancelBtn->click();
    });
    form.ActionValueBtn->click();
    EXPECT_EQ(form.ActionValue(), QStringLiteral("start http://example.org"));

    // The chooser opens on the row that equals the value, even with other entries between.
    form.FileList->setCurrentRow(2);
    form.Action->setCurrentIndex(baPassToBaggageProgram);
    // This chooser handler runs inside the action dialog below, when its get button is clicked.
    // The chooser starts on the current value; clearing the selection disables OK, and row 0 is
    // then picked.
    test::onModal<TExtractForm>([](TExtractForm* chooser) {
        EXPECT_EQ(chooser->Selected(), QStringLiteral("C:\\prog\\other.exe"));
        chooser->FilesList->clearSelection();
        EXPECT_FALSE(chooser->OKBtn->isEnabled());
        chooser->FilesList->setCurrentRow(0);
        chooser->OKBtn->click();
    });
    test::onModal<TActionForm>([](TActionForm* f) {
        f->Edit->setText(QStringLiteral("C:\\prog\\other.exe"));
        f->GetBtn->click();
        // The chooser's pick replaces the typed value in the edit line.
        EXPECT_EQ(f->Edit->text(), QStringLiteral("/opt/prog/viewer"));
        f->OKBtn->click();
    });
    form.ActionValueBtn->click();
    form.OKBtn->click();
    const QList<TBaggageEntry> back = reloaded();
    EXPECT_EQ(ParseBaggageOptions(back[4].Options).ActionValue, QStringLiteral("start http://example.org"));
    // Row 2 keeps the baggage-program action with the value picked in the chooser.
    const TBaggageOptions a = ParseBaggageOptions(back[2].Options);
    EXPECT_EQ(a.Action, int(baPassToBaggageProgram));
    EXPECT_EQ(a.ActionValue, QStringLiteral("/opt/prog/viewer"));
}

TEST_F(BaggageFormTest, TheExtractListOffersStoredAndHiddenEntriesOnly)
{
    open({{QStringLiteral("C:\\a.exe"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("C:\\hid.dll"), options(stHideInBook, baNone)},
          {QStringLiteral("rel\\x.txt"), options(stDoNotStore, baRunFile)},
          {QStringLiteral("Btn"), options(stCommandString, baNone)},
          {QStringLiteral("C:\\b.exe"),
           options(stStoreInBook, baRunFile, QString(), {QStringLiteral("C:\\a.exe")})}});
    // Row 4 already has a.exe to extract. Of the other entries, only the hidden one is offered;
    // the unstored file and the command string are not.
    form.FileList->setCurrentRow(4);
    // "Run file only" opens the two lists at once; Cancel keeps them.
    test::onModal<TDualListDialog>([](TDualListDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Files to extract at time of running"));
        EXPECT_EQ(d->Items1(), QStringList{QStringLiteral("C:\\hid.dll")});
        EXPECT_EQ(d->Items2(), QStringList{QStringLiteral("C:\\a.exe")});
        // Adding everything and then cancelling must leave the lists as they were, which the
        // second opening checks.
        d->IncAllBtn->click();
        d->CancelBtn->click();
    });
    form.ActionValueBtn->click();
    test::onModal<TDualListDialog>([](TDualListDialog* d) {
        EXPECT_EQ(d->Items1(), QStringList{QStringLiteral("C:\\hid.dll")});
        d->IncAllBtn->click();
        d->OKBtn->click();
    });
    form.ActionValueBtn->click();
    form.OKBtn->click();
    // The file already listed stays first, and the added one follows it.
    EXPECT_EQ(ParseBaggageOptions(reloaded()[4].Options).ExtractFiles,
              (QStringList{QStringLiteral("C:\\a.exe"), QStringLiteral("C:\\hid.dll")}));
}

TEST_F(BaggageFormTest, ANameTheExtractListCannotCarryIsRefusedWithAMessage)
{
    // The extract list keeps its names separated by ;, so a name holding ; cannot be added to it.
    open({{QStringLiteral("C:\\odd;name.dll"), options(stStoreInBook, baRunFile)},
          {QStringLiteral("C:\\b.exe"), options(stStoreInBook, baRunFile)}});
    form.FileList->setCurrentRow(1);
    // The refusal is shown in a message box, which waits for this OK.
    dialogs.answer(mbOK);
    test::onModal<TDualListDialog>([](TDualListDialog* d) {
        d->IncAllBtn->click();
        d->OKBtn->click();
    });
    form.ActionValueBtn->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("odd;name.dll")));
    form.OKBtn->click();
    // The refused name is not kept, so the list stays empty.
    EXPECT_TRUE(ParseBaggageOptions(reloaded()[1].Options).ExtractFiles.isEmpty());
}

TEST_F(BaggageFormTest, HelpOpensTheTopicOfTheControlOrOfTheWindow)
{
    // The topics asked for are recorded; no manual is shown.
    struct Quiet
    {
        // The help handler is swapped for one that does nothing, and the destructor puts the old
        // one back even when an assertion ends the test early.
        THelpHandler previous = SetHelpHandler([](int) {});
        ~Quiet() { SetHelpHandler(previous); }
    } quiet;
    open({{QStringLiteral("C:\\a.exe"), options(stStoreInBook, baRunFile)}});
    form.FileList->setCurrentRow(0);
    const std::pair<QWidget*, int> cases[] = {
        {form.StorageType, 112}, {form.FileMemo, 120}, {form.FileList, 107}, {form.DeleteBtn, 155}};
    // F1 on a focused control asks for that control's own topic; the Help button asks for the
    // window's topic.
    for (const auto& [control, topic] : cases) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_EQ(THelp::LastContext(), topic) << control->objectName().toStdString();
    }
    form.HelpBtn->click();
    EXPECT_EQ(THelp::LastContext(), 154);
    form.CancelBtn->click();
}

TEST_F(BaggageFormTest, FetchChapterAddsTheChosenKeysToTheLinks)
{
    test::writeFile(path("w.txt"), "Welcome\r\n");
    // The project is given the book's file, a section, a current section and a chapter whose file
    // exists, so the selector has a chapter to list.
    project.FileName = file;
    project.Sections = {TSectionEntry{QStringLiteral("Intro")}};
    project.CurrentSection = 0;
    project.Chapters = {test::row(path("w.txt"), QStringLiteral("Welcome"))};
    TBaggageOptions linked;
    linked.LinkChapter = true;
    linked.ChapterLinks = QStringLiteral("Intro\u00acWelcome;");
    open({{QStringLiteral("C:\\a.exe"), FormatBaggageOptions(linked)}});
    form.FileList->setCurrentRow(0);
    // Unchanged with OK, and with Cancel.
    test::onModal<TSelectorForm>([](TSelectorForm* s) {
        // The selector lists the current links as keys without their ending ;.
        EXPECT_EQ(s->Keys(), QStringList{QStringLiteral("Intro\u00acWelcome")});
        s->OKBtn->click();
    });
    form.FetchChapterBtn->click();
    // OK with the keys unchanged writes back the same text.
    EXPECT_EQ(form.SectChapt->text(), QStringLiteral("Intro\u00acWelcome;"));
    test::onModal<TSelectorForm>([](TSelectorForm* s) {
        s->ListBox1->clear();
        // Cancel keeps the text even though the list was emptied.
        s->CancelBtn->click();
    });
    form.FetchChapterBtn->click();
    EXPECT_EQ(form.SectChapt->text(), QStringLiteral("Intro\u00acWelcome;"));
    test::onModal<TSelectorForm>([](TSelectorForm* s) {
        s->ListBox1->clear();
        s->OKBtn->click();
    });
    form.FetchChapterBtn->click();
    // The chosen keys become the whole link text, so OK on an empty list empties it.
    EXPECT_TRUE(form.SectChapt->text().isEmpty());
}

} // namespace
