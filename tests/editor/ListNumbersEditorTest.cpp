// List numbers in the chapter editor: a list that starts at 4 shows 4., 5., ... while the
// author adds items with Enter, and the marks stay drawn over Qt's own when other extra
// selections (spelling, search) come and go.
#include "richtext/ListMarkDisplay.h"
#include "richtext/RichText.h"
#include "tests/editor/ChapterEditorFixture.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gmock/gmock.h>

namespace {

class ListNumbersEditorTest : public test::ChapterEditorTest
{
protected:
    QTextBlock block(const QString& text) const
    {
        for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next())
            if (b.text() == text) return b;
        return {};
    }
    // The covers change once the document's edit is over, by a posted call.
    int covers() const
    {
        QCoreApplication::sendPostedEvents();
        int n = 0;
        for (const QTextEdit::ExtraSelection& s : editor->extraSelections())
            n += s.format.hasProperty(TListMarks::kCoverProperty);
        return n;
    }
};

} // namespace

TEST_F(ListNumbersEditorTest, EnterAddsTheNextNumberAndTheItemsAfterCountOn)
{
    editor->LoadFromFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/list-numbers.rtf"));
    showActive();
    EXPECT_EQ(covers(), 6);
    EXPECT_EQ(RichText::listMark(block(QStringLiteral("four"))), QStringLiteral("4."));

    QTextCursor cursor(block(QStringLiteral("four")));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("new"));
    EXPECT_EQ(RichText::listMark(block(QStringLiteral("new"))), QStringLiteral("5."));
    EXPECT_EQ(RichText::listMark(block(QStringLiteral("five"))), QStringLiteral("6."));
    EXPECT_EQ(RichText::listMark(block(QStringLiteral("seven"))), QStringLiteral("8."));
    EXPECT_EQ(covers(), 7);
    EXPECT_EQ(editor->ListMarks().Marks().Covers().size(), 7);

    // Others' selections replace their own, not the covers.
    QTextEdit::ExtraSelection found;
    found.cursor = QTextCursor(block(QStringLiteral("one")));
    found.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    found.format.setBackground(Qt::yellow);
    editor->setExtraSelections({found});
    EXPECT_EQ(covers(), 7);
    EXPECT_EQ(editor->extraSelections().size(), 8);

    // Undo takes the item back and the numbers with it; the marks paint without trouble.
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(RichText::listMark(block(QStringLiteral("five"))), QStringLiteral("5."));
    EXPECT_EQ(covers(), 6);
    EXPECT_FALSE(editor->viewport()->grab().isNull());
}

// Another document loaded over a list (the reader's next chapter, the editor's next file)
// drops the covers of the old one only once the load is over: the document is still walking
// its cursors while it reports the change (the sanitizer run catches a cursor freed then).
TEST_F(ListNumbersEditorTest, LoadingOverAListKeepsTheDocumentsCursorsWhole)
{
    const QString lists = QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/list-numbers.rtf");
    const QString notes = QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/notes.rtf");
    showActive();
    for (const QString& file : {lists, notes, lists, lists, notes}) {
        editor->LoadFromFile(file);
        QCoreApplication::processEvents();
        EXPECT_EQ(covers(), file == lists ? 6 : 0) << file.toStdString();
    }
}
