// The structure of what word processors write besides plain paragraphs: tables inside table
// cells, text boxes, pictures Qt cannot draw, and the end of a document after a list. Each
// goes through the reader and the writer.

#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/richtext/RichTextDump.h"
#include "tests/richtext/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/") + QLatin1String(name);
}

// The tables directly inside a frame (the document's root frame, a table cell's tables are
// found through the cell's frame iterator).
QList<QTextTable*> tablesIn(QTextFrame::iterator begin, QTextFrame::iterator end)
{
    QList<QTextTable*> out;
    for (auto it = begin; it != end && !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) out.append(table);
    return out;
}

// The paragraphs directly inside a cell (not those of tables in it), as text.
QStringList paragraphsIn(const QTextTableCell& cell)
{
    QStringList out;
    for (auto it = cell.begin(); it != cell.end() && !it.atEnd(); ++it)
        if (!it.currentFrame() && !it.currentBlock().text().isEmpty()) out.append(it.currentBlock().text());
    return out;
}

QString cellText(const QTextTable* table, int row, int column)
{
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    cursor.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The document written and read back.
void roundTrip(const QTextDocument& doc, QTextDocument& again)
{
    Rtf::read(Rtf::write(doc), again);
}

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, qint64 v)
{
    put16(out, int(v & 0xFFFF));
    put16(out, int((v >> 16) & 0xFFFF));
}

// A Windows metafile of `extent` x `extent` units that draws a red bitmap of 2 x 2 pixels
// over `drawn` x `drawn` of them.
QByteArray metafileWithBitmap(int extent, int drawn)
{
    QByteArray dib;
    put32(dib, 40);
    put32(dib, 2);
    put32(dib, 2);
    put16(dib, 1);
    put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    for (int row = 0; row < 2; ++row)
        dib.append(QByteArray::fromHex("0000ff0000ff0000"));
    QByteArray records;
    put32(records, 5); // META_SETWINDOWEXT
    put16(records, 0x020C);
    put16(records, extent);
    put16(records, extent);
    put32(records, (28 + dib.size()) / 2); // META_STRETCHDIB
    put16(records, 0x0F43);
    put32(records, 0x00CC0020);
    put16(records, 0);
    for (int v : {2, 2, 0, 0, drawn, drawn, 0, 0})
        put16(records, v);
    records += dib;
    put32(records, 3); // end of file
    put16(records, 0);
    QByteArray wmf;
    put16(wmf, 1);
    put16(wmf, 9);
    put16(wmf, 0x0300);
    put32(wmf, (18 + records.size()) / 2);
    put16(wmf, 0);
    put32(wmf, (28 + dib.size()) / 2);
    put16(wmf, 0);
    return wmf + records;
}

} // namespace

TEST(RtfStructure, NestedTableIsBuiltInsideItsCellAndComesBackTheSame)
{
    QTextDocument doc;
    Rtf::read(test::readFile(fixture("nested-table.rtf")), doc);
    const QList<QTextTable*> outer = tablesIn(doc.rootFrame()->begin(), doc.rootFrame()->end());
    ASSERT_EQ(outer.size(), 1);
    const QTextTable* table = outer.front();
    EXPECT_EQ(table->rows(), 1);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("Outer A"));
    EXPECT_EQ(cellText(table, 0, 1), QStringLiteral("Outer B"));
    // The third cell: a paragraph, the inner table, a paragraph.
    const QTextTableCell cell = table->cellAt(0, 2);
    EXPECT_EQ(paragraphsIn(cell), (QStringList{QStringLiteral("Outer C, before the inner table."),
                                               QStringLiteral("Outer C, after the inner table.")}));
    const QList<QTextTable*> inner = tablesIn(cell.begin(), cell.end());
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner.front()->rows(), 2);
    EXPECT_EQ(inner.front()->columns(), 2);
    EXPECT_EQ(cellText(inner.front(), 0, 0), QStringLiteral("Inner 1"));
    EXPECT_EQ(cellText(inner.front(), 1, 1), QStringLiteral("Inner 4"));
    EXPECT_EQ(
        RichText::visibleText(doc),
        QStringLiteral("Before the table.\r\nOuter A\tOuter B\tOuter C, before the inner table. Inner 1 "
                       "Inner 2 Inner 3 Inner 4 Outer C, after the inner table.\r\nAfter the table.\r\n"));

    // Written in Word's form, which RichEdit reads, and read back the same.
    const QByteArray written = Rtf::write(doc);
    EXPECT_THAT(written.toStdString(), HasSubstr("\\itap2 Inner 1\\nestcell"));
    EXPECT_THAT(written.toStdString(), HasSubstr("{\\*\\nesttableprops\\trowd"));
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
    EXPECT_EQ(Rtf::write(again), written);
}

// Word, pandoc and an older library each write nested tables their own way.
TEST(RtfStructure, NestedTablesOfOtherWritersKeepTheirLevels)
{
    TW_REQUIRE_SHARED_FIXTURES();
    const struct
    {
        const char* file;
        const char* deepest; // a cell's text at the deepest level
        int depth;
    } cases[] = {
        {"docsharp-Nested_table_Word.rtf", "Nested table, row 2, cell 2", 2},
        {"pandoc-table_nested.rtf", "Deep D", 3},
        {"rtfpipe-phprtflite-nested_tables.rtf", "three times nested table II", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        Rtf::read(test::readFile(test::sharedFixtures(QStringLiteral("rtf")) + u'/' + QLatin1String(c.file)),
                  doc);
        const QTextBlock block = doc.find(QString::fromLatin1(c.deepest)).block();
        ASSERT_TRUE(block.isValid());
        int depth = 0;
        for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame; frame = frame->parentFrame())
            if (qobject_cast<QTextTable*>(frame)) ++depth;
        EXPECT_EQ(depth, c.depth);
        // One table at the top, whose cells hold the others.
        EXPECT_EQ(tablesIn(doc.rootFrame()->begin(), doc.rootFrame()->end()).size(), 1);
        QTextDocument again;
        roundTrip(doc, again);
        EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
    }
}

TEST(RtfStructure, TextBoxesShowTheirParagraphsBeforeTheirAnchor)
{
    QTextDocument doc;
    Rtf::read(test::readFile(fixture("text-box.rtf")), doc);
    // The shape's text once (not again from its result), before the paragraph it is anchored
    // in; the drawing object's text in the cell it stands in.
    EXPECT_EQ(
        RichText::visibleText(doc),
        QStringLiteral("Before the box.\r\nFirst line of the box\r\nSecond line\r\nThe anchor paragraph.\r\n"
                       "Old drawing box In a cell\r\nAfter.\r\n"));
    const QList<QTextTable*> tables = tablesIn(doc.rootFrame()->begin(), doc.rootFrame()->end());
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(paragraphsIn(tables.front()->cellAt(0, 0)),
              (QStringList{QStringLiteral("Old drawing box"), QStringLiteral("In a cell ")}));

    // Written back as ordinary paragraphs.
    const QByteArray written = Rtf::write(doc);
    EXPECT_THAT(written.toStdString(), Not(HasSubstr("shp")));
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
}

TEST(RtfStructure, PicturesQtCannotDrawShowAFrameOfTheirSizeAndKeepTheirBytes)
{
    const QByteArray small = metafileWithBitmap(1000, 10);
    const QByteArray whole = metafileWithBitmap(1000, 1000);
    const QByteArray rtf = "{\\rtf1 a{\\pict\\wmetafile8\\picw2540\\pich1270 " + small.toHex() +
                           "}b{\\pict\\emfblip\\picw2540\\pich1270 0100000020000000}"
                           "c{\\pict\\macpict\\picwgoal1440\\pichgoal720 0a0b0c}"
                           "d{\\pict\\pmmetafile1\\picwgoal1440\\pichgoal720 0d0e}"
                           "e{\\pict\\picwgoal1440\\pichgoal720 0f10}"
                           "f{\\pict\\wmetafile8\\picw2540\\pich1270 " +
                           whole.toHex() + "}}";
    QTextDocument doc;
    Rtf::read(rtf, doc);
    const QList<QTextImageFormat> pictures = test::picturesOf(doc);
    ASSERT_EQ(pictures.size(), 6);
    const QByteArray data[] = {small,
                               QByteArray::fromHex("0100000020000000"),
                               QByteArray::fromHex("0a0b0c"),
                               QByteArray::fromHex("0d0e"),
                               QByteArray::fromHex("0f10"),
                               whole};
    const QByteArray written = Rtf::write(doc);
    QTextDocument again;
    Rtf::read(written, again);
    const QList<QTextImageFormat> back = test::picturesOf(again);
    ASSERT_EQ(back.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // One inch by half an inch, the frame or the picture drawn to fill it.
        EXPECT_DOUBLE_EQ(pictures[i].width(), 96);
        EXPECT_DOUBLE_EQ(pictures[i].height(), 48);
        EXPECT_EQ(RichText::pictureOf(pictures[i])->Data, data[i]);
        EXPECT_EQ(RichText::pictureOf(back[i])->Data, data[i]);
        const QImage shown = RichText::imageOf(doc, pictures[i]);
        if (i == 5) {
            // A metafile that is one bitmap over its whole extent shows the bitmap.
            EXPECT_EQ(shown.size(), QSize(2, 2));
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
        } else {
            // A metafile that draws a bitmap in a corner is not that bitmap.
            ASSERT_EQ(shown.size(), QSize(96, 48));
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(0xA0, 0xA0, 0xA0));
            EXPECT_EQ(shown.pixelColor(2, 24), QColor(0xF2, 0xF2, 0xF2));
        }
    }
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
}

// The empty paragraph after the last \par of a list is the document's end, not one more item.
TEST(RtfStructure, NoEmptyListItemAfterTheLastOne)
{
    const char* legacy =
        "{\\rtf1 \\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}{\\pntext 1.\\tab}One\\par"
        "{\\pntext 2.\\tab}Two\\par}";
    QTextDocument doc;
    Rtf::read(QByteArray(legacy), doc);
    EXPECT_EQ(RichText::visibleText(doc), QStringLiteral("1.\tOne\r\n2.\tTwo\r\n"));
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);

    TW_REQUIRE_SHARED_FIXTURES();
    QTextDocument google;
    Rtf::read(test::readFile(test::sharedFixtures(QStringLiteral("rtf")) +
                             QStringLiteral("/rtfpipe-ListGoogle.rtf")),
              google);
    EXPECT_THAT(RichText::visibleText(google).toStdString(), Not(HasSubstr("3.")));
    EXPECT_TRUE(RichText::visibleText(google).endsWith(QStringLiteral("2.\tItem 2\r\n")));
    QTextDocument again;
    roundTrip(google, again);
    EXPECT_EQ(RichText::visibleText(again), RichText::visibleText(google));
}
