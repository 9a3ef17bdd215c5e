// The format bar, the font dialog and the ruler keep to the text the author works on.
#include "editor/FormatBar.h"
#include "editor/Ruler.h"
#include "platform/GuiDialogs.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/ModalSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

using D = TDialogs;

// Adds two helpers to the chapter editor fixture: `format` writes a family, bold and a colour onto
// a range, and `textAt` reads a range's attributes back. Both move the editor's selection, so the
// caret is left where the helper put it.
class TextFormattingTest : public test::ChapterEditorTest
{
protected:
    // Every call sets the size to 12, so `format` leaves no size difference between ranges. A
    // `std::nullopt` colour gives the range the automatic colour, which is how the second word of
    // "one two" is made plain.
    void format(int start, int end, const QString& family, bool bold, std::optional<QColor> colour)
    {
        select(start, end);
        TTextAttributes a;
        // The mask names exactly the four members set below, so attributes the mask leaves out
        // (italic, for one) stay as they were on the range.
        a.Fields = TTextField::Name | TTextField::Size | TTextField::Bold | TTextField::Color;
        a.Name = family;
        a.Size = 12;
        a.Bold = bold;
        a.Color = colour;
        form->SetCurrentText(a);
    }
    // The attributes are those of the selection, so a range over two differently formatted words
    // would report them mixed; callers keep to one word.
    TTextAttributes textAt(int start, int end)
    {
        select(start, end);
        return form->CurrentText();
    }
};

// "one two" has its first word serif, bold and red and its second sans, plain and automatic, and
// both words are selected. Each case scripts the dialog's answer, and the test expects each word
// to keep every part the answer did not mark as changed.
TEST_F(TextFormattingTest, TheFontDialogAppliesOnlyWhatTheAuthorChanged)
{
    const QString serif = QStringLiteral("DejaVu Serif"), sans = QStringLiteral("DejaVu Sans");
    struct Part
    {
        QString family;
        bool bold;
        double size;
        std::optional<QColor> colour;
    };
    struct Case
    {
        const char* name;
        std::function<void(TScriptedDialogs&)> answer;
        // "one" is the range 0 to 4, the word and its space, and "two" is 4 to 7; the checks read
        // 0 to 3 and 4 to 7.
        Part one, two; // "one" starts bold, red, in the serif; "two" plain, automatic, in the sans
    };
    // Builds an answer that names the changed parts explicitly in the choice's last member. The
    // "whole font answered" case leaves that member out, and the changes then have to come from
    // comparing the answer with what the dialog opened on.
    auto stated = [](QFont font, QColor colour, D::TFontParts changed) {
        return [=](TScriptedDialogs& d) { d.answerTextFont(D::TFontChoice{font, colour, 0, changed}); };
    };
    // These fonts differ from the text in more than the part they are marked for. "bigger" is
    // Liberation Sans at 20, yet with only `fpSize` marked both words keep their own families and
    // boldness and only become 20 points.
    QFont bigger(QStringLiteral("Liberation Sans"), 20);
    QFont boldSans(QStringLiteral("Liberation Sans"), 9);
    boldSans.setBold(true);
    const QFont liberation(QStringLiteral("Liberation Serif"), 9);
    // The dialog opens on the first character's font: the serif, bold, at 12. This answer differs
    // from it only in size, so the expected rows change the size alone, not the family or the bold
    // of "two".
    QFont shownAt20(serif, 20); // what the dialog opened with (the first character's), but 20 points
    shownAt20.setBold(true);
    const QColor red(Qt::red), blue(Qt::blue);
    // In the "nothing" case the answer carries another family and blue, but its changed mask is 0,
    // so both words keep their fonts and colours. In the "the colour" case blue goes onto both
    // words, replacing the red of one and the automatic colour of two.
    const Case cases[] = {
        {"the size", stated(bigger, QColor(), D::fpSize), {serif, true, 20, red}, {sans, false, 20, {}}},
        {"the size, the whole font answered",
         [&](TScriptedDialogs& d) { d.answerFont(shownAt20); },
         {serif, true, 20, red},
         {sans, false, 20, {}}},
        {"bold", stated(boldSans, QColor(), D::fpBold), {serif, true, 12, red}, {sans, true, 12, {}}},
        {"the family",
         stated(liberation, QColor(), D::fpFamily),
         {QStringLiteral("Liberation Serif"), true, 12, red},
         {QStringLiteral("Liberation Serif"), false, 12, {}}},
        {"the colour",
         stated(liberation, blue, D::fpColour),
         {serif, true, 12, blue},
         {sans, false, 12, blue}},
        {"nothing", stated(liberation, blue, 0), {serif, true, 12, red}, {sans, false, 12, {}}},
    };
    // The text and both words' formats are rebuilt for each case, so no case sees what an earlier
    // one applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(QStringLiteral("one two"));
        format(0, 4, serif, true, red);
        format(4, 7, sans, false, std::nullopt);
        select(0, 7);
        // Only calls made since the clear are counted, so the single call seen is the one this
        // case's trigger opened.
        dialogs.clear();
        c.answer(dialogs);
        form->Format->FormatFontItem->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1u);
        // Family, bold and colour differ between the words, so they are reported as mixed. Size is
        // 12 in both words, so it is not.
        EXPECT_EQ(dialogs.calls()[0].mixed, D::fpFamily | D::fpBold | D::fpColour);
        // For each word, its start and the parts expected on it: 0 is "one" and 4 is "two".
        for (const auto& [start, part] : {std::pair{0, c.one}, std::pair{4, c.two}}) {
            const TTextAttributes now = textAt(start, start + 3);
            EXPECT_EQ(now.Name, part.family) << "at " << start;
            EXPECT_EQ(now.Bold, part.bold) << "at " << start;
            EXPECT_EQ(now.Size, part.size) << "at " << start;
            EXPECT_EQ(now.Color, part.colour) << "at " << start;
        }
    }
}

// The dialog itself, as the author meets it.
TEST(TextFontDialogTest, OpensOnTheTextsOwnFontAndReportsOnlyWhatTheAuthorTouched)
{
    // A family not installed still opens in the family box under its own name, which lets the case
    // rows expect "Arial" as text.
    QFont arial(QStringLiteral("Arial"), 14); // not installed here: it shows by its name
    arial.setBold(true);
    // The mixed parts the dialog is opened with, what its family box, bold box and size box should
    // then show, what the author does, and the changed parts expected back.
    struct Case
    {
        const char* name;
        D::TFontParts mixed;
        const char* family;
        Qt::CheckState bold;
        const char* size;
        std::function<void(QDialog*)> author;
        D::TFontParts changed;
    };
    // Looks a control up by its object name; the callers cast the result to the control type they
    // expect.
    auto child = [](QDialog* d, const char* name) {
        return d->findChild<QWidget*>(QString::fromLatin1(name));
    };
    // Selecting everything first makes the typed "20" replace "14" rather than be added to it.
    auto typeSize = [&](QDialog* d) {
        auto* size = static_cast<QComboBox*>(child(d, "FontSizeCombo"));
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), QStringLiteral("20"));
    };
    auto clickBold = [&](QDialog* d) { static_cast<QCheckBox*>(child(d, "BoldCb"))->click(); };
    // With family, bold and size mixed, the family and size boxes open empty and bold opens partly
    // checked. After one click on bold, only bold is reported changed, and the resulting font is
    // expected to be bold.
    const Case cases[] = {
        {"the size of bold Arial", 0, "Arial", Qt::Checked, "14", typeSize, D::fpSize},
        {"bold over mixed text", D::fpFamily | D::fpBold | D::fpSize, "", Qt::PartiallyChecked, "", clickBold,
         D::fpBold},
        {"nothing touched", 0, "Arial", Qt::Checked, "14", [](QDialog*) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGuiDialogs gui;
        // The choice opens with red and no changed parts; its mixed parts come from the case.
        D::TFontChoice initial{arial, QColor(Qt::red), c.mixed, std::nullopt};
        // The handler is registered before `PickTextFont`, which opens the dialog and does not
        // return until the handler has clicked OK.
        test::onModal<QDialog>([&](QDialog* d) {
            EXPECT_EQ(static_cast<QComboBox*>(child(d, "FontFamilyCombo"))->currentText(),
                      QString::fromLatin1(c.family));
            EXPECT_EQ(static_cast<QCheckBox*>(child(d, "BoldCb"))->checkState(), c.bold);
            EXPECT_EQ(static_cast<QCheckBox*>(child(d, "ItalicCb"))->checkState(), Qt::Unchecked);
            EXPECT_EQ(static_cast<QComboBox*>(child(d, "FontSizeCombo"))->currentText(),
                      QString::fromLatin1(c.size));
            // The text has an explicit red, so "automatic" must not be ticked.
            EXPECT_FALSE(static_cast<QCheckBox*>(child(d, "AutomaticCb"))->isChecked());
            c.author(d);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const std::optional<D::TFontChoice> choice = gui.PickTextFont(initial);
        ASSERT_TRUE(choice.has_value());
        // The changed parts are computed against the choice the dialog was opened with, so they
        // match the controls the author touched. The "nothing touched" case shows that opening and
        // accepting the dialog reports nothing.
        EXPECT_EQ(choice->ChangedFrom(initial), c.changed);
        if (c.changed & D::fpSize) {
            EXPECT_EQ(choice->Font.pointSizeF(), 20);
        }
        if (c.changed & D::fpBold) {
            EXPECT_TRUE(choice->Font.bold());
        }
        // The family stays Arial even in the mixed case, where the family box was shown empty and
        // left alone.
        EXPECT_EQ(choice->Font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(choice->Colour, QColor(Qt::red));
    }
}

// Typing into the family box must change neither the text's family nor the undo history until
// Return is pressed. A family the list does not hold is kept exactly as typed.
TEST_F(TextFormattingTest, TypingInTheFontBoxChangesNothingUntilEnter)
{
    showActive();
    setText(QStringLiteral("one two three"));
    QFontComboBox* box = form->Format->FontName;
    QLineEdit* line = box->lineEdit();
    struct Case
    {
        const char* name;
        const char* typed;
        int caret;
    };
    // A name the list lacks is kept as typed: the reader's computer may have the font.
    const Case cases[] = {
        {"a listed family", "Liberation Serif", 1},
        {"an unknown family", "Garamond Premier", 5},
        {"the family the box's list stands on already", "Liberation Serif", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A collapsed caret at 1, 5 or 9 lies inside "one", "two" or "three" of "one two three",
        // so each case formats a different word.
        select(c.caret, c.caret);
        const QString was = form->CurrentText().Name;
        // Any formatting applied while typing would add an undo step, so an unchanged count shows
        // that nothing was applied.
        const int steps = editor->document()->availableUndoSteps();
        line->setFocus();
        line->selectAll();
        for (const char* key = c.typed; *key; ++key) {
            QTest::keyClick(line, *key);
            // The message names the text typed so far: `std::string(c.typed, key + 1)` runs up to
            // and including the current key, giving "Lib" after the third key.
            ASSERT_EQ(form->CurrentText().Name, was)
                << "after typing \"" << std::string(c.typed, key + 1) << '"';
            ASSERT_EQ(editor->document()->availableUndoSteps(), steps);
        }
        // The box holds exactly the typed text, not a completion of it.
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
        QTest::keyClick(line, Qt::Key_Return);
        // Moving the caret again makes the format bar re-read the attributes at the caret, so what
        // is checked is what was applied to the word.
        select(c.caret, c.caret);
        EXPECT_EQ(form->CurrentText().Name, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
    }
    // Each word shows its own family again as the caret moves.
    select(1, 1);
    // After the loop, "one" holds Liberation Serif and "two" holds Garamond Premier, and the box
    // follows the caret between them.
    EXPECT_EQ(box->currentText(), QStringLiteral("Liberation Serif"));
    select(5, 5);
    EXPECT_EQ(box->currentText(), QStringLiteral("Garamond Premier"));
    // A family picked from the list applies at once.
    const int sans = box->findText(QStringLiteral("DejaVu Sans"));
    ASSERT_GE(sans, 0);
    // Setting the index from code does not apply the family; only `activated`, which a pick from
    // the list emits, does.
    box->setCurrentIndex(sans);
    EXPECT_EQ(form->CurrentText().Name, QStringLiteral("Garamond Premier"));
    emit box->activated(sans);
    EXPECT_EQ(form->CurrentText().Name, QStringLiteral("DejaVu Sans"));
}

// The bullets button must mirror the numbering of the paragraph the caret is in, whether the list
// is left by a key or by moving the caret.
TEST_F(TextFormattingTest, TheBulletsButtonFollowsTheParagraphAtTheCaret)
{
    showActive();
    struct Case
    {
        const char* name;
        std::function<void()> leaveTheList;
    };
    const Case cases[] = {
        {"Enter on an empty item",
         [&] {
             // 3 is the end of "one". Return makes a new empty bulleted item, and a second Return
             // on that empty item leaves the list.
             select(3, 3);
             QTest::keyClick(editor, Qt::Key_Return);
             QTest::keyClick(editor, Qt::Key_Return);
         }},
        {"Backspace at an empty item's start",
         [&] {
             // Return makes an empty item, and Backspace at its start drops its bullet, leaving a
             // plain paragraph.
             select(3, 3);
             QTest::keyClick(editor, Qt::Key_Return);
             QTest::keyClick(editor, Qt::Key_Backspace);
         }},
        {"the caret moved to a plain paragraph", [&] { select(5, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The caret at 1 puts only the first paragraph into the list when bullets are triggered.
        setText(QStringLiteral("one\ntwo"));
        select(1, 1);
        form->Format->BulletsBtn->trigger();
        ASSERT_EQ(editor->Buffer().Paragraph().Numbering, TNumbering::Bullet);
        ASSERT_TRUE(form->Format->BulletsBtn->isChecked());
        editor->setFocus();
        c.leaveTheList();
        // Events are processed before checking, so an update of the button that waits in the event
        // queue has been delivered.
        QApplication::processEvents();
        EXPECT_EQ(editor->Buffer().Paragraph().Numbering, TNumbering::None);
        EXPECT_FALSE(form->Format->BulletsBtn->isChecked());
        // Going back into the first paragraph, which is still bulleted, must check the button
        // again.
        select(1, 1);
        EXPECT_TRUE(form->Format->BulletsBtn->isChecked());
    }
}

TEST_F(TextFormattingTest, TheRightIndentMarkerStandsAtTheTextsRightEdgeAndFollowsResizes)
{
    showActive();
    setText(QStringLiteral("a paragraph"));
    select(1, 1);
    TParaAttributes indent;
    indent.Fields = TParaField::RightIndent;
    // The right indent is set through the buffer, and only the right-indent field is named in the
    // mask.
    indent.RightIndent = 18; // 24 pixels
    editor->Buffer().SetParagraph(indent);
    // The indent was written into the buffer directly, so the editor takes the buffer's cursor
    // position before the ruler is read.
    editor->TakeBufferCursor();
    TRuler* ruler = form->Format->Ruler;
    // The widths narrow, widen and narrow again, so the marker must follow the text's edge in both
    // directions.
    for (int width : {760, 420, 1100, 500}) {
        SCOPED_TRACE(width);
        form->resize(width, 560);
        // Events are processed after the resize so that the layout, and with it the ruler, has
        // settled before the marker is read.
        QApplication::processEvents();
        const int right = ruler->MarkerCentre(TRuler::RightInd);
        // The marker's centre stays 24 pixels inside the right edge of the ruler's text area at
        // every width.
        EXPECT_EQ(right, form->RulerRectRight() - 24);
        // The text's right edge is near the ruler's: only the scroll bar and the margin lie between.
        EXPECT_LT(right, ruler->width());
        EXPECT_GT(right, ruler->width() - 80);
    }
}

} // namespace
