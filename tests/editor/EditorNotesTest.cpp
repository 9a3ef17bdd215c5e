// A click on a footnote's or endnote's mark in the chapter editor shows the note's whole text
// beside it, in the popup the reader uses too; the paragraph kinds the EPUB's contents are
// made from (headings) are not carried on by typing.
#include "richtext/NotePopup.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gmock/gmock.h>

namespace {

// The middle of the character at `position`, in the viewport.
QPoint characterAt(TRichEdit& edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    const QRect before = edit.cursorRect(cursor);
    cursor.setPosition(position + 1);
    return QPoint((before.left() + edit.cursorRect(cursor).left()) / 2, before.center().y());
}

TNotePopup* popupOf(QWidget& owner)
{
    return owner.findChild<TNotePopup*>(QStringLiteral("NotePopup"));
}

} // namespace

TEST(EditorNotes, AClickOnAMarkShowsTheWholeNote)
{
    TRichEdit edit;
    edit.resize(700, 300);
    edit.LoadFromFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/notes.rtf"));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    const QString text = edit.document()->toPlainText();

    const struct
    {
        const char* before; // the text the mark follows
        const char* title;
        const char* note;
    } cases[] = {
        {"with a note", "Note 1", "The first note's text.\nWith a second paragraph."},
        {"An endnote here", "Endnote i", "The endnote."},
        {"author's own", "Note *", "* A starred note."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int mark = int(text.indexOf(QLatin1String(c.before)) + qstrlen(c.before));
        EXPECT_EQ(edit.NoteMarkAt(characterAt(edit, mark)), mark);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, characterAt(edit, mark));
        QPointer<TNotePopup> popup = popupOf(edit);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->Title(), QString::fromUtf8(c.title));
        EXPECT_EQ(popup->Text(), QString::fromUtf8(c.note));
        QTest::keyClick(popup, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(popup.isNull());
    }

    // A click on other text shows no note; text typed after a mark is not part of its note.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, characterAt(edit, 3));
    EXPECT_EQ(popupOf(edit), nullptr);
    QTextCursor cursor(edit.document());
    cursor.setPosition(int(text.indexOf(QLatin1String("with a note")) + 12));
    edit.setTextCursor(cursor);
    QTest::keyClicks(&edit, QStringLiteral("x"));
    cursor.setPosition(int(text.indexOf(QLatin1String("with a note")) + 13));
    EXPECT_EQ(edit.document()->characterAt(cursor.position() - 1), u'x');
    EXPECT_TRUE(RichText::noteText(cursor.charFormat()).isEmpty());
}

// Enter at the end of a heading starts body text (the heading level cannot be seen, and every
// paragraph typed after a heading would otherwise become one in the EPUB's contents); undo
// takes the new paragraph back in one step.
TEST(EditorHeadings, EnterAfterAHeadingStartsBodyText)
{
    TRichEdit edit;
    edit.resize(500, 200);
    edit.LoadFromFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/notes.rtf"));
    QTextCursor cursor(edit.document());
    QTextBlockFormat heading = cursor.blockFormat();
    heading.setHeadingLevel(2);
    cursor.setBlockFormat(heading);
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(cursor);
    const int blocks = edit.document()->blockCount();

    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.document()->blockCount(), blocks + 1);
    EXPECT_EQ(edit.textCursor().blockFormat().headingLevel(), 0);
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().headingLevel(), 2);
    edit.Undo();
    EXPECT_EQ(edit.document()->blockCount(), blocks);
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().headingLevel(), 2);
}
