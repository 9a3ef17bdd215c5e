/*
 * Tests of the editor's display layer, which paints hidden, disabled and protected text and
 * applies zoom as layout formats laid over the document, never as edits to it. A chapter fixture
 * loads a small RTF chapter and appends a picture. Small helpers apply a character property, read
 * the merged layout overlay at a character, and measure laid-out line heights and widths. Each
 * test checks what the screen shows, then compares saved bytes, undo counts and the modified flag
 * against a save taken before, which proves the document itself was not touched. The last test
 * drives key presses over protected paragraphs and counts ProtectedRefused signals.
 */
#include "editor/EditorDisplay.h"
#include "editor/FormatBar.h"
#include "editor/MainForm.h"
#include "platform/FormStorage.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/DisplayLayer.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <gmock/gmock.h>

#include <memory>

namespace {

// The layout format over one character of the editor's document (what the screen shows on
// top of the document's own format).
QTextCharFormat shownAt(const QTextDocument& document, int position)
{
    // FormatRange starts count from the block's start, so the document position is turned into an
    // offset within its block.
    const QTextBlock block = document.findBlock(position);
    const int inBlock = position - block.position();
    QTextCharFormat shown;
    // Every range covering the character is merged, and later ranges override earlier properties.
    // A character no range covers yields an empty format, which the tests compare with
    // QTextCharFormat().
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (inBlock >= range.start && inBlock < range.start + range.length) shown.merge(range.format);
    return shown;
}

// Uses mergeCharFormat so the character's other properties stay. It goes through a document
// cursor, so it is an ordinary edit of the document, not an overlay.
void setProperty(QTextDocument& document, int start, int end, int property)
{
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setProperty(property, true);
    cursor.mergeCharFormat(format);
}

// The height of a block's first line, laid out.
qreal lineHeight(const QTextBlock& block)
{
    // Called only for its side effect: until the layout is asked for a block's rectangle, the
    // block may have no lines and the height would read as 0.
    block.document()->documentLayout()->blockBoundingRect(block); // lays the block out
    return block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).height() : 0;
}

// The width the characters [start, end) of one line take on screen.
qreal widthOf(const QTextDocument& document, int start, int end)
{
    const QTextBlock block = document.findBlock(start);
    // Returns -1 when the block has no laid-out line.
    if (lineHeight(block) == 0) return -1;
    const QTextLine line = block.layout()->lineForTextPosition(start - block.position());
    // The width is the difference of the two cursor x positions, which only holds if start and end
    // lie on the same line.
    return line.cursorToX(end - block.position()) - line.cursorToX(start - block.position());
}

class EditorDisplayTest : public test::ChapterEditorTest
{
protected:
    void SetUp() override
    {
        // The form is shown after the base setup has created it, because layout formats and line
        // metrics exist only once the editor lays its text out.
        test::ChapterEditorTest::SetUp();
        display = form->findChild<TEditorDisplay*>();
        form->show(); // the editor lays its text out
    }

    // A chapter of 12-point text, text at the document's default size and a picture; hidden,
    // disabled and protected text.
    void loadChapter()
    {
        // In RTF, \fs24 is in half-points, so the text is 12 points. \v marks hidden text,
        // \protect marks protected text, and \plain resets "after" to the document's defaults.
        test::writeFile(path("chapter.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Twelve points "
                                             "{\\v secret} {\\disabled greyed} {\\protect locked}\\par"
                                             "\\plain after\\par}");
        editor->LoadFromFile(path("chapter.rtf"));
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        // The 40×20 picture goes at the very end, so it is the last character before the final
        // paragraph separator.
        RichText::insertPicture(end, RichText::pictureFromImage(picture(), QSizeF(40, 20)),
                                QTextCharFormat());
        // Clears the modified flag so later checks can show that the overlays leave it unset.
        editor->SetModified(false);
    }

    static QImage picture()
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    // The first occurrence in the plain text, or -1 if the text is absent.
    int find(const QString& text) const { return int(editor->toPlainText().indexOf(text)); }

    TEditorDisplay* display = nullptr;
};

} // namespace

TEST_F(EditorDisplayTest, HiddenDisabledAndProtectedTextShowOnlyOnScreen)
{
    loadChapter();
    const QTextDocument& doc = *editor->document();
    // Recorded so the test can show that the display adds no undo step.
    const int undoSteps = doc.availableUndoSteps();
    editor->SaveToFile(path("before.rtf"));

    // Hidden text is drawn in no colour at next to no size, and takes next to no room.
    const int secret = find(QStringLiteral("secret"));
    const QTextCharFormat hidden = shownAt(doc, secret);
    EXPECT_EQ(hidden.foreground().color().alpha(), 0);
    EXPECT_LT(hidden.fontPointSize(), 1);
    // Six characters of "secret" take under 2 pixels.
    EXPECT_LT(widthOf(doc, secret, secret + 6), 2);

    const QTextCharFormat greyed = shownAt(doc, find(QStringLiteral("greyed")));
    EXPECT_EQ(greyed.foreground().color(), editor->palette().color(QPalette::Disabled, QPalette::Text));
    const QTextCharFormat locked = shownAt(doc, find(QStringLiteral("locked")));
    EXPECT_EQ(locked.background().color(),
              TDisplayLayer::ProtectedTint(editor->palette().color(QPalette::Base)));
    // Text with none of the three properties gets no overlay at all.
    EXPECT_EQ(shownAt(doc, find(QStringLiteral("Twelve"))), QTextCharFormat());
    EXPECT_EQ(shownAt(doc, find(QStringLiteral("after"))), QTextCharFormat());

    // View > Hidden Text shows it, underlined with dots.
    display->HiddenTextMi->trigger();
    EXPECT_TRUE(display->HiddenTextMi->isChecked());
    const QTextCharFormat shown = shownAt(doc, secret);
    EXPECT_EQ(shown.underlineStyle(), QTextCharFormat::DotLine);
    // Once hidden text is shown, the overlay leaves colour and size alone, so the document's own
    // values apply again.
    EXPECT_FALSE(shown.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(shown.hasProperty(QTextFormat::FontPointSize));
    EXPECT_GT(widthOf(doc, secret, secret + 6), 20);
    display->HiddenTextMi->trigger();
    EXPECT_EQ(shownAt(doc, secret).foreground().color().alpha(), 0);

    // The text follows the Format menu at once.
    const int after = find(QStringLiteral("after"));
    QTextCursor word(editor->document());
    word.setPosition(after);
    word.setPosition(after + 5, QTextCursor::KeepAnchor);
    editor->setTextCursor(word);
    // Format > Hidden on the selected "after" changes the overlay at once, with no extra refresh
    // call.
    form->Format->HiddenItem->trigger();
    EXPECT_EQ(shownAt(doc, after).foreground().color().alpha(), 0);
    editor->Undo();
    EXPECT_EQ(shownAt(doc, after), QTextCharFormat());

    // None of it is the document's: the same bytes, no new undo step, not modified; and a
    // copy of the document, as printing makes, shows the text as it is.
    editor->SetModified(false);
    EXPECT_EQ(doc.availableUndoSteps(), undoSteps);
    editor->SaveToFile(path("after.rtf"));
    EXPECT_EQ(test::readFile(path("after.rtf")), test::readFile(path("before.rtf")));
    // A clone has the document's content but not the editor's layout ranges, so a laid-out copy
    // shows no overlay.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    lineHeight(copy->firstBlock());
    EXPECT_TRUE(copy->firstBlock().layout()->formats().isEmpty());
}

TEST_F(EditorDisplayTest, ZoomScalesTheTextAndPicturesOnScreenButNotTheDocument)
{
    loadChapter();
    QTextDocument& doc = *editor->document();
    const int undoSteps = doc.availableUndoSteps();
    editor->SaveToFile(path("100.rtf"));
    const QTextBlock first = doc.firstBlock();
    const qreal lineAt100 = lineHeight(first);
    const qreal twelveAt100 = widthOf(doc, 0, 6);

    QTextCursor caret(&doc);
    // Puts the caret inside "Twelve" so the format bar later reads that text's size.
    caret.setPosition(2);
    editor->setTextCursor(caret);
    editor->SetZoom(200);
    // At 200 % the 12-point text is shown at 24 points.
    EXPECT_EQ(shownAt(doc, 0).fontPointSize(), 24);
    const qreal lineAt200 = lineHeight(first);
    // The 0.3 tolerance allows for font metrics that do not scale exactly.
    EXPECT_NEAR(lineAt200 / lineAt100, 2.0, 0.3);
    EXPECT_NEAR(widthOf(doc, 0, 6) / twelveAt100, 2.0, 0.3);
    // characterCount includes the final paragraph separator at count − 1, so count − 2 is the
    // picture. Its 40×20 size shows as 80×40 at 200 %.
    const QTextCharFormat picture = shownAt(doc, doc.characterCount() - 2);
    EXPECT_EQ(picture.doubleProperty(QTextFormat::ImageWidth), 80);
    EXPECT_EQ(picture.doubleProperty(QTextFormat::ImageHeight), 40);
    EXPECT_GE(lineHeight(doc.lastBlock()), 40);
    // The format bar shows the text's own size.
    form->SelectionChange();
    EXPECT_EQ(form->Format->FontSize->value(), 12);

    // Saved at 200 % (with hidden text shown) the file is the one saved at 100 %.
    display->HiddenTextMi->trigger();
    editor->SaveToFile(path("200.rtf"));
    EXPECT_EQ(test::readFile(path("200.rtf")), test::readFile(path("100.rtf")));
    EXPECT_EQ(doc.availableUndoSteps(), undoSteps);
    EXPECT_FALSE(editor->Modified());

    // Text of the document's default size grows with it too; back at 100 % nothing is laid over.
    editor->setPlainText(QStringLiteral("plain"));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    EXPECT_EQ(shownAt(doc, 0).fontPointSize(), 2 * doc.defaultFont().pointSizeF());
    display->ActualSizeMi->trigger();
    EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());
}

TEST_F(EditorDisplayTest, ZoomStepsKeysWheelAndTheStoredSetting)
{
    // Zoom steps go through a fixed ladder. From 100, three steps up give 110, 125, then 150. A
    // value off the ladder moves to the next rung: 120 goes up to 125 or down to 110. The zoom
    // stays between 50 and 400, and 1000 is clamped to 400 before one step down gives 300.
    const struct
    {
        int from, steps, to;
    } steps[] = {
        {100, 1, 110}, {100, -1, 90},  {100, 3, 150}, {400, 1, 400}, {50, -1, 50},
        {120, 1, 125}, {120, -1, 110}, {67, -1, 50},  {300, 1, 400}, {1000, -1, 300},
    };
    for (const auto& c : steps)
        EXPECT_EQ(TDisplayLayer::SteppedZoom(c.from, c.steps), c.to) << c.from << " " << c.steps;

    // SetZoom clamps to the 50–400 range, and the Zoom In or Zoom Out item is disabled at the
    // matching limit.
    editor->SetZoom(1000);
    EXPECT_EQ(editor->Zoom(), 400);
    EXPECT_FALSE(display->ZoomInMi->isEnabled());
    EXPECT_EQ(display->ZoomPanel->text(), QStringLiteral("400%"));
    editor->SetZoom(10);
    EXPECT_EQ(editor->Zoom(), 50);
    EXPECT_FALSE(display->ZoomOutMi->isEnabled());
    EXPECT_TRUE(display->ZoomInMi->isEnabled());
    display->ActualSizeMi->trigger();
    EXPECT_EQ(display->ZoomPanel->text(), QStringLiteral("100%"));

    // The keys, on the window with the editor in focus.
    form->show();
    // The shortcuts only reach the editor when its window is active and the editor has focus.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    editor->setFocus();
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int zoom;
    } keys[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 110},
        {Qt::Key_Equal, Qt::ControlModifier, 125},
        {Qt::Key_Minus, Qt::ControlModifier, 110},
        {Qt::Key_0, Qt::ControlModifier, 100},
    };
    for (const auto& c : keys) {
        QTest::keyClick(editor, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(editor->Zoom(), c.zoom) << c.key;
    }
    // None of the zoom keys may type text into the editor.
    EXPECT_EQ(editor->toPlainText(), QString());

    // Ctrl with the wheel: a notch a step, fine steps once they make a notch; the wheel
    // alone scrolls.
    auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(20, 20);
        // A vertical angle delta of 120 is one wheel notch in Qt.
        QWheelEvent event(at, editor->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->viewport(), &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(editor->Zoom(), 110);
    // −240 is two notches: 110 goes to 100, then to 90.
    wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(editor->Zoom(), 90);
    // Half a notch is kept back; the second half makes a full notch and one step up, so the zoom
    // goes from 90 to 100.
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(editor->Zoom(), 90);
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(editor->Zoom(), 100);
    // Without Ctrl the wheel scrolls and leaves the zoom alone.
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(editor->Zoom(), 100);

    // The zoom and the hidden text's toggle come back at the next start.
    editor->SetZoom(150);
    display->HiddenTextMi->trigger();
    // Saves the settings; a new form built on the same context must read the zoom and the
    // hidden-text toggle back.
    form->Stored().Save();
    form.reset();
    form = std::make_unique<TMainForm>(context);
    display = form->findChild<TEditorDisplay*>();
    EXPECT_EQ(form->Editor->Zoom(), 150);
    EXPECT_EQ(display->ZoomPanel->text(), QStringLiteral("150%"));
    EXPECT_TRUE(display->HiddenTextMi->isChecked());
    EXPECT_TRUE(form->Editor->Display().ShowHidden());
}

TEST_F(EditorDisplayTest, EditsNeverJoinOrSplitProtectedParagraphs)
{
    // "free|LOCK|more": the middle paragraph protected with its paragraph break, as a
    // file brings it.
    auto lockedParagraph = [&] {
        // The plain text is "free\nLOCK\nmore", so "free" is 0–3, a break at 4, "LOCK" at 5–8, its
        // protected break at 9, and "more" at 10–13.
        test::writeFile(path("locked.rtf"), "{\\rtf1\\ansi free\\par{\\protect LOCK\\par}more}");
        editor->LoadFromFile(path("locked.rtf"));
    };
    // "one|two" where only the paragraph break is protected.
    auto lockedBreak = [&] {
        editor->setPlainText(QStringLiteral("one\ntwo"));
        // Protects only position 3, the break between "one" and "two". The asserts check that the
        // last block carries the property, while IsProtected over all seven characters reports
        // false.
        setProperty(*editor->document(), 3, 4, RichText::Protected);
        ASSERT_TRUE(editor->document()->lastBlock().charFormat().boolProperty(RichText::Protected));
        ASSERT_FALSE(editor->IsProtected(0, 7));
    };
    const struct
    {
        const char* name;
        std::function<void()> fixture;
        int start, end;
        int key;
        // A null result means the key is refused: the text must stay as it was and exactly one
        // ProtectedRefused signal must be emitted.
        const char* result; // null: refused
    } cases[] = {
        {"delete at the end of protected text", lockedParagraph, 9, 9, Qt::Key_Delete, nullptr},
        {"backspace after protected text", lockedParagraph, 10, 10, Qt::Key_Backspace, nullptr},
        {"delete before protected text", lockedParagraph, 4, 4, Qt::Key_Delete, nullptr},
        {"backspace at the start of protected text", lockedParagraph, 5, 5, Qt::Key_Backspace, nullptr},
        {"enter inside protected text", lockedParagraph, 7, 7, Qt::Key_Return, nullptr},
        {"a selection over protected text", lockedParagraph, 2, 6, Qt::Key_Delete, nullptr},
        {"a selection from the end of protected text", lockedParagraph, 9, 12, Qt::Key_Backspace, nullptr},
        {"a selection up to protected text", lockedParagraph, 2, 5, Qt::Key_Delete, nullptr},
        {"enter after protected text", lockedParagraph, 9, 9, Qt::Key_Return, "free\nLOCK\n\nmore"},
        {"backspace in the next paragraph", lockedParagraph, 12, 12, Qt::Key_Backspace, "free\nLOCK\nmre"},
        {"a selection in the next paragraph", lockedParagraph, 10, 12, Qt::Key_Delete, "free\nLOCK\nre"},
        {"a selection in the paragraph before", lockedParagraph, 1, 3, Qt::Key_Backspace, "fe\nLOCK\nmore"},
        {"backspace over a protected break", lockedBreak, 4, 4, Qt::Key_Backspace, nullptr},
        {"delete of a protected break", lockedBreak, 3, 3, Qt::Key_Delete, nullptr},
        {"backspace beside a protected break", lockedBreak, 3, 3, Qt::Key_Backspace, "on\ntwo"},
    };
    QSignalSpy refusals(editor, &TRichEdit::ProtectedRefused);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads its own text, so an edit allowed in one case cannot shift the
        // positions of the next.
        c.fixture();
        const QString before = editor->toPlainText();
        refusals.clear();
        QTextCursor cursor(editor->document());
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        // For example, Delete at 9 would remove LOCK's protected break and join it with "more", so
        // it is refused. Return at 9 only adds an empty paragraph after the break, so it is
        // allowed.
        QTest::keyClick(editor, Qt::Key(c.key));
        EXPECT_EQ(editor->toPlainText(), c.result ? QString::fromLatin1(c.result) : before);
        EXPECT_EQ(refusals.count(), c.result ? 0 : 1);
    }
}
