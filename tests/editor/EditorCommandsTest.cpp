#include "editor/FindDialog.h"
#include "editor/MainForm.h"
#include "editor/ParaFormatDialog.h"
#include "editor/Ruler.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QCheckBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <gmock/gmock.h>

namespace {

class EditorCommandsTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        context.ProgramPath = path("app/TarnwickPro");
        form = std::make_unique<TMainForm>(context);
        editor = form->Editor;
    }

    // Puts `text` in the editor as the author's own (no undo history).
    void setText(const QString& text)
    {
        editor->setPlainText(text);
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        all.setCharFormat(QTextCharFormat());
        editor->setCurrentCharFormat(QTextCharFormat());
        editor->document()->clearUndoRedoStacks();
        editor->SetModified(false);
    }

    void select(int start, int end)
    {
        QTextCursor c(editor->document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
    }

    QTextCharFormat formatAt(int position)
    {
        QTextCursor c(editor->document());
        c.setPosition(position + 1);
        return c.charFormat();
    }

    TBookProject project{QByteArray("pw")};
    TRegistry registry{path("registry")};
    TMainFormContext context;
    std::unique_ptr<TMainForm> form;
    TRichEdit* editor = nullptr;
};

TEST_F(EditorCommandsTest, BoldAppliesToTheSelectionOrElseToTheWordAtTheCaret)
{
    struct Case
    {
        const char* name;
        int start, end;
        std::vector<bool> bold; // per character of "one two three"
    };
    const std::vector<bool> none(13, false);
    auto bolded = [&](int from, int to) {
        std::vector<bool> b = none;
        for (int i = from; i < to; ++i)
            b[std::size_t(i)] = true;
        return b;
    };
    const Case cases[] = {
        {"selection", 1, 6, bolded(1, 6)},
        {"caret in a word", 5, 5, bolded(4, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QStringLiteral("one two three"));
        select(c.start, c.end);
        form->BoldBtn->trigger();
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(formatAt(i).fontWeight() >= QFont::Bold, c.bold[std::size_t(i)]) << "at " << i;
        EXPECT_TRUE(form->BoldBtn->isChecked());
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("one two three"));
    }
}

TEST_F(EditorCommandsTest, TheRefreshFollowsTheCaretWithoutWritingBack)
{
    setText(QStringLiteral("plain bold"));
    select(6, 10);
    form->BoldBtn->trigger();
    form->ItalicBtn->trigger();
    editor->SetModified(false);
    const int undoSteps = editor->document()->availableUndoSteps();

    select(2, 2);
    EXPECT_FALSE(form->BoldBtn->isChecked());
    EXPECT_FALSE(form->ItalicBtn->isChecked());
    select(8, 8);
    EXPECT_TRUE(form->BoldBtn->isChecked());
    EXPECT_TRUE(form->ItalicBtn->isChecked());
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->document()->availableUndoSteps(), undoSteps);
}

TEST_F(EditorCommandsTest, ColourMenusSetTheColourAndCheckAutomatic)
{
    ASSERT_EQ(form->ColorMenu->actions().size(), 17);
    EXPECT_EQ(form->ColorMenu->actions().first()->text(), QStringLiteral("Black"));
    EXPECT_EQ(form->ColorMenu->actions().last()->text(), QStringLiteral("Automatic"));
    setText(QStringLiteral("red text"));
    select(0, 3);
    QAction* red = form->ColorMenu->findChild<QAction*>(QStringLiteral("ColorMenuRed"));
    ASSERT_NE(red, nullptr);
    red->trigger();
    EXPECT_EQ(formatAt(1).foreground().color(), QColor(Qt::red));
    emit form->ColorMenu->aboutToShow();
    EXPECT_TRUE(red->isChecked());

    form->ColorMenu->actions().last()->trigger();
    EXPECT_FALSE(formatAt(1).hasProperty(QTextFormat::ForegroundBrush));
    emit form->ColorMenu->aboutToShow();
    EXPECT_TRUE(form->ColorMenu->actions().last()->isChecked());
    EXPECT_FALSE(red->isChecked());

    QAction* yellow = form->BackgroundMenu->findChild<QAction*>(QStringLiteral("BackgroundMenuYellow"));
    yellow->trigger();
    EXPECT_EQ(formatAt(1).background().color(), QColor(Qt::yellow));
}

TEST_F(EditorCommandsTest, UndoCaptionsNameWhatTheyTakeBack)
{
    setText(QString());
    EXPECT_FALSE(form->EditUndoItem->isEnabled());
    EXPECT_FALSE(form->UndoBtn->isEnabled());

    QTest::keyClicks(editor, QStringLiteral("hello world"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo typing"));
    EXPECT_TRUE(form->EditUndoItem->isEnabled());

    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo delete"));

    select(0, 5);
    form->EditCutItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worl"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo cut"));

    QTest::keyClick(editor, Qt::Key_End);
    form->EditPasteItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worlhello"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo paste"));

    form->EditUndoItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worl"));
    EXPECT_EQ(form->EditUndoItem->text(), QStringLiteral("&Undo cut"));
    EXPECT_EQ(form->EditRedoItem->text(), QStringLiteral("&Redo paste"));
    EXPECT_TRUE(form->EditRedoItem->isEnabled());
    EXPECT_EQ(form->EditRedoItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
    form->EditRedoItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" worlhello"));
    EXPECT_FALSE(form->EditRedoItem->isEnabled());
}

TEST_F(EditorCommandsTest, CopyAndCutFollowTheSelectionAndPasteTheClipboard)
{
    setText(QStringLiteral("abc"));
    select(1, 1);
    for (QAction* a : {form->EditCopyItem, form->CopyBtn, form->CopyItm, form->EditCutItem, form->CutBtn, form->CutItm})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    select(0, 2);
    for (QAction* a : {form->EditCopyItem, form->CopyBtn, form->CopyItm, form->EditCutItem, form->CutBtn, form->CutItm})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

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
    form->ProtectedItem->trigger();
    form->EditCopyItem->trigger();
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));
    select(3, 3);
    QTest::keyClick(editor, Qt::Key_Return);
    form->EditPasteItem->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc\nabc"));
    EXPECT_TRUE(formatAt(5).boolProperty(RichText::Protected));
}

TEST_F(EditorCommandsTest, ProtectedTextRefusesTheAuthorsEditsUntilUnprotected)
{
    setText(QStringLiteral("LOCKED free"));
    select(0, 6);
    form->ProtectedItem->trigger();
    EXPECT_TRUE(form->ProtectedItem->isChecked());

    struct Case
    {
        const char* name;
        int start, end;
        std::function<void()> edit;
    };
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
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED free"));
    }

    // Beside protected text the author types freely, and the new text is not protected.
    select(11, 11);
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED free!"));
    select(6, 6);
    QTest::keyClicks(editor, QStringLiteral("+"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOCKED+ free!"));
    EXPECT_FALSE(formatAt(6).boolProperty(RichText::Protected));

    select(2, 2);
    form->ProtectedItem->trigger();
    EXPECT_FALSE(form->ProtectedItem->isChecked());
    select(2, 2);
    QTest::keyClicks(editor, QStringLiteral("ZZ"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("LOZZCKED+ free!"));
}

TEST_F(EditorCommandsTest, FindAndReplaceWithTheirOptions)
{
    setText(QStringLiteral("Cat cat catalogue cat"));
    TFindDialog& find = *form->FindDialog;
    form->EditFindItem->trigger();
    EXPECT_TRUE(find.isVisible());
    EXPECT_FALSE(find.isModal());

    struct Case
    {
        const char* name;
        bool matchCase, wholeWord, down;
        int from;
        int foundAt; // -1: not found
    };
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
        if (c.foundAt < 0)
            dialogs.answer(mbOK);
        find.FindNextBtn->click();
        if (c.foundAt < 0) {
            EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Text \"cat\" not found."));
            EXPECT_EQ(dialogs.calls().back().type, TMsgDlgType::mtWarning);
        } else {
            EXPECT_EQ(editor->textCursor().selectionStart(), c.foundAt);
            EXPECT_EQ(editor->textCursor().selectedText(), editor->toPlainText().mid(c.foundAt, 3));
        }
    }

    // Find Next repeats the last search.
    find.MatchCaseCB->setChecked(false);
    find.WholeWordCB->setChecked(false);
    find.DownRB->setChecked(true);
    select(0, 0);
    form->EditFindNextItem->trigger();
    form->EditFindNextItem->trigger();
    EXPECT_EQ(editor->textCursor().selectionStart(), 4);

    TFindDialog& replace = *form->ReplaceDialog;
    select(4, 7);
    form->EditReplaceItem->trigger();
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(replace.FindText(), QStringLiteral("cat"));
    EXPECT_EQ(replace.ReplaceText(), QString());
    replace.ReplaceEdit->setText(QStringLiteral("dog"));
    replace.ReplaceBtn->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Cat dog catalogue cat"));
    EXPECT_EQ(editor->textCursor().selectionStart(), 8);

    replace.WholeWordCB->setChecked(true);
    replace.ReplaceAllBtn->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("dog dog catalogue dog"));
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
    RichText::insertPicture(c, RichText::pictureFromImage(image, QSizeF(8, 8)), QTextCharFormat());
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
    start.Fields = TParaField::LeftIndent | TParaField::FirstIndent | TParaField::RightIndent | TParaField::Alignment |
                   TParaField::SpaceBefore | TParaField::LineSpacing;
    start.FirstIndent = 12;
    start.LeftIndent = 24;
    start.RightIndent = 6;
    start.Alignment = TParaAlignment::Center;
    start.SpaceBefore = 3;
    start.LineSpacingRule = TLineSpacingRule::AtLeast;
    start.LineSpacing = 14;
    select(1, 1);
    editor->Buffer().SetParagraph(start);

    struct Case
    {
        const char* name;
        int lineSpacing;
        TLineSpacingRule rule;
        bool accept;
    };
    const Case cases[] = {
        {"0 is single", 0, TLineSpacingRule::Single, true},
        {"12 is at least 12", 12, TLineSpacingRule::AtLeast, true},
        {"cancel writes nothing", 30, TLineSpacingRule::AtLeast, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TParaAttributes before = editor->Buffer().Paragraph();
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
        form->FormatParagraphItem->trigger();
        const TParaAttributes after = editor->Buffer().Paragraph();
        if (!c.accept) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.LeftIndent, 36);
        EXPECT_EQ(after.FirstIndent, 0);
        EXPECT_EQ(after.RightIndent, 6);
        EXPECT_EQ(after.Alignment, TParaAlignment::Right);
        EXPECT_EQ(after.SpaceBefore, 3);
        EXPECT_EQ(after.SpaceAfter, 8);
        EXPECT_EQ(after.LineSpacingRule, c.rule);
        if (c.rule == TLineSpacingRule::AtLeast) {
            EXPECT_EQ(after.LineSpacing, c.lineSpacing);
        }
        EXPECT_TRUE(form->RightBtn->isChecked());
    }
    // The second paragraph was not touched.
    select(5, 5);
    EXPECT_EQ(editor->Buffer().Paragraph().LeftIndent, 0);
}

} // namespace

namespace {

TEST(RulerMathTest, ConversionsAndClamps)
{
    EXPECT_EQ(RulerMath::PointsToPixels(36), 48);
    EXPECT_EQ(RulerMath::PointsToPixels(10), 13);
    EXPECT_EQ(RulerMath::PixelsToPoints(48), 36);
    EXPECT_EQ(RulerMath::PixelsToPoints(13), 10);
    struct Drag
    {
        int mouse, offset, width, left;
    };
    for (const Drag& d : {Drag{100, 5, 400, 95}, Drag{2, 5, 400, 0}, Drag{500, 5, 400, 390}})
        EXPECT_EQ(RulerMath::DragLeft(d.mouse, d.offset, d.width), d.left) << d.mouse;
    EXPECT_EQ(RulerMath::RightIndentAt(352, 400), 36);
    EXPECT_EQ(RulerMath::RightIndentAt(420, 400), 0); // past the edge
    EXPECT_EQ(RulerMath::FirstIndentAt(0, 10), 0);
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
    form->SelectionChange();
    const int left = form->RulerRectLeft();
    EXPECT_EQ(form->Ruler->MarkerCentre(TRuler::FirstInd), left);
    EXPECT_EQ(form->Ruler->MarkerCentre(TRuler::RightInd), form->RulerRectRight());

    // The first-line marker 36 points right: the left marker stays where it was.
    form->Ruler->MarkerDown(TRuler::FirstInd, left);
    EXPECT_TRUE(form->GuideLine->isVisible());
    form->Ruler->MarkerMove(left + 48);
    form->Ruler->MarkerUp();
    EXPECT_FALSE(form->GuideLine->isVisible());
    TParaAttributes p = editor->Buffer().Paragraph();
    EXPECT_EQ(p.FirstIndent, 36);
    EXPECT_EQ(p.LeftIndent, -36);
    EXPECT_EQ(form->Ruler->MarkerCentre(TRuler::LeftInd), left);

    // The right marker 24 pixels in: 18 points.
    form->Ruler->MarkerDown(TRuler::RightInd, form->RulerRectRight());
    form->Ruler->MarkerMove(form->RulerRectRight() - 24);
    form->Ruler->MarkerUp();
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
    dialogs.answerFile(picture);
    form->InsertImageItem->trigger();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    const QString file = path("pic.rtf");
    editor->SaveToFile(file);
    editor->LoadFromFile(file);
    select(1, 2);
    ASSERT_TRUE(editor->SelectedObject().has_value());
    EXPECT_TRUE(form->EditObjPropsItem->isEnabled());

    dialogs.answerInput(QStringLiteral("200"));
    form->EditObjPropsItem->trigger();
    select(1, 2);
    EXPECT_EQ(int(editor->SelectedObject()->width()), 32);

    test::writeFile(path("bad.png"), "not a picture");
    dialogs.answerFile(path("bad.png"));
    const QString before = editor->toPlainText();
    EXPECT_THROW(form->InsertBitmap(), TFileError);
    EXPECT_EQ(editor->toPlainText(), before);
}

} // namespace
