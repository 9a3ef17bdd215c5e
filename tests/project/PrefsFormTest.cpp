/*
 * Drives the preferences dialog through scripted modal sessions and checks the project it edits,
 * both in memory and after a save and fresh load. The fixture saves a project with known
 * preferences, clears its modified flag and keeps a snapshot, so each test can compare against the
 * starting state. Dialog handlers and canned answers are queued before Execute runs, and the order
 * of queued answers must match the order in which the form asks for them. One form instance serves
 * every Execute call in a test, so values carried from one opening to the next are checked too.
 */
#include "project/PrefsForm.h"
#include "project/AuthorForm.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/ModalSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

class PrefsFormTest : public test::ProjectTest
{
protected:
    void SetUp() override
    {
        test::ProjectTest::SetUp();
        project.Prefs.BookTitle = QStringLiteral("Travels");
        project.Prefs.AllowFind = true;
        // The mask leaves 0x00C0FFEE unchanged: a value within 24 bits, as ColourValue produces,
        // rather than the default paper colour.
        project.Prefs.PaperColour = 0x00C0FFEE & 0x00FFFFFF;
        // A CR LF line break and a non-ASCII character inside Windows-1252 make the round trip
        // check that both survive in the record.
        project.Prefs.AuthorText = QStringLiteral("First line\r\nSecond \u00e5 line");
        file = path("Book.twk");
        // Saving first puts the starting preferences on disk, so a cancelled dialog can be checked
        // against the file as well as memory.
        project.SaveProject(file);
        // Cleared so a test sees only the changes the dialog itself marks.
        project.Modified = false;
        original = project.Prefs;
    }

    // The preferences as a save and a fresh load give them back.
    TProjectPrefs reloaded()
    {
        // Saving and then loading into a separate project with the same password checks what
        // actually reaches the file; a failed load is reported but the default preferences are
        // still returned.
        project.SaveProject(file);
        TBookProject other(test::kProjectPassword);
        EXPECT_TRUE(other.LoadProject(file));
        return other.Prefs;
    }
    // The same save and load round trip as reloaded, for the icon bytes, which live outside the
    // preferences record.
    QByteArray reloadedIcon()
    {
        project.SaveProject(file);
        TBookProject other(test::kProjectPassword);
        EXPECT_TRUE(other.LoadProject(file));
        return other.IconBytes;
    }

    // Reused across Execute calls, so the controls keep whatever the previous session left in
    // them.
    TPrefsForm form;
    QString file;
    TProjectPrefs original;
};

TEST_F(PrefsFormTest, CancelPutsBackEveryValueIncludingTheAuthorText)
{
    // Runs when the About button opens the author form inside the preferences session below, so
    // the author text changes before Cancel.
    test::onModal<TAuthorForm>([](TAuthorForm* author) {
        author->SetText(QStringLiteral("Someone else"));
        author->OKBtn->click();
    });
    test::onModal<TPrefsForm>([this](TPrefsForm* f) {
        // keyClicks appends, so the title becomes "Travels Abroad".
        QTest::keyClicks(f->Title, QStringLiteral(" Abroad"));
        f->PrintCb->click();
        f->CopyCb->click();
        f->SaveCb->click();
        // Queued before the click so the colour dialog opened by the button returns red.
        dialogs.answerColour(QColor(255, 0, 0));
        f->PageColourBtn->click();
        f->ShowAbout->click();
        f->AboutBtn->click();
        // The author form's accepted text is already held by the preferences form, yet Cancel must
        // still undo it.
        EXPECT_EQ(f->AuthorForm->Text(), QStringLiteral("Someone else"));
        f->CancelBtn->click();
    });
    // Execute returns false on Cancel, and PrefsAccepted agrees.
    EXPECT_FALSE(form.Execute(project));
    EXPECT_FALSE(form.PrefsAccepted());
    EXPECT_EQ(project.Prefs, original);
    EXPECT_EQ(reloaded(), original);
    // The dialog shows the restored values when it opens again.
    EXPECT_EQ(form.Title->text(), QStringLiteral("Travels"));
    EXPECT_FALSE(form.PrintCb->isChecked());
    EXPECT_EQ(form.AuthorForm->Text(), original.AuthorText);
}

// Some controls mark the project changed on any click, even one whose value Cancel then puts back;
// others leave the flag alone.
TEST_F(PrefsFormTest, AClickOnAMarkedControlMarksTheProjectChangedEvenAfterCancel)
{
    struct Case
    {
        const char* what;
        std::function<void(TPrefsForm*)> act;
        bool modified;
    };
    const Case cases[] = {
        {"print box", [](TPrefsForm* f) { f->PrintCb->click(); }, true},
        {"find box", [](TPrefsForm* f) { f->FindCb->click(); }, true},
        {"URL box", [](TPrefsForm* f) { f->URLCb->click(); }, true},
        {"help group", [](TPrefsForm* f) { f->HelpLastRb->click(); }, true},
        {"title", [](TPrefsForm* f) { QTest::mouseClick(f->Title, Qt::LeftButton); }, true},
        {"book size", [](TPrefsForm* f) { QTest::mouseClick(f->BookSize, Qt::LeftButton); }, true},
        {"data file box", [](TPrefsForm* f) { f->DataFileCB->click(); }, false},
        {"custom icon box", [](TPrefsForm* f) { f->CustomIcon->click(); }, false},
        {"show about box", [](TPrefsForm* f) { f->ShowAbout->click(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so one case's flag cannot leak into the next.
        project.Modified = false;
        test::onModal<TPrefsForm>([&c](TPrefsForm* f) {
            c.act(f);
            f->CancelBtn->click();
        });
        form.Execute(project);
        EXPECT_EQ(project.Modified, c.modified);
        // Whatever the flag says, Cancel restores every value.
        EXPECT_EQ(project.Prefs, original);
    }
}

TEST_F(PrefsFormTest, OKKeepsTheValuesAndClosingTheWindowActsAsCancel)
{
    // Counts TitleAccepted emissions across all three sessions below.
    QSignalSpy titles(&form, &TPrefsForm::TitleAccepted);
    // Answers the file dialog opened by CompiledBookBtn.
    dialogs.answerFile(path("books/Letters.exe"));
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->CompiledBookBtn->click();
        // Cleared first because keyClicks appends to the existing title.
        f->Title->clear();
        QTest::keyClicks(f->Title, QStringLiteral("Letters"));
        f->HelpFirstRb->click();
        f->BookSize->setValue(12);
        f->CompileTXTCB->click();
        f->OKBtn->click();
    });
    EXPECT_TRUE(form.Execute(project));
    EXPECT_TRUE(project.Modified);
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0][0].toString(), QStringLiteral("Letters"));
    TProjectPrefs expected = original;
    expected.BookTitle = QStringLiteral("Letters");
    expected.HelpChapter = TProjectPrefs::HelpFirstChapter;
    expected.MaxBookSize = 12;
    expected.CompileAsText = true;
    expected.CompiledBookPath = path("books/Letters.exe");
    // The file dialog is the first recorded dialog call in this test.
    EXPECT_EQ(dialogs.calls()[0].dialog.Title, QStringLiteral("Path And Name Of Compiled Book"));
    EXPECT_EQ(dialogs.calls()[0].dialog.DefaultExt, QStringLiteral("exe"));
    EXPECT_EQ(reloaded(), expected);

    // The window's close button: the snapshot comes back.
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->URLCb->click();
        // Closing the window must behave like Cancel: Execute returns false and the saved values
        // stay as accepted above.
        f->close();
    });
    EXPECT_FALSE(form.Execute(project));
    EXPECT_EQ(reloaded(), expected);

    // OK with an empty title leaves the tree's root as it was.
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->Title->clear();
        f->OKBtn->click();
    });
    EXPECT_TRUE(form.Execute(project));
    // Still one emission: OK with an empty title emits no TitleAccepted.
    EXPECT_EQ(titles.size(), 1);
}

TEST_F(PrefsFormTest, OnlyAnIconFileOf766BytesIsTakenAndItStaysAfterCancel)
{
    // 766 bytes is the only size FetchIcon accepts; 2238 is refused with a message naming the file
    // and its size.
    const QByteArray icon(766, '\x11');
    test::writeFile(path("good.ico"), icon);
    test::writeFile(path("big.ico"), QByteArray(2238, '\x22'));
    // Answers are consumed in order: the first IconBtn click gets good.ico, the second big.ico,
    // and mbOK closes the refusal message.
    dialogs.answerFile(path("good.ico")).answerFile(path("big.ico")).answer(mbOK);
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        // The icon button is enabled only while the custom icon box is checked.
        EXPECT_FALSE(f->IconBtn->isEnabled());
        f->CustomIcon->click();
        EXPECT_TRUE(f->IconBtn->isEnabled());
        f->IconBtn->click();
        f->IconBtn->click();
        f->CancelBtn->click();
    });
    form.Execute(project);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral(
                  "The icon needs to be 32x32 and 16 colours only,\r\nwhich should amount to 766 "
                  "bytes.\r\nbig.ico is 2238 bytes.")});
    EXPECT_EQ(dialogs.calls()[0].dialog.Title, QStringLiteral("Choose An Icon For Your Project"));
    EXPECT_EQ(dialogs.calls()[0].dialog.Filter, QStringLiteral("Icon Files    (*.ico)|*.ico"));
    // Cancel puts the check box back, but the fetched icon bytes stay in the project and are
    // saved.
    EXPECT_FALSE(project.Prefs.UseCustomIcon);
    EXPECT_EQ(reloadedIcon(), icon);

    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->CustomIcon->click();
        // ClearBtn empties the icon bytes, and OK keeps the checked custom icon box.
        f->ClearBtn->click();
        f->OKBtn->click();
    });
    form.Execute(project);
    EXPECT_TRUE(reloadedIcon().isEmpty());
    EXPECT_TRUE(project.Prefs.UseCustomIcon);
}

TEST_F(PrefsFormTest, CharactersTheRecordCannotCarryAreRefusedWhereTheyAreTyped)
{
    // One answer for each of the three refusal messages: the title, the compiled book path and the
    // author text.
    dialogs.answer(mbOK).answer(mbOK).answer(mbOK);
    test::onModal<TAuthorForm>([](TAuthorForm* author) {
        author->SetText(QStringLiteral("Name \u0101"));
        // The author text holds a character outside Windows-1252, so OK shows a message and keeps
        // the form open.
        author->OKBtn->click(); // refused: it stays open
        EXPECT_TRUE(author->isVisible());
        author->CancelBtn->click();
    });
    test::onModal<TPrefsForm>([](TPrefsForm* f) {
        f->Title->clear();
        // The record's field separator is refused where typed, so "A¤B" leaves "AB" in the field.
        QTest::keyClicks(f->Title, QStringLiteral("A\u00a4B"));
        EXPECT_EQ(f->Title->text(), QStringLiteral("AB"));
        QTest::keyClicks(f->CompiledBook, QStringLiteral("C:\\x\u00a4.exe"));
        EXPECT_EQ(f->CompiledBook->text(), QStringLiteral("C:\\x.exe"));
        f->ShowAbout->click();
        f->AboutBtn->click();
        f->OKBtn->click();
    });
    form.Execute(project);
    ASSERT_EQ(dialogs.messages().size(), 3);
    // Messages follow the order of typing: title first, compiled path second, author text (opened
    // last by AboutBtn) third.
    EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("\u00a4"));
    EXPECT_THAT(dialogs.messages()[2].toStdString(), HasSubstr("\u0101"));
    const TProjectPrefs prefs = reloaded();
    EXPECT_EQ(prefs.BookTitle, QStringLiteral("AB"));
    EXPECT_EQ(prefs.CompiledBookPath, QStringLiteral("C:\\x.exe"));
    // The author form was cancelled after its refusal, so the original author text is saved
    // unchanged.
    EXPECT_EQ(prefs.AuthorText, original.AuthorText);
}

TEST_F(PrefsFormTest, TheAuthorTestButtonShowsTheTextOrSaysThereIsNone)
{
    dialogs.answer(mbOK).answer(mbOK);
    test::onModal<TAuthorForm>([](TAuthorForm* author) {
        // Each TestBtn click shows one message: first the current text, then, with the memo
        // cleared, the notice that there is nothing to show.
        author->TestBtn->click();
        author->Memo1->clear();
        author->TestBtn->click();
        author->CancelBtn->click();
    });
    // Run on its own, outside the preferences session, so only the author form's handler applies.
    form.AuthorForm->SetText(QStringLiteral("One\r\nTwo"));
    form.AuthorForm->exec();
    EXPECT_EQ(dialogs.messages(),
              (QStringList{QStringLiteral("One\r\nTwo"),
                           QStringLiteral("There is nothing to display as author information")}));
    // Cancel restores the text that was set before the form opened, even though the memo was
    // cleared.
    EXPECT_EQ(form.AuthorForm->Text(), QStringLiteral("One\r\nTwo"));
}

} // namespace
