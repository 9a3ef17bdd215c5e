/*
 * Tests of the main window's editing commands. Most tests run on the fixture's window: setText
 * puts plain text with no undo history in the editor, select sets the caret or selection, and then
 * an action is triggered or a dialog button clicked. Results are read back through formatAt, the
 * plain text and the enabled or checked state of actions. Modal dialogs never open. Their answers
 * are queued beforehand on the fixture's scripted dialogs (answer, answerFile, answerInput,
 * answerFont), or a form hook such as ParaDialogExec, PasteSpecialExec, ToolBarSetupExec or
 * UrlOpener runs in their place, so each answer must be set up before the trigger that asks for
 * it. The RulerMath, EditorLinks and EditorObjects tests call static functions and need no window.
 */
#include "editor/EmbeddedObject.h"
#include "editor/FindDialog.h"
#include "editor/MainForm.h"
#include "editor/MenuPictures.h"
#include "editor/ParaFormatDialog.h"
#include "editor/PasteSpecialDialog.h"
#include "editor/Ruler.h"
#include "editor/ToolBarSetup.h"
#include "platform/Errors.h"
#include "platform/Help.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QWidgetAction>

#include <gmock/gmock.h>

namespace {

// Gives the window tests a fixture name of their own; the project, registry, context, form and
// editor all come from ChapterEditorTest.
class EditorCommandsTest : public test::ChapterEditorTest
{
};

TEST_F(EditorCommandsTest, BoldAppliesToTheSelectionOrElseToTheWordAtTheCaret)
{
    struct Case
    {
        const char* name;
        int start, end;
        // One flag per character of the 13-character "one two three", saying whether that
        // character should be bold after the command.
        std::vector<bool> bold; // per character of "one two three"
    };
    const std::vector<bool> none(13, false);
    // Marks the half-open range [from, to) as bold: bolded(4, 7) sets characters 4, 5 and 6, the
    // word "two".
    auto bolded = [&](int from, int to) {
        std::vector<bool> b = none;
        for (int i = from; i < to; ++i)
            b[std::size_t(i)] = true;
        return b;
    };
    // A real selection is bolded exactly as given ("ne tw"). A bare caret at 5, inside "two",
    // widens to the whole word, 4 to 7.
    const Case cases[] = {
        {"selection", 1, 6, bolded(1, 6)},
        {"caret in a word", 5, 5, bolded(4, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QStringLiteral("one two three"));
        select(c.start, c.end);
        form->Format->BoldBtn->trigger();
        // formatAt(i) reads the format of character i, and bold is counted as any weight of
        // QFont::Bold or more.
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(formatAt(i).fontWeight() >= QFont::Bold, c.bold[std::size_t(i)]) << "at " << i;
        // The button must also show bold for the text just changed, not just apply it.
        EXPECT_TRUE(form->Format->BoldBtn->isChecked());
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("one two three"));
    }
}

TEST_F(EditorCommandsTest, TheRefreshFollowsTheCaretWithoutWritingBack)
{
    // Bold and italic are applied to "bold" (6 to 10) only, so the two carets below land in
    // differently formatted text.
    setText(QStringLiteral("plain bold"));
    select(6, 10);
    form->Format->BoldBtn->trigger();
    form->Format->ItalicBtn->trigger();
    // Clearing the flag and counting undo steps here means any formatting written back while the
    // buttons refresh would show up in the two checks at the end.
    editor->SetModified(false);
    const int undoSteps = editor->document()->availableUndoSteps();

    // A caret inside "plain" must uncheck both buttons, and a caret inside "bold" must check them,
    // purely from reading the format.
    select(2, 2);
    EXPECT_FALSE(form->Format->BoldBtn->isChecked());
    EXPECT_FALSE(form->Format->ItalicBtn->isChecked());
    select(8, 8);
    EXPECT_TRUE(form->Format->BoldBtn->isChecked());
    EXPECT_TRUE(form->Format->ItalicBtn->isChecked());
    // If setting the buttons' checked state re-ran their commands, the document would be modified
    // and the undo stack would grow.
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->document()->availableUndoSteps(), undoSteps);
}

TEST_F(EditorCommandsTest, ColourMenusSetTheColourAndCheckAutomatic)
{
    // Seventeen colour entries, with Black first and Automatic last; the tests below pick entries
    // by object name.
    ASSERT_EQ(form->Format->ColorMenu->actions().size(), 17);
    EXPECT_EQ(form->Format->ColorMenu->actions().first()->text(), QStringLiteral("Black"));
    EXPECT_EQ(form->Format->ColorMenu->actions().last()->text(), QStringLiteral("Automatic"));
    setText(QStringLiteral("red text"));
    select(0, 3);
    QAction* red = form->Format->ColorMenu->findChild<QAction*>(QStringLiteral("ColorMenuRed"));
    ASSERT_NE(red, nullptr);
    red->trigger();
    EXPECT_EQ(formatAt(1).foreground().color(), QColor(Qt::red));
    // Emitting aboutToShow by hand stands in for opening the menu, which is when the test expects
    // the check marks to be brought up to date from the caret.
    emit form->Format->ColorMenu->aboutToShow();
    EXPECT_TRUE(red->isChecked());

    // Automatic removes the foreground property altogether rather than setting black, so the text
    // falls back to the default colour.
    form->Format->ColorMenu->actions().last()->trigger();
    EXPECT_FALSE(formatAt(1).hasProperty(QTextFormat::ForegroundBrush));
    emit form->Format->ColorMenu->aboutToShow();
    EXPECT_TRUE(form->Format->ColorMenu->actions().last()->isChecked());
    EXPECT_FALSE(red->isChecked());

    QAction* yellow =
        form->Format->BackgroundMenu->findChild<QAction*>(QStringLiteral("BackgroundMenuYellow"));
    yellow->trigger();
    EXPECT_EQ(formatAt(1).background().color(), QColor(Qt::yellow));
}

TEST_F(EditorCommandsTest, UndoCaptionsNameWhatTheyTakeBack)
{
    // With an empty document there is nothing to undo, so both the menu item and the tool bar
    // button must be disabled.
    setText(QString());
    EXPECT_FALSE(form->EditUndoItem->isEnabled());
    EXPECT_FALSE(form->UndoBtn->isEnabled());

    QTest::keyClicks(editor, QStringLiteral("hello world"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo typing"));
    EXPECT_TRUE(form->EditUndoItem->isEnabled());

    // Backspace leaves "hello worl", and the caption switches from typing to delete.
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo delete"));

    // Cutting "hello" (0 to 5) leaves " worl", and the cut text is what the paste below appends.
    select(0, 5);
    form->EditCutItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worl"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo cut"));

    // End puts the caret after " worl", so the paste gives " worlhello".
    QTest::keyClick(editor, Qt::Key_End);
    form->EditPasteItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worlhello"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo paste"));

    // Undo takes back only the paste; the caption then names the cut beneath it, and Redo names
    // the paste.
    form->EditUndoItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worl"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo cut"));
    EXPECT_EQ(form->EditRedoItem->text(), QStringLiteral("&Redo paste"));
    EXPECT_TRUE(form->EditRedoItem->isEnabled());
    EXPECT_EQ(form->EditRedoItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
    form->EditRedoItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worlhello"));
    // After the one redo the redo stack is empty again.
    EXPECT_FALSE(form->EditRedoItem->isEnabled());
}

TEST_F(EditorCommandsTest, CopyAndCutFollowTheSelectionAndPasteTheClipboard)
{
    setText(QStringLiteral("abc"));
    // With only a caret, every copy and cut command is disabled: the menu item, the Btn and the
    // Itm form of each.
    select(1, 1);
    for (QAction* a :
         {form->EditCopyItem, form->CopyBtn, form->CopyItm, form->EditCutItem, form->CutBtn, form->CutItm})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    select(0, 2);
    for (QAction* a :
         {form->EditCopyItem, form->CopyBtn, form->CopyItm, form->EditCutItem, form->CutBtn, form->CutItm})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // Paste follows the clipboard's content as it changes, with no editor action in between.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_TRUE(form->EditPasteItem->isEnabled());
    EXPECT_TRUE(form->PasteItm->isEnabled());
    QApplication::clipboard()->clear();
    EXPECT_FALSE(form->EditPasteItem->isEnabled());
    EXPECT_FALSE(form->PasteBtn->isEnabled());
    EXPECT_FALSE(form->PasteItm->isEnabled());
}

TEST_F(EditorCommandsTest, CopiedRichTextKeepsItsProtection)
{
    setText(QStringLiteral("abc"));
    select(0, 3);
    // The command protects the selected "abc", and the copy that follows must carry RTF so that
    // the protection travels with the text.
    form->Format->ProtectedItem->trigger();
    form->EditCopyItem->trigger();
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));
    // Return at the end of "abc" starts a new, unprotected paragraph, so the paste at position 4
    // is not itself refused.
    select(3, 3);
    QTest::keyClick(editor, Qt::Key_Return);
    form->EditPasteItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc\nabc"));
    // Position 5 is the 'b' of the pasted copy in "abc\nabc", which must have kept its protection.
    EXPECT_TRUE(formatAt(5).boolProperty(RichText::Protected));
}

TEST_F(EditorCommandsTest, ProtectedTextRefusesTheAuthorsEditsUntilUnprotected)
{
    // Only "LOCKED" (0 to 6) is protected; " free" stays editable.
    setText(QStringLiteral("LOCKED free"));
    select(0, 6);
    form->Format->ProtectedItem->trigger();
    EXPECT_TRUE(form->Format->ProtectedItem->isChecked());

    struct Case
    {
        const char* name;
        int start, end;
        std::function<void()> edit;
    };
    // Every one of these edits reaches into 0 to 6: typing at 2, Backspace at 3 (removing 'C'),
    // Delete at 3 (removing 'K'), overtyping 1 to 8 across the boundary, cutting 0 to 3 and
    // pasting at 1.
    const Case refused[] = {
        {"typing inside", 2, 2, [&] { QTest::keyClicks(editor, QStringLiteral("ZZ")); }},
        {"backspace", 3, 3, [&] { QTest::keyClick(editor, Qt::Key_Backspace); }},
        {"delete", 3, 3, [&] { QTest::keyClick(editor, Qt::Key_Delete); }},
        {"typing over a selection", 1, 8, [&] { QTest::keyClicks(editor, QStringLiteral("x")); }},
        {"cut", 0, 3, [&] { form->EditCutItem->trigger(); }},
        {"paste", 1, 1,
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("K"));
             form->EditPasteItem->trigger();
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        select(c.start, c.end);
        c.edit();
        // A refused edit must leave the text exactly as it was, with no partial change.
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED free"));
    }

    // Beside protected text the author types freely, and the new text is not protected.
    select(11, 11);
    // The end of the text, away from the protected run, takes typing as usual.
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED free!"));
    // Caret 6 sits right after the protected run. Typing there is allowed, and the new "+" does
    // not take on the protection of the character before it.
    select(6, 6);
    QTest::keyClicks(editor, QStringLiteral("+"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED+ free!"));
    EXPECT_FALSE(formatAt(6).boolProperty(RichText::Protected));

    // With a bare caret at 2, the command turns protection off at the caret, and typing at 2
    // afterwards goes in.
    select(2, 2);
    form->Format->ProtectedItem->trigger();
    EXPECT_FALSE(form->Format->ProtectedItem->isChecked());
    select(2, 2);
    QTest::keyClicks(editor, QStringLiteral("ZZ"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOZZCKED+ free!"));
}

TEST_F(EditorCommandsTest, FindAndReplaceWithTheirOptions)
{
    // "Cat" is at 0, "cat" at 4, "catalogue" at 8 and "cat" at 18, for 21 characters in all.
    setText(QStringLiteral("Cat cat catalogue cat"));
    TFindDialog& find = *form->FindDialog;
    form->EditFindItem->trigger();
    EXPECT_TRUE(find.isVisible());
    // The find dialog is modeless, so the author can keep editing while it is open.
    EXPECT_FALSE(find.isModal());

    struct Case
    {
        const char* name;
        bool matchCase, wholeWord, down;
        int from;
        int foundAt; // -1: not found
    };
    // Traced: ignoring case from 0 finds "Cat" at 0; matching case skips it and finds 4; whole
    // words from 6 skip "catalogue" and find 18; without whole words from 6 it finds 8; searching
    // up from 8 finds 4; matching case from 19 finds nothing ahead, because the last "cat" starts
    // at 18.
    const Case cases[] = {
        {"any case", false, false, true, 0, 0},
        {"match case", true, false, true, 0, 4},
        {"whole words skip catalogue", false, true, true, 6, 18},
        {"part of a word", false, false, true, 6, 8},
        {"up", false, false, false, 8, 4},
        {"nothing further", true, false, true, 19, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find.SetFindText(QStringLiteral("cat"));
        find.MatchCaseCB->setChecked(c.matchCase);
        find.WholeWordCB->setChecked(c.wholeWord);
        (c.down ? find.DownRB : find.UpRB)->setChecked(true);
        select(c.from, c.from);
        // Declining the wrap-around question is queued before the click that asks it, so the
        // search stops instead of starting over from the top.
        if (c.foundAt < 0) dialogs.answer(mbNo);
        find.FindNextBtn->click();
        if (c.foundAt < 0) {
            EXPECT_EQ(dialogs.messages().last(),
                      QStringLiteral("Search reached the end of the text. Continue from the beginning?"));
            EXPECT_EQ(dialogs.calls().back().type, TMsgDlgType::mtConfirmation);
        } else {
            EXPECT_EQ(editor->textCursor().selectionStart(), c.foundAt);
            // A match is left selected, covering exactly the three characters found.
            EXPECT_EQ(editor->textCursor().selectedText(), editor->toPlainText().mid(c.foundAt, 3));
        }
    }

    // Find Next repeats the last search.
    find.MatchCaseCB->setChecked(false);
    find.WholeWordCB->setChecked(false);
    find.DownRB->setChecked(true);
    select(0, 0);
    // Find Next repeats the last search with the options now set: the first press from 0 finds
    // "Cat" at 0, and the second finds 4.
    form->EditFindNextItem->trigger();
    form->EditFindNextItem->trigger();
    EXPECT_EQ(editor->textCursor().selectionStart(), 4);

    TFindDialog& replace = *form->ReplaceDialog;
    select(4, 7);
    // Opening Replace hides Find, fills the search text from the selected "cat" and leaves the
    // replacement empty.
    form->EditReplaceItem->trigger();
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(replace.FindText(), QStringLiteral("cat"));
    EXPECT_EQ(replace.ReplaceText(), QString());
    replace.ReplaceEdit->setText(QStringLiteral("dog"));
    // Replace changes the selected match and goes on to the next one: with whole words off, that
    // is "catalogue" at 8.
    replace.ReplaceBtn->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Cat dog catalogue cat"));
    EXPECT_EQ(editor->textCursor().selectionStart(), 8);

    // With whole words on, Replace All ignores case and changes "Cat" at 0 and "cat" at 18 while
    // leaving "catalogue". mbOK answers the message box the command shows.
    replace.WholeWordCB->setChecked(true);
    dialogs.answer(mbOK);
    replace.ReplaceAllBtn->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("dog dog catalogue dog"));
    // A single undo takes back the whole Replace All, so the replacements form one undo step.
    form->EditUndoItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Cat dog catalogue cat"));

    replace.SetFindText(QStringLiteral("mouse"));
    dialogs.answer(mbOK);
    replace.ReplaceAllBtn->click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Text \"mouse\" not found."));
}

TEST_F(EditorCommandsTest, ObjectPropertiesOnlyForOneSelectedObject)
{
    setText(QStringLiteral("ab"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QTextCursor c(editor->document());
    c.setPosition(1);
    // The picture goes in at position 1, so the document reads 'a', an object character, then 'b'.
    RichText::insertPicture(c, RichText::pictureFromImage(image, QSizeF(8, 8)), QTextCharFormat());
    // The properties command is on only when the selection covers the object and nothing else: 1
    // to 2 is on, while 0 to 3 (object plus text) and 0 to 1 (text only) are off.
    select(1, 2);
    EXPECT_TRUE(form->EditObjPropsItem->isEnabled());
    select(0, 3);
    EXPECT_FALSE(form->EditObjPropsItem->isEnabled());
    select(0, 1);
    EXPECT_FALSE(form->EditObjPropsItem->isEnabled());
}

} // namespace

namespace {

TEST_F(EditorCommandsTest, TheParagraphDialogShowsAndWritesTheParagraph)
{
    setText(QStringLiteral("one\ntwo"));
    TParaAttributes start;
    // Fields lists which members of the attributes are set; members not listed are not meant to be
    // applied.
    start.Fields = TParaField::LeftIndent | TParaField::FirstIndent | TParaField::RightIndent |
                   TParaField::Alignment | TParaField::SpaceBefore | TParaField::LineSpacing;
    start.FirstIndent = 12;
    start.LeftIndent = 24;
    start.RightIndent = 6;
    start.Alignment = TParaAlignment::Center;
    start.SpaceBefore = 3;
    start.LineSpacingRule = TLineSpacingRule::AtLeast;
    start.LineSpacing = 14;
    select(1, 1);
    // The caret at 1 is in the first paragraph, "one", so only that paragraph gets these
    // attributes.
    editor->Buffer().SetParagraph(start);

    struct Case
    {
        const char* name;
        int lineSpacing;
        TLineSpacingRule rule;
        bool accept;
    };
    // A spacing of 0 in the dialog means single spacing, and any other value means at least that
    // much. Cancel must write nothing, even though the hook has already changed the dialog's
    // fields.
    const Case cases[] = {
        {"0 is single", 0, TLineSpacingRule::Single, true},
        {"12 is at least 12", 12, TLineSpacingRule::AtLeast, true},
        {"cancel writes nothing", 30, TLineSpacingRule::AtLeast, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from whatever the previous one left, so the dialog's values are checked
        // against the paragraph as it is now.
        const TParaAttributes before = editor->Buffer().Paragraph();
        // This hook runs in place of the modal dialog. It checks that the dialog was filled from
        // the paragraph, edits some fields and returns the result the author would have chosen.
        form->ParaDialogExec = [&](TParaFormatDlg& d) {
            EXPECT_EQ(d.FirstIndent->value(), int(before.FirstIndent));
            EXPECT_EQ(d.LeftIndent->value(), int(before.LeftIndent));
            EXPECT_EQ(d.RightIndent->value(), int(before.RightIndent));
            EXPECT_EQ(d.AlignCenter->isChecked(), before.Alignment == TParaAlignment::Center);
            d.LeftIndent->setValue(36);
            d.FirstIndent->setValue(0);
            d.AlignRight->setChecked(true);
            d.SpaceAfter->setValue(8);
            d.LineSpacing->setValue(c.lineSpacing);
            return c.accept ? QDialog::Accepted : QDialog::Rejected;
        };
        select(1, 1);
        form->Format->FormatParagraphItem->trigger();
        const TParaAttributes after = editor->Buffer().Paragraph();
        if (!c.accept) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.LeftIndent, 36);
        EXPECT_EQ(after.FirstIndent, 0);
        // Fields the hook left alone (right indent 6, space before 3) keep the values the dialog
        // was filled with.
        EXPECT_EQ(after.RightIndent, 6);
        EXPECT_EQ(after.Alignment, TParaAlignment::Right);
        EXPECT_EQ(after.SpaceBefore, 3);
        EXPECT_EQ(after.SpaceAfter, 8);
        EXPECT_EQ(after.LineSpacingRule, c.rule);
        if (c.rule == TLineSpacingRule::AtLeast) {
            EXPECT_EQ(after.LineSpacing, c.lineSpacing);
        }
        // The alignment buttons on the format bar follow the paragraph that was just changed.
        EXPECT_TRUE(form->Format->RightBtn->isChecked());
    }
    // The second paragraph was not touched.
    select(5, 5);
    // Position 5 is inside "two", the second paragraph, which still has the default indent.
    EXPECT_EQ(editor->Buffer().Paragraph().LeftIndent, 0);
}

} // namespace

namespace {

TEST(RulerMathTest, ConversionsAndClamps)
{
    // The conversions scale by 4/3 and round: 10 × 4/3 = 13.33, giving 13 pixels, and 13 × 3/4 =
    // 9.75, giving 10 points.
    EXPECT_EQ(RulerMath::PointsToPixels(36), 48);
    EXPECT_EQ(RulerMath::PointsToPixels(10), 13);
    EXPECT_EQ(RulerMath::PixelsToPoints(48), 36);
    EXPECT_EQ(RulerMath::PixelsToPoints(13), 10);
    struct Drag
    {
        int mouse, offset, width, left;
    };
    // Traced: the marker goes to mouse minus offset, so 100 − 5 gives 95, 2 − 5 is held at 0, and
    // 500 − 5 is held at 390 when the width is 400.
    for (const Drag& d : {Drag{100, 5, 400, 95}, Drag{2, 5, 400, 0}, Drag{500, 5, 400, 390}})
        EXPECT_EQ(RulerMath::DragLeft(d.mouse, d.offset, d.width), d.left) << d.mouse;
    // The right indent is measured from the right edge: 400 − 352 = 48 pixels, which is 36 points.
    // A position past the edge gives 0.
    EXPECT_EQ(RulerMath::RightIndentAt(352, 400), 36);
    EXPECT_EQ(RulerMath::RightIndentAt(420, 400), 0); // past the edge
    EXPECT_EQ(RulerMath::FirstIndentAt(0, 10), 0);
    // The shown values fit (x − 10) pixels turned into points, less 36: 106 gives 96 pixels, which
    // is 72 points, so 36. Any x at or left of 10 gives −36.
    EXPECT_EQ(RulerMath::LeftIndentAt(10, 10, 36), -36); // never left of the margin
    EXPECT_EQ(RulerMath::LeftIndentAt(0, 10, 36), -36);
    EXPECT_EQ(RulerMath::LeftIndentAt(106, 10, 36), 36);
}

TEST_F(EditorCommandsTest, DraggingTheRulerSetsTheIndents)
{
    form->resize(700, 500);
    form->show();
    QApplication::processEvents();
    setText(QStringLiteral("a paragraph"));
    select(1, 1);
    // Called directly so that the ruler's markers are placed from the paragraph at the caret
    // before their positions are read.
    form->SelectionChange();
    const int left = form->RulerRectLeft();
    // With no indents, the first-line marker sits on the ruler's left edge and the right marker on
    // its right edge.
    EXPECT_EQ(form->Format->Ruler->MarkerCentre(TRuler::FirstInd), left);
    EXPECT_EQ(form->Format->Ruler->MarkerCentre(TRuler::RightInd), form->RulerRectRight());

    // The first-line marker 36 points right: the left marker stays where it was.
    form->Format->Ruler->MarkerDown(TRuler::FirstInd, left);
    // The guide line is visible only while a marker is held down.
    EXPECT_TRUE(form->Format->GuideLine->isVisible());
    // 48 pixels is 36 points.
    form->Format->Ruler->MarkerMove(left + 48);
    form->Format->Ruler->MarkerUp();
    EXPECT_FALSE(form->Format->GuideLine->isVisible());
    TParaAttributes p = editor->Buffer().Paragraph();
    EXPECT_EQ(p.FirstIndent, 36);
    // The left indent is kept relative to the first-line indent: 36 + (−36) = 0 keeps the left
    // marker where it was.
    EXPECT_EQ(p.LeftIndent, -36);
    EXPECT_EQ(form->Format->Ruler->MarkerCentre(TRuler::LeftInd), left);

    // The right marker 24 pixels in: 18 points.
    form->Format->Ruler->MarkerDown(TRuler::RightInd, form->RulerRectRight());
    // 24 pixels × 3/4 = 18 points.
    form->Format->Ruler->MarkerMove(form->RulerRectRight() - 24);
    form->Format->Ruler->MarkerUp();
    EXPECT_EQ(editor->Buffer().Paragraph().RightIndent, 18);
    form->hide();
}

TEST_F(EditorCommandsTest, AnInsertedPictureSurvivesSavingAndLoading)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = path("red.png");
    ASSERT_TRUE(image.save(picture));
    setText(QStringLiteral("ab"));
    select(1, 1);
    // The file dialog's answer is queued first, so the insert command receives the PNG path
    // without opening a dialog.
    dialogs.answerFile(picture);
    form->InsertImageItem->trigger();
    // After the insert, the test expects a picture on the application clipboard.
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    const QString file = path("pic.rtf");
    // A save and reload through RTF must bring the picture back as a selectable object at position
    // 1.
    editor->SaveToFile(file);
    editor->LoadFromFile(file);
    select(1, 2);
    ASSERT_TRUE(editor->SelectedObject().has_value());
    EXPECT_TRUE(form->EditObjPropsItem->isEnabled());

    // The percentage entered in Object Properties scales the object: 16 pixels at 200 percent
    // gives 32.
    dialogs.answerInput(QStringLiteral("200"));
    form->EditObjPropsItem->trigger();
    select(1, 2);
    EXPECT_EQ(int(editor->SelectedObject()->width()), 32);

    test::writeFile(path("bad.png"), "not a picture");
    dialogs.answerFile(path("bad.png"));
    const QString before = editor->toPlainText();
    // InsertBitmap is called directly so that the TFileError for a file that is not a picture
    // reaches the test. The document must stay unchanged.
    EXPECT_THROW(form->InsertBitmap(), TFileError);
    EXPECT_EQ(editor->toPlainText(), before);
}

} // namespace

TEST_F(EditorCommandsTest, TheFontDialogOpensOnTheTargetTextsFontAndColour)
{
    struct Case
    {
        const char* name;
        int start, end;
    };
    const Case cases[] = {{"selection", 4, 7}, {"caret in the word", 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QStringLiteral("one two three"));
        // The same styling is applied to "two" (4 to 7) in each case; only the target passed to
        // the dialog differs.
        select(4, 7);
        TTextAttributes styled;
        styled.Fields = TTextField::Name | TTextField::Size | TTextField::Bold | TTextField::Italic |
                        TTextField::Underline | TTextField::Color;
        styled.Name = QStringLiteral("DejaVu Serif");
        styled.Size = 14;
        styled.Bold = true;
        styled.Italic = true;
        styled.Underline = true;
        styled.Color = QColor(Qt::red);
        form->SetCurrentText(styled);
        select(c.start, c.end);
        // Clearing the record makes calls()[0] the font dialog and nothing earlier.
        dialogs.clear();
        dialogs.answerFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        form->Format->FormatFontItem->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1u);
        QFont shown;
        // The scripted dialog records the font it was opened with as a font string in value and
        // the colour in details. Together they show the dialog started from the target text's
        // attributes.
        shown.fromString(dialogs.calls()[0].value);
        EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(shown.pointSize(), 14);
        EXPECT_TRUE(shown.bold());
        EXPECT_TRUE(shown.italic());
        EXPECT_TRUE(shown.underline());
        EXPECT_EQ(dialogs.calls()[0].details, QStringLiteral("#ff0000"));
        // The chosen font replaces the word's; its colour stays.
        const QTextCharFormat after = formatAt(5);
        // The chosen 20-point non-bold font replaces the size and the weight, but this answer
        // carries no colour, so the red stays. Character 1, in "one", is untouched.
        EXPECT_EQ(after.fontPointSize(), 20);
        EXPECT_FALSE(after.fontWeight() >= QFont::Bold);
        EXPECT_EQ(after.foreground().color(), QColor(Qt::red));
        EXPECT_EQ(formatAt(1).fontPointSize() == 20, false);
    }
    // A colour chosen in the dialog colours the text; the automatic colour takes it away.
    select(4, 7);
    // answerTextFont also returns a colour, which the command applies to the text.
    dialogs.answerTextFont(TDialogs::TFontChoice{QFont(QStringLiteral("DejaVu Sans"), 12), QColor(Qt::blue)});
    form->Format->FormatFontItem->trigger();
    EXPECT_EQ(formatAt(5).foreground().color(), QColor(Qt::blue));
    select(4, 7);
    // An invalid QColor in the answer means the automatic colour, so the text's colour attribute
    // is removed rather than set.
    dialogs.answerTextFont(TDialogs::TFontChoice{QFont(QStringLiteral("DejaVu Sans"), 12), QColor()});
    form->Format->FormatFontItem->trigger();
    EXPECT_FALSE(form->CurrentText().Color.has_value());
}

TEST_F(EditorCommandsTest, HelpCommandsAskTheManualForTheirTopics)
{
    std::vector<int> asked;
    // The handler captures asked by reference. It is swapped back at 872, before any expectation,
    // so nothing keeps calling into this test's local vector once the test ends.
    const THelpHandler previous = SetHelpHandler([&](int topic) { asked.push_back(topic); });
    // The window is made active and the editor given focus so that F1 reaches the editor's help
    // key.
    form->show();
    QApplication::setActiveWindow(form.get());
    form->HelpMi->trigger();
    form->HelpBtn->trigger();
    form->HelponHelpMi->trigger();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F1);
    SetHelpHandler(previous);
    // Both Help and the help button ask for the contents topic, Help on Help asks for its own
    // topic, and F1 in the editor asks for the contents.
    EXPECT_EQ(asked, (std::vector<int>{TMainForm::HelpContentsContext, TMainForm::HelpContentsContext,
                                       TMainForm::HelpOnHelpContext, TMainForm::HelpContentsContext}));
    EXPECT_NE(TMainForm::HelpContentsContext, TMainForm::HelpOnHelpContext);
    EXPECT_EQ(form->HelpMi->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(form->HelpAboutItem->statusTip(), QStringLiteral("Show program information"));
}

TEST(EditorLinks, AddressesInTheTextAndWhatOpens)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> links;
    };
    const Case cases[] = {
        {"see http://example.com/a?b=1, then", {"http://example.com/a?b=1"}},
        {"(www.example.org) and mailto:me@example.net.", {"www.example.org", "mailto:me@example.net"}},
        {"https://en.example.org/wiki/Tree_(graph) end", {"https://en.example.org/wiki/Tree_(graph)"}},
        {"ftp://files.example.com/x.zip;news://news.example.com/g",
         {"ftp://files.example.com/x.zip;news://news.example.com/g"}},
        {"plain http:// and www. and file:///bin/sh and javascript:alert(1)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        QStringList found;
        // FindLinks gives start and length spans into the text, and the test cuts the found
        // strings out of the text with them.
        for (const TRichEdit::TLinkSpan& span : TRichEdit::FindLinks(text))
            found << text.mid(span.Start, span.Length);
        QStringList expected;
        for (const char* link : c.links)
            expected << QString::fromUtf8(link);
        EXPECT_EQ(found, expected);
    }
    const struct
    {
        const char* text;
        const char* url; // empty: not opened
    } targets[] = {
        {"www.example.org", "http://www.example.org"},
        {"HTTPS://example.com/x", "https://example.com/x"},
        {"mailto:me@example.net", "mailto:me@example.net"},
        {"file:///usr/bin/xterm", ""},
        {"http://", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(TMainForm::LinkTarget(QString::fromUtf8(t.text)).toString(), QString::fromUtf8(t.url));
    }
}

TEST_F(EditorCommandsTest, ALeftClickOnALinkOpensItAndNothingElseDoes)
{
    std::vector<QUrl> opened;
    // The hook records the URLs instead of opening them.
    form->UrlOpener = [&](const QUrl& url) { opened.push_back(url); };
    form->resize(700, 400);
    form->show();
    setText(QStringLiteral("Visit www.example.org today or file:///bin/sh now"));
    QTextCursor at(editor->document());
    // pointAt clicks 3 pixels right of the caret position, so the click lands on the character
    // after it rather than on the boundary between characters.
    auto pointAt = [&](int position) {
        at.setPosition(position);
        const QRect r = editor->cursorRect(at);
        return QPoint(r.center().x() + 3, r.center().y());
    };
    QWidget* viewport = editor->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(10));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pointAt(12));
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, pointAt(10));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(2));  // "Visit"
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(35)); // the local file
    // The right click may have opened the editor's popup menu, which is hidden here so that it
    // does not stay up.
    form->EditPopupMenu->hide();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("http://www.example.org")),
                                         QUrl(QStringLiteral("http://www.example.org"))}));
    // The link is shown, not written into the document.
    EXPECT_FALSE(formatAt(10).hasProperty(QTextFormat::TextUnderlineStyle));
    // Links are only shown, not written into the document, so the text gets no underline and is
    // not marked modified.
    EXPECT_FALSE(editor->Modified());
}

TEST_F(EditorCommandsTest, AnEmbeddedFileSurvivesSavingAndLoadingAndOtherReadersStillReadTheChapter)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("pandoc"));
    QByteArray bytes;
    // 3000 bytes that are not a picture, so the PDF name gets the generic object display rather
    // than an image.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7);
    test::writeFile(path("Report 2026.pdf"), bytes);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path("blue.png")));
    struct Case
    {
        const char* file;
        QSize shown; // at 100 percent
    };
    // A file that is not a picture is shown at 96 by 72 pixels at 100 percent, and a picture at
    // its own 40 by 20.
    const Case cases[] = {{"Report 2026.pdf", QSize(96, 72)}, {"blue.png", QSize(40, 20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        setText(QStringLiteral("before after"));
        select(7, 7);
        dialogs.answerFile(file);
        form->InsertObjectItem->trigger();
        // The object takes one character, U+FFFC, at position 7.
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("before \uFFFCafter"));
        const QString rtf = path("object.rtf");
        editor->SaveToFile(rtf);
        editor->LoadFromFile(rtf);
        select(7, 8);
        ASSERT_TRUE(editor->SelectedObject().has_value());
        EXPECT_TRUE(form->EditObjPropsItem->isEnabled());
        QTextImageFormat object = *editor->SelectedObject();
        EXPECT_EQ(QSize(int(object.width()), int(object.height())), c.shown);
        // describe reads the object's RTF group stored on the format. A file comes back as a
        // Package whose label is the file name and whose data is the file's bytes.
        const EmbeddedObject::TInfo info =
            EmbeddedObject::describe(object.property(RichText::ObjectGroup).toByteArray());
        EXPECT_EQ(info.ClassName, QStringLiteral("Package"));
        ASSERT_TRUE(info.Package.has_value());
        EXPECT_EQ(info.Package->Label, QString::fromUtf8(c.file));
        EXPECT_EQ(info.Package->Data, test::readFile(file));

        // Object Properties names the file and scales the object, which stays scaled.
        dialogs.clear();
        // 50 percent halves the size, and a second save and reload must keep the halved size.
        dialogs.answerInput(QStringLiteral("50"));
        form->EditObjPropsItem->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_THAT(dialogs.calls()[0].details.toStdString(),
                    ::testing::HasSubstr(("Embedded object (the file " + std::string(c.file)).c_str()));
        editor->SaveToFile(rtf);
        editor->LoadFromFile(rtf);
        select(7, 8);
        object = *editor->SelectedObject();
        EXPECT_EQ(QSize(int(object.width()), int(object.height())), c.shown / 2);

        // Another reader takes the text around the object.
        QProcess pandoc;
        // pandoc reads the saved RTF as plain text. The words on both sides of the object must
        // come through, so other readers can get past the object group.
        pandoc.start(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"),
                                                QStringLiteral("-t"), QStringLiteral("plain"), rtf});
        ASSERT_TRUE(pandoc.waitForFinished(60000));
        EXPECT_EQ(pandoc.exitCode(), 0) << pandoc.readAllStandardError().toStdString();
        const QString plain = QString::fromUtf8(pandoc.readAllStandardOutput());
        EXPECT_TRUE(plain.contains(QStringLiteral("before")) && plain.contains(QStringLiteral("after")))
            << plain.toStdString();
    }
}

TEST(EditorObjects, PackagesReadBackAndForeignObjectsRescale)
{
    // A non-ASCII label and path, and data with a NUL byte inside (11 bytes given explicitly),
    // check that every field makes the round trip at full length.
    EmbeddedObject::TPackage package{QStringLiteral("Caf\u00e9.txt"),
                                     QStringLiteral("C:\\Docs\\Caf\u00e9.txt"),
                                     QByteArray("hello\0world", 11)};
    const std::optional<EmbeddedObject::TPackage> back =
        EmbeddedObject::parsePackage(EmbeddedObject::packageData(package));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Label, package.Label);
    EXPECT_EQ(back->SourcePath, package.SourcePath);
    EXPECT_EQ(back->Data, package.Data);
    // A few bytes that do not make up a whole package give no value.
    EXPECT_FALSE(EmbeddedObject::parsePackage(QByteArray::fromHex("0105000002000000")).has_value());

    const QByteArray foreign =
        "{\\object\\objemb\\objscalex80\\objw600\\objh300{\\*\\objclass Paint.Picture}"
        "{\\*\\objdata 0105}{\\result{\\pict\\pngblip\\picscalex80\\picscaley80\\picw4\\pich4\r\n00ff}}}";
    // rescaled puts \objscalex150\objscaley150 right after \object and drops the old \objscalex80.
    // In the \pict it swaps the 80 percent scales for 150 ones after \picw and \pich, leaving
    // everything else as it was.
    EXPECT_EQ(
        EmbeddedObject::rescaled(foreign, 150),
        QByteArray(
            "{\\object\\objscalex150\\objscaley150\\objemb\\objw600\\objh300{\\*\\objclass Paint.Picture}"
            "{\\*\\objdata "
            "0105}{\\result{\\pict\\pngblip\\picw4\\pich4\\picscalex150\\picscaley150\r\n00ff}}}"));
    EXPECT_EQ(EmbeddedObject::describe(foreign).ClassName, QStringLiteral("Paint.Picture"));
    // The four hex digits in the objdata group count as 2 bytes.
    EXPECT_EQ(EmbeddedObject::describe(foreign).DataBytes, 2);
}

TEST_F(EditorCommandsTest, PasteSpecialOffersTheClipboardsFormsAndPastesTheChosenOne)
{
    auto offer = [] {
        // A fresh QMimeData each time, because the clipboard takes ownership of the data it is
        // given.
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<b>bold</b>"));
        data->setText(QStringLiteral("plain"));
        QApplication::clipboard()->setMimeData(data);
    };
    struct Case
    {
        const char* caption;
        const char* text;
        bool bold;
    };
    // Choosing HTML pastes "bold" in bold, while Unformatted Text pastes "plain" with no
    // formatting.
    const Case cases[] = {{"HTML Format", "xboldy", true}, {"Unformatted Text", "xplainy", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        setText(QStringLiteral("xy"));
        select(1, 1);
        offer();
        EXPECT_TRUE(form->EditPasteSpecial->isEnabled());
        QStringList offered;
        // This hook runs in place of the dialog. It records the captions offered and selects the
        // one the case names.
        form->PasteSpecialExec = [&](TPasteSpecialDlg& dialog) {
            for (int i = 0; i < dialog.FormList->count(); ++i)
                offered << dialog.FormList->item(i)->text();
            dialog.FormList->setCurrentRow(int(offered.indexOf(QString::fromUtf8(c.caption))));
            return int(QDialog::Accepted);
        };
        form->EditPasteSpecial->trigger();
        EXPECT_EQ(offered, (QStringList{QStringLiteral("HTML Format"), QStringLiteral("Unformatted Text")}));
        EXPECT_EQ(editor->toPlainText(), QString::fromUtf8(c.text));
        // Position 2 is the 'o' of "xboldy" or the 'l' of "xplainy", both inside the pasted text.
        EXPECT_EQ(formatAt(2).fontWeight() >= QFont::Bold, c.bold);
        EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo paste"));
    }
    // Cancelled, nothing changes; an empty clipboard disables the command and says why.
    form->PasteSpecialExec = [](TPasteSpecialDlg&) { return int(QDialog::Rejected); };
    // The rejecting hook set just before must leave the text as it is.
    const QString before = editor->toPlainText();
    form->EditPasteSpecial->trigger();
    EXPECT_EQ(editor->toPlainText(), before);
    QApplication::clipboard()->clear();
    EXPECT_FALSE(form->EditPasteSpecial->isEnabled());
    // A disabled Paste Special carries a tooltip saying why.
    EXPECT_FALSE(form->EditPasteSpecial->toolTip().isEmpty());
}

TEST_F(EditorCommandsTest, TheBarsAreCustomisedAndTheirLayoutsComeBackAtTheSamePixelsPerInch)
{
    // A layout is a list of action names, with "-" for a gap.
    const QStringList design = ToolBarLayout::Current(*form->SpeedBar);
    ASSERT_TRUE(design.contains(QStringLiteral("PrintBtn")));
    // Print off the bar, Help moved left twice and a gap put before it.
    form->ToolBarSetupExec = [](TToolBarSetupDlg& dialog) {
        QStringList names = dialog.Layout();
        // Disabled buttons are listed by their names, not by why they are disabled.
        for (const char* name : {"CutBtn", "CopyBtn", "RedoBtn"}) {
            const QListWidgetItem* item = dialog.BarList->item(int(names.indexOf(QString::fromLatin1(name))));
            // The names are shown without their "Btn" ending (three characters), and disabled
            // buttons are listed the same way as enabled ones.
            EXPECT_EQ(item->text(), QString::fromLatin1(name).chopped(3)) << name;
        }
        // Print is removed, then the list is read again, because the removal moves Help's row
        // before Help is moved up twice and given a gap.
        dialog.BarList->setCurrentRow(int(names.indexOf(QStringLiteral("PrintBtn"))));
        dialog.RemoveBtn->click();
        names = dialog.Layout();
        dialog.BarList->setCurrentRow(int(names.indexOf(QStringLiteral("HelpBtn"))));
        dialog.UpBtn->click();
        dialog.UpBtn->click();
        dialog.SeparatorBtn->click();
        return int(QDialog::Accepted);
    };
    form->EditToolBarMi->trigger();
    // The gap left at the end goes.
    QStringList expected = design.mid(0, design.indexOf(QStringLiteral("CreateBookBtn")));
    // Expected: the design up to CreateBookBtn without Print, then a gap, HelpBtn and
    // CreateBookBtn.
    expected.removeAll(QStringLiteral("PrintBtn"));
    expected << QStringLiteral("-") << QStringLiteral("HelpBtn") << QStringLiteral("CreateBookBtn");
    const QStringList customised = ToolBarLayout::Current(*form->SpeedBar);
    EXPECT_EQ(customised, expected);

    // The font boxes leave the format bar and come back with Reset.
    form->ToolBarSetupExec = [](TToolBarSetupDlg& dialog) {
        // Row 0 is removed twice, taking the two font boxes off the format bar; the available list
        // then holds exactly those two.
        dialog.BarList->setCurrentRow(0);
        dialog.RemoveBtn->click();
        dialog.RemoveBtn->click();
        EXPECT_EQ(dialog.AvailableList->count(), 2);
        return int(QDialog::Accepted);
    };
    form->EditFormatBarMi->trigger();
    EXPECT_EQ(form->Format->Bar->widgetForAction(form->Format->FontNameAction), nullptr);
    form->ToolBarSetupExec = [](TToolBarSetupDlg& dialog) {
        dialog.ResetBtn->click();
        return int(QDialog::Accepted);
    };
    form->EditFormatBarMi->trigger();
    // The window is shown and events processed before the font box's visibility on the bar is
    // checked.
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->Format->Bar->widgetForAction(form->Format->FontNameAction),
              static_cast<QWidget*>(form->Format->FontName));
    EXPECT_TRUE(form->Format->FontName->isVisibleTo(form->Format->Bar));
    // After Reset, the format bar matches its design layout again.
    EXPECT_EQ(ToolBarLayout::Current(*form->Format->Bar), form->FormatBarDesign.Layout);

    // Stored at close, read at the next start; not read when the pixels per inch differ.
    form->FormClose();
    auto next = std::make_unique<TMainForm>(context);
    // The second window must read the layout the first stored at close.
    next->FormShow({});
    EXPECT_EQ(ToolBarLayout::Current(*next->SpeedBar), customised);
    next.reset();
    {
        // The QSettings is scoped so that it writes its change before the next window reads the
        // file.
        QSettings ini(context.IniPath, QSettings::IniFormat);
        // Doubling the stored pixels per inch makes it differ from this screen's, so the stored
        // layout is ignored and the design comes back.
        ini.setValue(QStringLiteral("SpeedBar/PixelsPerInch"), form->PixelsPerInch() * 2);
    }
    next = std::make_unique<TMainForm>(context);
    next->FormShow({});
    EXPECT_EQ(ToolBarLayout::Current(*next->SpeedBar), design);
}

TEST_F(EditorCommandsTest, MenuItemsShowTheCellsTheirTagsChoose)
{
    const TMenuPictures& pictures = *form->MenuPictures;
    // The strip holds 26 cells in 2 rows: 16-pixel cells at scale 1 and 32-pixel cells at scale 2.
    EXPECT_EQ(pictures.Strip(1).size(), QSize(26 * 16, 2 * 16));
    EXPECT_EQ(pictures.Strip(2).size(), QSize(26 * 32, 2 * 32));
    // Renders an icon at 16 by 16 logical pixels and the given device pixel ratio, so both
    // resolutions can be compared.
    auto image = [](const QIcon& icon, int scale) {
        return icon.pixmap(QSize(16, 16), double(scale)).toImage();
    };
    // A tag picks the cell an item shows. The Date item and the Edit menu, which have −1, show no
    // picture.
    const struct
    {
        QAction* item;
        int tag;
    } cases[] = {
        {form->FileOpenItem, 1},
        {form->EditPasteItem, 8},
        {form->Format->FormatParagraphItem, 25},
        {form->InsertObjectItem, 28},
        {form->HelponHelpMi, 35},
        {form->EditFormatBarMi, 37},
        {form->EditReplaceItem, 40},
        {form->EditBaggageMi, 41},
        {form->DateTimeMenuItem->menuAction(), 11},
        {form->DateMi, -1},
        {form->EditMi->menuAction(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->objectName().toStdString() + " " + c.item->text().toStdString());
        EXPECT_EQ(TMenuPictures::Tag(c.item), c.tag);
        if (c.tag >= 0) {
            for (int scale : {1, 2})
                EXPECT_EQ(image(c.item->icon(), scale), image(pictures.Cell(c.tag), scale)) << scale;
        }
    }
    // The pictures differ from cell to cell, and a tool bar's picture lands in its cell.
    EXPECT_NE(image(pictures.Cell(1), 1), image(pictures.Cell(2), 1));
    // The Cut tool bar button's icon is the picture from cell 6.
    EXPECT_EQ(image(pictures.Cell(6), 2), image(form->CutBtn->icon(), 2));
    // A check item shows cell 39 when checked and cell 40 when not.
    for (QAction* item : {form->RulerMi, form->Format->ProtectedItem}) {
        // Check items carry kCheckItem, and their icon switches between cells 39 and 40 as the
        // check changes.
        EXPECT_EQ(TMenuPictures::Tag(item), TMenuPictures::kCheckItem);
        item->setChecked(true);
        EXPECT_EQ(image(item->icon(), 1), image(pictures.Cell(39), 1));
        item->setChecked(false);
        EXPECT_EQ(image(item->icon(), 1), image(pictures.Cell(40), 1));
    }
    EXPECT_EQ(TMenuPictures::Tag(form->CopyItm), 7);
    // Items are 19 pixels high or more; separators keep their own height.
    QStyleOptionMenuItem option;
    // The height is measured through the menu's style for a normal item and for a separator, as it
    // would be laid out.
    option.initFrom(form->EditMi);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("Item");
    EXPECT_GE(form->EditMi->style()
                  ->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(40, 8), form->EditMi)
                  .height(),
              19);
    option.menuItemType = QStyleOptionMenuItem::Separator;
    EXPECT_LT(form->EditMi->style()
                  ->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(40, 2), form->EditMi)
                  .height(),
              19);
}

TEST_F(EditorCommandsTest, AtAWordsEndOrBetweenWordsBoldAndSizeApplyToTheTextTypedNext)
{
    // At the end of "one", between words and on the empty last line, no word lies under the caret,
    // so the commands set only the format of the next text typed.
    for (int caret : {3, 4, 8}) { // "one|", "one |two", the end of the empty last line
        SCOPED_TRACE(caret);
        setText(QStringLiteral("one two\n"));
        select(caret, caret);
        form->Format->BoldBtn->trigger();
        // No character of "one two" may become bold; only the typing format changes.
        form->Format->FontSize->setValue(20);
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(formatAt(i).fontWeight() >= QFont::Bold) << "at " << i;
        EXPECT_TRUE(form->Format->BoldBtn->isChecked());
        QTest::keyClicks(editor, QStringLiteral("X"));
        // Position caret is the typed 'X', which must carry both the bold and the 20 points.
        EXPECT_TRUE(formatAt(caret).fontWeight() >= QFont::Bold);
        EXPECT_EQ(formatAt(caret).fontPointSize(), 20);
        // The size box is set back, so the next pass's setValue(20) is a change of the box's
        // value.
        form->Format->FontSize->setValue(8);
    }
}
