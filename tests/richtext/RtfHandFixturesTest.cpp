// Documents as writers in the wild make them, cut down by hand to the fault each one shows
// (tests/richtext/fixtures/, described in SOURCES.md there): pictures in shapes and objects,
// bytes after the document, footnote and endnote marks, the tab of a hanging indent. Each goes
// through the reader and the writer.

#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "richtext/TextAttributes.h"
#include "tests/richtext/RichTextDump.h"
#include "tests/richtext/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/") + QLatin1String(name);
}

QTextCharFormat formatOf(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text) return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

} // namespace

TEST(RtfHandFixtures, PicturesInShapesAndObjectsShowAndComeBack)
{
    const QByteArray rtf = test::readFile(fixture("pictures-in-shapes.rtf"));
    QTextDocument doc;
    Rtf::read(rtf, doc);
    // The shape's PNG and not its result's WMF; the new form and not the old; the old form
    // alone; the object with the EMF of its result; the lone WMF.
    const QList<QTextImageFormat> pictures = test::picturesOf(doc);
    ASSERT_EQ(pictures.size(), 5);
    const RichText::TPictureKind kinds[] = {RichText::TPictureKind::Png, RichText::TPictureKind::Png,
                                            RichText::TPictureKind::Png, RichText::TPictureKind::Emf,
                                            RichText::TPictureKind::Wmf};
    const QColor colours[] = {Qt::red, Qt::blue, QColor(0, 160, 0)};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto picture = RichText::pictureOf(pictures[i]);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Kind, kinds[i]);
        const QImage shown = RichText::imageOf(doc, pictures[i]);
        ASSERT_FALSE(shown.isNull());
        if (i < 3) {
            EXPECT_EQ(shown.pixelColor(0, 0), colours[i]);
        }
    }
    EXPECT_EQ(pictures[0].width(), 40); // 600 twips
    EXPECT_TRUE(pictures[3].hasProperty(RichText::ObjectGroup));
    // A metafile Qt cannot draw shows as a frame of the picture's size (1 x 0.5 inch).
    EXPECT_DOUBLE_EQ(pictures[4].width(), 96);
    EXPECT_DOUBLE_EQ(pictures[4].height(), 48);
    EXPECT_EQ(RichText::imageOf(doc, pictures[4]).size(), QSize(96, 48));
    EXPECT_EQ(
        RichText::visibleText(doc),
        QStringLiteral("A floating picture in a shape:\r\nNew and old forms of one picture:\r\n"
                       "An old form alone:\r\nAn object shown by its result:\r\nA metafile alone:\r\n"));

    // Written back: every picture with its bytes, the metafile unchanged, the object whole.
    const QByteArray written = Rtf::write(doc);
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
    const QList<QTextImageFormat> back = test::picturesOf(again);
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(RichText::pictureOf(back[4])->Data, RichText::pictureOf(pictures[4])->Data);
    const qsizetype object = rtf.indexOf("{\\object");
    const qsizetype objectEnd = rtf.indexOf("}}}}", object) + 4;
    EXPECT_THAT(written.toStdString(), HasSubstr(rtf.mid(object, objectEnd - object).toStdString()));
}

TEST(RtfHandFixtures, NothingAfterTheDocumentsEndIsRead)
{
    TRichTextBuffer buffer;
    buffer.LoadFromFile(fixture("trailing-junk.rtf"));
    const QString text = RichText::visibleText(*buffer.Document());
    EXPECT_EQ(text, QStringLiteral("The end of the document.\r\n"));
    QTextDocument again;
    Rtf::read(buffer.Content(), again);
    EXPECT_EQ(RichText::visibleText(again), text);
}

TEST(RtfHandFixtures, NoteMarksShowTheirNumbersAndKeepTheirNotes)
{
    const QByteArray rtf = test::readFile(fixture("notes.rtf"));
    QTextDocument doc;
    Rtf::read(rtf, doc);
    EXPECT_EQ(RichText::visibleText(doc),
              QStringLiteral("A sentence with a note1 and another2.\r\nAn endnote herei and a mark of the "
                             "author's own*.\r\n"));
    const struct
    {
        const char* mark;
        const char* tip;
        bool endnote, automatic;
    } marks[] = {
        {"1", "The first note's text.\nWith a second paragraph.", false, true},
        {"2", "The second note.", false, true},
        {"i", "The endnote.", true, true},
        {"*", "* A starred note.", false, false},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(m.mark);
        const QTextCharFormat format = formatOf(doc, QString::fromLatin1(m.mark));
        EXPECT_EQ(format.toolTip(), QString::fromLatin1(m.tip));
        EXPECT_EQ(format.boolProperty(RichText::NoteEndnote), m.endnote);
        EXPECT_EQ(format.boolProperty(RichText::NoteAuto), m.automatic);
        if (m.automatic) {
            EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignSuperScript);
        }
    }
    // Written back: the marks as marks, each note's group unchanged.
    const QByteArray written = Rtf::write(doc);
    for (const char* group :
         {"{\\footnote\\pard\\plain{\\super\\chftn} The first note's text.\\par With a second "
          "paragraph.}",
          "{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} The endnote.}",
          "*{\\footnote\\pard\\plain * A starred note.}"})
        EXPECT_THAT(written.toStdString(), HasSubstr(group));
    EXPECT_EQ(written.count("\\chftn{\\footnote"), 3);
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(doc).toStdString());
    EXPECT_EQ(Rtf::write(again), written);

    // The document's numbering goes with the notes, so the marks keep their numbers; a note
    // cut short keeps its mark; a mark without its note is none.
    const struct
    {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ftnstart5\\ftnnauc\\aftnnar a{\\super\\chftn}{\\footnote "
         "x}b{\\super\\chftn}{\\footnote\\ftnalt y}}",
         "aEb1"},
        {"{\\rtf1 a{\\super\\chftn}{\\footnote cut short", "a1"},
        {"{\\rtf1 a{\\super\\chftn}b{\\super\\chftn}{\\footnote x}}", "ab1"},
        // A note starts its group: elsewhere the word ends the group's reading.
        {"{\\rtf1 a{\\b x\\footnote y}z}", "axz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        QTextDocument first, second;
        Rtf::read(QByteArray(c.rtf), first);
        EXPECT_EQ(RichText::visibleText(first), QString::fromLatin1(c.text));
        Rtf::read(Rtf::write(first), second);
        EXPECT_EQ(RichText::visibleText(second), QString::fromLatin1(c.text));
    }
}

TEST(RtfHandFixtures, TheTabOfAHangingIndentLandsAtTheIndent)
{
    const QByteArray rtf = test::readFile(fixture("hanging-indent.rtf"));
    TRichTextBuffer buffer;
    buffer.LoadFromFile(fixture("hanging-indent.rtf"));
    QTextDocument& doc = *buffer.Document();
    doc.setDocumentMargin(0);
    doc.setTextWidth(600);
    doc.documentLayout()->documentSize();
    // Where the text after the first tab starts, from the margin, in twips.
    auto afterTab = [&](int paragraph) {
        const QTextBlock block = doc.findBlockByNumber(paragraph);
        const int tab = int(block.text().indexOf(u'\t'));
        const QTextLine line = block.layout()->lineForTextPosition(tab + 1);
        return RichText::pixelsToTwips(line.cursorToX(tab + 1) + block.layout()->position().x());
    };
    EXPECT_EQ(afterTab(0), 720);  // the implicit stop at the indent
    EXPECT_EQ(afterTab(1), 720);  // the stated stop at the indent
    EXPECT_EQ(afterTab(2), 1080); // a stated stop before the indent comes first
    EXPECT_EQ(doc.findBlockByNumber(3).blockFormat().tabPositions().size(), 0);

    // The implicit stop is not written; stated stops are, where they were.
    const QByteArray written = buffer.Content();
    EXPECT_EQ(written.count("\\tx"), 2);
    EXPECT_THAT(written.toStdString(), HasSubstr("\\fi-360\\li720\\tx720"));
    EXPECT_THAT(written.toStdString(), HasSubstr("\\fi-720\\li1440\\tx1080"));

    // New indents from the paragraph dialog move the implicit stop with them.
    QTextBlockFormat format = doc.firstBlock().blockFormat();
    RichText::setIndents(format, RichText::TIndents{1440, -720, 0}, false);
    ASSERT_EQ(format.tabPositions().size(), 1);
    EXPECT_EQ(RichText::pixelsToTwips(format.tabPositions()[0].position), 720);
    EXPECT_TRUE(RichText::tabStopsOf(format).isEmpty());
}
