// Find and replace as the author meets them: the default button, the end of the text,
// protected matches.
#include "editor/FindDialog.h"
#include "editor/FormatBar.h"
#include "tests/editor/ChapterEditorFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>

namespace {

// Compared word for word with what the scripted dialogs record, so any change to the dialog's
// wording must be made here too; this one is the question a downward search asks when it runs out
// of text.
const QString kEndQuestion =
    QStringLiteral("Search reached the end of the text. Continue from the beginning?");
// The question an upward search asks when it runs out of text before the caret.
const QString kStartQuestion =
    QStringLiteral("Search reached the beginning of the text. Continue from the end?");

// Chapter editor fixture plus one helper that protects a range of the text.
class FindReplaceTest : public test::ChapterEditorTest
{
protected:
    // Protects [start, end) through the format bar's Protected action. A checkable action toggles
    // when triggered, so the assertion fails if the range was already protected.
    void protect(int start, int end)
    {
        select(start, end);
        form->Format->ProtectedItem->trigger();
        ASSERT_TRUE(form->Format->ProtectedItem->isChecked());
    }
};

// However the dialog was last left (searched, cancelled, replaced), reopening it must make Find
// Next the only default button. Enter then searches: it does not close the dialog, replace
// anything or raise a message.
TEST_F(FindReplaceTest, EnterIsFindNextWhateverWasClickedBefore)
{
    showActive();
    // One way of leaving the dialog. `replace` picks the Replace dialog over the Find dialog,
    // `clicked` holds button object names, and `answers` holds replies for the message boxes those
    // clicks raise (Replace All reports a count, answered with OK).
    struct Case
    {
        const char* name;
        bool replace;
        std::vector<const char*> clicked; // in the dialog, before it is closed and shown again
        std::vector<TMsgDlgBtn> answers;
    };
    const Case cases[] = {
        {"find, nothing clicked", false, {}, {}},
        {"find: Find Next, then Cancel", false, {"FindNextBtn", "CancelBtn"}, {}},
        {"find: Cancel", false, {"CancelBtn"}, {}},
        {"replace: Find Next, then Cancel", true, {"FindNextBtn", "CancelBtn"}, {}},
        {"replace: Replace", true, {"ReplaceBtn"}, {}},
        {"replace: Replace All", true, {"ReplaceAllBtn"}, {mbOK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight identical words, so a search from any caret position finds a match, and a
        // replacement by the same word leaves the text as it was.
        setText(QStringLiteral("cat cat cat cat cat cat cat cat"));
        select(0, 0);
        QAction* open = c.replace ? form->EditReplaceItem : form->EditFindItem;
        TFindDialog* dialog = c.replace ? form->ReplaceDialog : form->FindDialog;
        open->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClicks(dialog->FindEdit, QStringLiteral("cat"));
        // The replacement is the search word itself, so Replace and Replace All change nothing
        // visible and the plain-text check at the end holds for every case.
        if (c.replace) dialog->ReplaceEdit->setText(QStringLiteral("cat"));
        // Replies are queued before the clicks that raise the boxes.
        for (TMsgDlgBtn answer : c.answers)
            dialogs.answer(answer);
        for (const char* name : c.clicked) {
            // Buttons are looked up by object name; the assertion stops the case if a name in the
            // table no longer exists.
            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // Clicked with the mouse, the button takes the focus as it does for the author.
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Cancel has already hidden the dialog; after the other clicks it is still open, and
        // Escape must close it.
        if (dialog->isVisible()) {
            QTest::keyClick(dialog->FindEdit, Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible()) << "Escape closes the dialog";
        }

        open->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Checks every push button in the dialog, so a Replace or Cancel button left as default is
        // caught by name.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            EXPECT_EQ(button->isDefault(), button == dialog->FindNextBtn)
                << button->objectName().toStdString();
        QTest::keyClicks(dialog->FindEdit, QStringLiteral("cat"));
        // Typing after reopening must replace the old search text, not add to it ("cat", not
        // "catcat").
        EXPECT_EQ(dialog->FindText(), QStringLiteral("cat")) << "what the author typed replaces the old text";
        // Where the next match should be, worked out by the document from the current cursor. With
        // the caret at 0 and nothing selected it is 0; after a Find Next has selected 0–3, the
        // search starts after that selection, giving 4.
        const int next =
            editor->document()->find(QStringLiteral("cat"), editor->textCursor()).selectionStart();
        // The number of dialog calls before Enter; Enter must add none.
        const std::size_t asked = dialogs.calls().size();
        QTest::keyClick(dialog->FindEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()) << "Enter searched instead of closing the dialog";
        EXPECT_EQ(dialogs.calls().size(), asked);
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("cat"));
        EXPECT_EQ(editor->textCursor().selectionStart(), next);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("cat cat cat cat cat cat cat cat"));
        // The dialog is hidden so the next case opens it afresh.
        dialog->hide();
    }
}

// In "cat dog cat" the words start at 0, 4 and 8. Running out of text asks whether to go on from
// the other end; a search that began at the very end it moves towards has nothing left to wrap
// into, so it only reports not found.
TEST_F(FindReplaceTest, AtTheEndOfTheTextTheSearchAsksBeforeGoingOnFromTheOtherEnd)
{
    const QString notFound = QStringLiteral("Text \"cow\" not found.");
    struct Case
    {
        const char* name;
        const char* what;
        bool down;
        int from;
        std::vector<TMsgDlgBtn> answers;
        QStringList messages;
        // When -1, the test expects no selection and the caret still at `from`, even after a wrap
        // that found nothing.
        int foundAt; // -1: the caret stays where it was
    };
    // Down from 8 finds no "dog" ahead, so it asks and Yes wraps to 4. Up from 2 finds none
    // behind, asks the start question, and wraps to 4. Down from 0 or up from 11 has already
    // covered the whole text, so it reports "cow" missing without asking.
    const Case cases[] = {
        {"end, go on from the beginning", "dog", true, 8, {mbYes}, {kEndQuestion}, 4},
        {"end, stop there", "dog", true, 8, {mbNo}, {kEndQuestion}, -1},
        {"beginning, go on from the end", "dog", false, 2, {mbYes}, {kStartQuestion}, 4},
        {"nowhere, after going on", "cow", true, 5, {mbYes, mbOK}, {kEndQuestion, notFound}, -1},
        {"nowhere, from the beginning: nothing to ask", "cow", true, 0, {mbOK}, {notFound}, -1},
        {"nowhere, up from the end: nothing to ask", "cow", false, 11, {mbOK}, {notFound}, -1},
    };
    // The dialog is opened once; every case sets its text and direction directly.
    TFindDialog& find = *form->FindDialog;
    form->EditFindItem->trigger();
    // F3 and the Find Next button must behave the same, so each case runs by both routes.
    for (bool byF3 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byF3 ? " (F3)" : " (Find Next)"));
            setText(QStringLiteral("cat dog cat"));
            find.SetFindText(QString::fromLatin1(c.what));
            (c.down ? find.DownRB : find.UpRB)->setChecked(true);
            select(c.from, c.from);
            // Cleared so that messages() holds only this case's dialogs.
            dialogs.clear();
            for (TMsgDlgBtn answer : c.answers)
                dialogs.answer(answer);
            if (byF3)
                form->EditFindNextItem->trigger();
            else
                find.FindNextBtn->click();
            EXPECT_EQ(dialogs.messages(), c.messages);
            // Only a wrap question has its type and buttons checked; a case whose first message is
            // the not-found notice asks nothing.
            if (!c.messages.isEmpty() && c.messages.first() != notFound) {
                EXPECT_EQ(dialogs.calls().front().type, TMsgDlgType::mtConfirmation);
                EXPECT_EQ(dialogs.calls().front().buttons, TMsgDlgButtons(mbYes | mbNo));
            }
            if (c.foundAt >= 0) {
                EXPECT_EQ(editor->textCursor().selectionStart(), c.foundAt);
                EXPECT_EQ(editor->textCursor().selectedText(), QString::fromLatin1(c.what));
            } else {
                EXPECT_FALSE(editor->textCursor().hasSelection());
                EXPECT_EQ(editor->textCursor().position(), c.from);
            }
        }
    }
}

// Replace All replaces every unprotected match in one step, reports the counts of replaced and
// protected matches, and warns when nothing matches.
TEST_F(FindReplaceTest, ReplaceAllSaysHowManyItReplacedAndLeavesProtectedTextAlone)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* what;
        // Character range given to protect(); equal values mean no protection.
        int protectFrom, protectTo; // equal: nothing protected
        const char* after;
        const char* message;
    };
    // In "cat cat cat" the matches start at 0, 4 and 8. Protecting 4–7 covers the middle one, so
    // two are replaced; 0–7 covers the first two, leaving one; 0–11 covers all three.
    const Case cases[] = {
        {"all", "cat cat cat", "cat", 0, 0, "dog dog dog", "Replaced 3 occurrences."},
        {"one", "cat cow cat", "cow", 0, 0, "cat dog cat", "Replaced 1 occurrence."},
        {"one protected", "cat cat cat", "cat", 4, 7, "dog cat dog",
         "Replaced 2 occurrences. 1 was left alone because it is protected."},
        {"two protected", "cat cat cat", "cat", 0, 7, "cat cat dog",
         "Replaced 1 occurrence. 2 were left alone because they are protected."},
        {"every one protected", "cat cat cat", "cat", 0, 11, "cat cat cat",
         "Nothing was replaced: all 3 occurrences are protected."},
        {"no match at all", "cat cat cat", "cow", 0, 0, "cat cat cat", "Text \"cow\" not found."},
    };
    TFindDialog& replace = *form->ReplaceDialog;
    form->EditReplaceItem->trigger();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QString::fromLatin1(c.text));
        if (c.protectTo > c.protectFrom) protect(c.protectFrom, c.protectTo);
        replace.SetFindText(QString::fromLatin1(c.what));
        replace.SetReplaceText(QStringLiteral("dog"));
        dialogs.clear();
        // Exactly one OK, for the single summary message each case expects.
        dialogs.answer(mbOK);
        replace.ReplaceAllBtn->click();
        EXPECT_EQ(editor->toPlainText(), QString::fromLatin1(c.after));
        const QString message = QString::fromLatin1(c.message);
        EXPECT_EQ(dialogs.messages(), QStringList{message});
        // A "Text ... not found" notice is a warning; every count report is information.
        EXPECT_EQ(dialogs.calls().back().type,
                  message.startsWith(u"Text") ? TMsgDlgType::mtWarning : TMsgDlgType::mtInformation);
        // Undo is tried only when something changed; one Undo must restore the whole original
        // text, so Replace All has to be a single undo step.
        if (editor->toPlainText() != QString::fromLatin1(c.text)) {
            // Every replacement goes back with one Undo.
            form->EditUndoItem->trigger();
            EXPECT_EQ(editor->toPlainText(), QString::fromLatin1(c.text));
        }
    }
}

// Replace with a protected match selected leaves it unchanged, emits ProtectedRefused once,
// explains why, and moves to the next match.
TEST_F(FindReplaceTest, ReplaceOnProtectedTextSaysWhyAndMovesOn)
{
    setText(QStringLiteral("cat cat"));
    // The first "cat" (0–3) is protected and selected before the Replace dialog opens, so the
    // first Replace acts on it.
    protect(0, 3);
    TFindDialog& replace = *form->ReplaceDialog;
    select(0, 3);
    form->EditReplaceItem->trigger();
    replace.ReplaceEdit->setText(QStringLiteral("dog"));
    int refused = 0;
    // Counts refusals from the editor; exactly one is expected for the single click.
    QObject::connect(editor, &TRichEdit::ProtectedRefused, editor, [&] { ++refused; });
    dialogs.clear();
    dialogs.answer(mbOK);
    replace.ReplaceBtn->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("cat cat"));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("This text is protected, so it was not replaced.")});
    // The next match is selected; Replace there works.
    EXPECT_EQ(editor->textCursor().selectionStart(), 4);
    dialogs.answer(mbYes); // the end of the text, go on: only the protected match is left
    replace.ReplaceBtn->click();
    // Only the second word changed; the protected first one stayed as it was through the
    // wrap-around search.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("cat dog"));
}

} // namespace

// The dialog never hides what it found: over the words, it moves off them.
TEST_F(FindReplaceTest, TheDialogMovesOffTheWordsItFinds)
{
    // The window must really be shown and active for the geometry checks below to mean anything.
    showActive();
    setText(QStringLiteral("first line\nsecond line with the target word\nthird line"));
    select(0, 0);
    form->EditFindItem->trigger();
    TFindDialog* dialog = form->FindDialog;
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Right over the second line.
    QTextCursor second(editor->document()->findBlockByNumber(1));
    // Global position of the second line's top-left corner; moving the dialog 10 pixels above it
    // puts the frame across that line.
    const QPoint over = editor->viewport()->mapToGlobal(editor->cursorRect(second).topLeft());
    dialog->move(over - QPoint(0, 10));
    dialog->SetFindText(QStringLiteral("target"));
    dialog->FindNextBtn->click();
    ASSERT_EQ(editor->textCursor().selectedText(), QStringLiteral("target"));
    // The found word's rectangle in global coordinates, the same space as frameGeometry(), so the
    // two can be compared.
    const QRect found(editor->viewport()->mapToGlobal(editor->cursorRect().topLeft()),
                      editor->cursorRect().size());
    EXPECT_FALSE(dialog->frameGeometry().intersects(found));
}
