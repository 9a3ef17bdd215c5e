// The numbers of list paragraphs: what a file gives (levels and override entries that start
// elsewhere than 1, numbering that goes on across other paragraphs, entries of one list that
// share its numbering, an entry that restarts it), kept through writing and reading, shown
// over Qt's own marks, printed, and renumbered while the author edits.

#include "richtext/DocumentPrint.h"
#include "richtext/ListMarks.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

#include <gmock/gmock.h>

namespace {

QByteArray fixture()
{
    QFile file(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/list-numbers.rtf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Each paragraph as its mark (empty when none) and its text.
using TMarks = std::vector<std::pair<QString, QString>>;

TMarks marksOf(const QTextDocument& document)
{
    TMarks out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (!block.text().isEmpty()) out.emplace_back(RichText::listMark(block), block.text());
    return out;
}

// What the fixture's paragraphs show, as its \listtext gives them.
const TMarks kExpected = {
    {"", "A list that starts at four:"},
    {"4.", "four"},
    {"5.", "five"},
    {"a)", "sub a"},
    {"b)", "sub b"},
    {"6.", "six"},
    {"a)", "sub again"}, // a higher level came between: the level starts anew
    {"", "An unnumbered paragraph."},
    {"7.", "seven"}, // counts on after a paragraph of no list
    {"1.", "one"},
    {"2.", "two"},  // another entry of the same list shares its numbering
    {"10.", "ten"}, // an entry that restarts the list at 10
    {"11.", "eleven"},
    {"3.", "three"}, // the shared numbering goes on after the restarted entry
    {"", "The end."},
};

QTextBlock blockWithText(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text() == text) return block;
    return {};
}

} // namespace

TEST(RtfListNumbers, ParagraphsShowTheNumbersTheFileGivesAndKeepThemThroughWriting)
{
    QTextDocument document;
    Rtf::read(fixture(), document);
    EXPECT_EQ(marksOf(document), kExpected);
    EXPECT_EQ(RichText::listItemNumber(blockWithText(document, QStringLiteral("ten"))), 10);
    EXPECT_EQ(RichText::listItemNumber(blockWithText(document, QStringLiteral("The end."))), 0);

    // The writer's marks and numbering read back the same, twice over.
    const QByteArray written = Rtf::write(document);
    EXPECT_THAT(written.toStdString(), ::testing::HasSubstr("{\\listtext 10.\\tab}"));
    // Readers that number by the override entry find the start there too.
    EXPECT_THAT(written.toStdString(),
                ::testing::HasSubstr("{\\lfolevel\\listoverridestartat\\levelstartat10}"));
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(marksOf(again), kExpected);
    EXPECT_EQ(Rtf::write(again), written);
    EXPECT_EQ(RichText::visibleText(again), RichText::visibleText(document));
}

TEST(RtfListNumbers, NumbersAreWrittenInEachStyle)
{
    const struct
    {
        int number;
        QTextListFormat::Style style;
        const char* text;
    } cases[] = {
        {4, QTextListFormat::ListDecimal, "4"},       {0, QTextListFormat::ListDecimal, "0"},
        {28, QTextListFormat::ListLowerAlpha, "ab"},  {3, QTextListFormat::ListUpperAlpha, "C"},
        {14, QTextListFormat::ListLowerRoman, "xiv"}, {1999, QTextListFormat::ListUpperRoman, "MCMXCIX"},
        {0, QTextListFormat::ListUpperRoman, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RichText::listNumberText(c.number, c.style), QLatin1String(c.text)) << c.number;
}

// The marks drawn over Qt's: exactly the paragraphs of lists that start elsewhere than 1,
// each drawn with the mark RichText::listMark gives, and Qt's own kept from showing.
TEST(RtfListNumbers, TheLayoutsOwnMarksAreCoveredWhereTheyDiffer)
{
    QTextDocument document;
    Rtf::read(fixture(), document);
    document.setTextWidth(500);
    TListMarks marks(document);
    marks.Refresh();
    QStringList covered;
    for (const auto& cover : marks.Covers()) {
        const QTextBlock block = document.findBlock(cover.cursor.selectionEnd() - 1);
        covered << block.text();
        EXPECT_TRUE(cover.format.hasProperty(TListMarks::kCoverProperty));
        EXPECT_LT(cover.cursor.selectionStart(), block.position());
    }
    EXPECT_EQ(covered, QStringList({"four", "five", "six", "seven", "ten", "eleven"}));
    const QTextBlock four = blockWithText(document, QStringLiteral("four"));
    EXPECT_EQ(TListMarks::QtMark(four), QStringLiteral("1."));
    EXPECT_TRUE(TListMarks::Differs(four));
    EXPECT_FALSE(TListMarks::Differs(blockWithText(document, QStringLiteral("one"))));

    // Drawn by the layout with the covers, the place of the first mark stays blank; the marks
    // drawn there then are the document's.
    auto render = [&](bool covers, bool draw) {
        QImage image(500, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        if (covers) context.selections = marks.Covers();
        document.documentLayout()->draw(&painter, context);
        if (draw) marks.Draw(painter, QRectF(image.rect()), context.palette);
        return image;
    };
    QRectF text = document.documentLayout()->blockBoundingRect(four);
    text.setLeft(text.left() + four.layout()->lineAt(0).naturalTextRect().left());
    const QRect markArea(0, int(text.top()), int(text.left()) - 1, int(text.height()));
    auto inked = [&](const QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    };
    const QImage plain = render(false, false);
    const QImage covered2 = render(true, false);
    const QImage ours = render(true, true);
    EXPECT_TRUE(inked(plain, markArea));
    EXPECT_FALSE(inked(covered2, markArea));
    EXPECT_TRUE(inked(ours, markArea));
    // The text itself is drawn the same with or without covers.
    const QRect textArea = text.toRect().intersected(plain.rect());
    EXPECT_EQ(plain.copy(textArea), covered2.copy(textArea));
}

// Enter after an item adds one numbered from the item, and the items after it count on;
// taking it out of the list again gives the numbers back.
TEST(RtfListNumbers, EditingRenumbersTheItemsAfter)
{
    QTextDocument document;
    Rtf::read(fixture(), document);
    QTextCursor cursor(blockWithText(document, QStringLiteral("four")));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("new"));
    const TMarks after = marksOf(document);
    EXPECT_EQ(after[2], std::make_pair(QStringLiteral("5."), QStringLiteral("new")));
    EXPECT_EQ(after[3], std::make_pair(QStringLiteral("6."), QStringLiteral("five")));
    EXPECT_EQ(after[6], std::make_pair(QStringLiteral("7."), QStringLiteral("six")));
    EXPECT_EQ(after[9], std::make_pair(QStringLiteral("8."), QStringLiteral("seven")));

    TListMarks marks(document);
    marks.Refresh();
    EXPECT_EQ(marks.Covers().size(), 7);

    cursor.block().textList()->remove(cursor.block());
    EXPECT_EQ(RichText::listMark(blockWithText(document, QStringLiteral("five"))), QStringLiteral("5."));
    EXPECT_EQ(RichText::listMark(blockWithText(document, QStringLiteral("seven"))), QStringLiteral("7."));
}

// A copy of list items pasted elsewhere is a list of its own that starts where the original
// did, on screen and when written and read back.
TEST(RtfListNumbers, PastedItemsKeepTheirOwnNumbersThroughWriting)
{
    QTextDocument document;
    Rtf::read(fixture(), document);
    QTextCursor copy(blockWithText(document, QStringLiteral("four")));
    copy.setPosition(blockWithText(document, QStringLiteral("five")).position() + 4, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment = copy.selection();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    end.insertFragment(fragment);
    TMarks shown = marksOf(document);
    ASSERT_GE(shown.size(), 2u);
    const TMarks pasted(shown.end() - 2, shown.end());
    EXPECT_EQ(pasted, TMarks({{"4.", "four"}, {"5.", "five"}}));

    QTextDocument again;
    Rtf::read(Rtf::write(document), again);
    EXPECT_EQ(marksOf(again), shown);
}

// Paper shows the document's numbers, not the layout's.
TEST(RtfListNumbers, PrintShowsTheSameNumbers)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTextDocument document;
    Rtf::read(fixture(), document);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    {
        QPdfWriter writer(pdf);
        PrintDocument(document, writer);
    }
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    EXPECT_THAT(lines, ::testing::IsSupersetOf({QStringLiteral("4. four"), QStringLiteral("5. five"),
                                                QStringLiteral("7. seven"), QStringLiteral("10. ten"),
                                                QStringLiteral("11. eleven"), QStringLiteral("3. three")}));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(QStringLiteral("1. four"))));
}
