/*
 * Tests the RTF writer by reading RTF or building documents in code, writing them, and reading the
 * output back. Most tests compare dumps or visible text before and after, so reader and writer are
 * checked together. Other tests check the output bytes directly: the header, line ends, 7-bit
 * bytes, balanced groups, line length, character escapes and object groups copied verbatim.
 * `richDocument` is the shared input for the round-trip, format and pandoc tests.
 */
#include "richtext/RtfWriter.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/TextAttributes.h"
#include "tests/richtext/RichTextDump.h"
#include "tests/richtext/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A document with every attribute, structure and kind of content the engine carries.
QByteArray richDocument()
{
    // The same 5 x 3 PNG, as hex, appears twice below: once as a plain picture and once as the
    // result picture of the embedded object.
    const QByteArray png = test::pngBytes(5, 3, Qt::darkGreen).toHex();
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New "
           "Roman;}{\\f1\\fswiss\\fcharset204 Arial;}}"
           "{\\colortbl;\\red200\\green10\\blue10;\\red0\\green128\\blue0;}"
           "\\pard\\qc\\sb240\\sa120\\fs32\\b Title\\b0\\par"
           "\\pard\\fi-360\\li720\\ri360\\sl360\\slmult1\\tx1440\\tqr\\tx5000\\fs20 Plain {\\i italic} {\\ul "
           "under} "
           "{\\strike gone} {\\cf1 red} {\\highlight2 marked} x{\\super 2} H{\\sub 2}O {\\protect locked} "
           "{\\v secret} {\\disabled grey} {\\f1 \\'c0\\'e1\\'e2} \\u937 ?\\u-10179 ?\\u-8704 ? "
           "caf\\'e9\\tab end\\line next\\par"
           "\\pard\\pagebb\\sl-300\\slmult0 {\\field{\\*\\fldinst{HYPERLINK \"http://example.com/?q=a "
           "b\"}}{\\fldrslt link}} "
           "{\\field{\\*\\fldinst{HYPERLINK \\\\l \"mark\"}}{\\fldrslt anchor}}\\par"
           "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 bullet one\\par"
           "{\\pntext\\'b7\\tab}bullet two\\par"
           "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}\\fi-360\\li720 number one\\par"
           "{\\pntext 2.\\tab}number two\\par"
           "\\pard picture {\\pict\\pngblip\\picw5\\pich3\\picwgoal750\\pichgoal450 " +
           png +
           "} and metafile {\\pict\\wmetafile8\\picw1000\\pich500\\picwgoal567\\pichgoal283 0100090000030e00}"
           " and object {\\object\\objemb{\\*\\objclass Pkg}\\objw300\\objh300{\\*\\objdata 0105\\bin2 }{}"
           "{\\result{\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
           png +
           "}}}\\par"
           "\\trowd\\trgaph108\\trleft0\\clbrdrt\\brdrs\\clvmgf\\clcbpat2\\cellx2000\\clmgf\\cellx4000\\clmrg"
           "\\cellx6000"
           "\\pard\\intbl tall\\cell wide\\cell\\cell\\row"
           "\\trowd\\trgaph108\\trleft0\\clvmrg\\cellx2000\\cellx4000\\cellx6000"
           "\\pard\\intbl\\cell\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell"
           "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables x\\par}"
           "\\pard\\intbl\\itap1 b\\cell c\\par c2\\cell\\row"
           "\\pard last\\par}";
}

} // namespace

// The dump compares the full structure and formatting, not just the text, so any attribute lost in
// writing or reading makes this test fail.
TEST(RtfWriter, ReadingTheOutputGivesBackTheSameDocument)
{
    QTextDocument original;
    Rtf::read(richDocument(), original);
    const QByteArray written = Rtf::write(original);
    QTextDocument again;
    Rtf::read(written, again);
    EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(original).toStdString());
    // Writing is deterministic, also for the document read back.
    EXPECT_EQ(Rtf::write(original), written);
    // Writing the read-back document gives the same bytes, so a second round trip changes nothing.
    EXPECT_EQ(Rtf::write(again), written);
    // The pictures and the object came through byte for byte.
    EXPECT_THAT(written.toStdString(), HasSubstr("0100090000030e00"));
    // The two bytes after `\bin2` and its space are `}{`. They are binary data inside the object
    // group, not group marks, and must be copied unchanged.
    EXPECT_THAT(
        written.toStdString(),
        HasSubstr("{\\object\\objemb{\\*\\objclass Pkg}\\objw300\\objh300{\\*\\objdata 0105\\bin2 }{}"));
}

TEST(RtfWriter, OutputIsPlainSevenBitRtfWithCrLfLines)
{
    QTextDocument doc;
    Rtf::read(richDocument(), doc);
    const QByteArray out = Rtf::write(doc);
    EXPECT_TRUE(out.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
    EXPECT_TRUE(out.endsWith("}\r\n"));
    EXPECT_THAT(out.toStdString(), HasSubstr("{\\fonttbl{\\f0\\fnil\\fcharset0 "));
    EXPECT_THAT(out.toStdString(), HasSubstr("{\\colortbl ;"));
    // Line ends are CR LF; bytes are 7-bit; groups balance, the document's group closing last.
    int depth = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        // Rejects every control byte except CR and LF.
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n') << i;
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << i;
        // Each LF must follow a CR, and the next check requires each CR to come before an LF, so
        // only CR LF pairs appear.
        ASSERT_EQ(c == '\n', i > 0 && out[i - 1] == '\r' && c == '\n') << i;
        ASSERT_EQ(c == '\r', i + 1 < out.size() && out[i + 1] == '\n' && c == '\r') << i;
        // A `\bin` payload is skipped unchecked, because its raw bytes may be braces. For `\bin2
        // }{`: j stops after the digit, the space adds 1, and i = j + 1 + 2 - 1, so the loop's
        // `++i` lands on the first byte after the payload.
        if (c == '\\' && out.mid(i, 4) == "\\bin") {
            qsizetype j = i + 4;
            int n = 0;
            while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])))
                n = n * 10 + (out[j++] - '0');
            i = j + (j < out.size() && out[j] == ' ') + n - 1;
            continue;
        }
        if (c == '\\') {
            ++i; // an escaped brace is no group
            continue;
        }
        // Brace depth, ignoring escaped braces and `\bin` data.
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (c == '}') {
            // Depth may return to zero only at the document's closing brace. That brace is
            // followed only by CR LF, which makes `i + 3 == out.size()`.
            ASSERT_TRUE(depth > 0 || i + 3 == out.size()) << i;
        }
    }
    // Every group opened is closed.
    EXPECT_EQ(depth, 0);
}

TEST(RtfWriter, LongTextIsBrokenIntoShortLinesThatReadBackUnchanged)
{
    // Plain spans, escapes and format changes, long enough for many line breaks.
    QString text;
    // Each "word " is 5 characters, each tab 1, and each "café{x} " 8. That is enough text to need
    // many breaks and to mix plain text with escapes.
    for (int i = 0; i < 400; ++i)
        text += i % 37 == 0   ? QStringLiteral("caf\u00e9{x} ")
                : i % 11 == 0 ? QStringLiteral("\t")
                              : QStringLiteral("word ");
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(text.left(700));
    // Characters 700 to 999 are bold. The inserts before and after use no bold, so the output
    // holds two format changes.
    cursor.insertText(text.mid(700, 300), bold);
    cursor.insertText(text.mid(1000), QTextCharFormat());
    const QByteArray out = Rtf::write(doc);
    for (const QByteArray& line : out.split('\n'))
        EXPECT_LE(line.size(), 220) << line.constData();
    QTextDocument back;
    Rtf::read(out, back);
    EXPECT_EQ(back.toPlainText(), text);
    QTextCursor inBold(&back);
    // A cursor's char format is the format of the character before its position: 801 tests
    // character 800, inside the bold span, and 1001 tests character 1000, just after it.
    inBold.setPosition(801);
    EXPECT_TRUE(inBold.charFormat().fontWeight() >= QFont::Bold);
    inBold.setPosition(1001);
    EXPECT_FALSE(inBold.charFormat().fontWeight() >= QFont::Bold);
}

TEST(RtfWriter, CharactersAreWrittenInTheirEscapes)
{
    const struct
    {
        const char16_t* text;
        const char* rtf;
    } cases[] = {
        {u"caf\u00e9", "caf\\'e9"},
        {u"\u20ac\u2026", "\\'80\\'85"},
        {u"\u03a9", "\\u937 ?"},
        {u"\U0001F600", "\\u-10179 ?\\u-8704 ?"},
        {u"a{b}c\\", "a\\{b\\}c\\\\"},
        {u"a\tb", "a\\tab b"},
        {u"a\u00a0b\u00adc\u2011d", "a\\~b\\-c\\_d"},
        {u"l1\u2028l2", "l1\\line l2"},
        {u"\u0081", "\\u129 ?"},
        {u"1 \\u", "1 \\\\u"},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        QTextCursor(&doc).insertText(QString::fromUtf16(c.text));
        const QByteArray out = Rtf::write(doc);
        EXPECT_THAT(out.toStdString(), HasSubstr(c.rtf)) << c.rtf;
        QTextDocument back;
        Rtf::read(out, back);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << c.rtf;
    }
}

TEST(RtfWriter, WritesWhatTheEditorMadeWithoutRtfBehindIt)
{
    // Text in the document's default font, a picture that is only an image, a list with Qt's
    // own indent, a resized picture.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 9));
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("plain "));
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // The image exists only as a document resource, with no RTF picture bytes behind it. The
    // writer has to encode it itself.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:1")), image);
    QTextImageFormat imageFormat;
    imageFormat.setName(QStringLiteral("mem:1"));
    imageFormat.setWidth(40);
    imageFormat.setHeight(20);
    cursor.insertImage(imageFormat);
    cursor.insertBlock();
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDecimal);
    cursor.createList(listFormat);
    cursor.insertText(QStringLiteral("item"));

    QTextDocument back;
    Rtf::read(Rtf::write(doc), back);
    EXPECT_EQ(RichText::visibleText(back), QStringLiteral("plain \r\n1.\titem"));
    const QTextCharFormat plain = back.begin().begin().fragment().charFormat();
    // The font and size come from the document's default font, not from any format on the text.
    EXPECT_EQ(TTextAttributes::FromFormat(plain, back.defaultFont()).Name, QStringLiteral("Courier New"));
    EXPECT_EQ(plain.fontPointSize(), 9);
    QTextImageFormat picture;
    for (auto it = back.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) picture = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(picture.isValid());
    // 40 px is the width set on the image format, not the image's own 4 px.
    EXPECT_NEAR(picture.width(), 40, 0.01);
    const QImage shown = RichText::imageOf(back, picture);
    EXPECT_EQ(shown.size(), QSize(4, 2));
    EXPECT_EQ(shown.pixelColor(3, 1), QColor(Qt::magenta));
    // Qt's list indent (one step of 40 pixels) is the paragraph's left indent.
    EXPECT_EQ(RichText::indentsOf(back.lastBlock()).left, 600);

    // A picture read from RTF and then shown larger is written at its new size.
    QTextDocument read;
    Rtf::read("{\\rtf1{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + test::pngBytes(2, 2, Qt::red).toHex() +
                  "}}",
              read);
    QTextCursor resize(&read);
    resize.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextImageFormat larger = resize.charFormat().toImageFormat();
    larger.setWidth(60);
    larger.setHeight(30);
    resize.setCharFormat(larger);
    // 300 twips is 20 px. The new 60 x 30 px size must be written as 60 × 15 = 900 and 30 × 15 =
    // 450 twips.
    EXPECT_THAT(Rtf::write(read).toStdString(), HasSubstr("\\picwgoal900\\pichgoal450"));
}

TEST(RtfWriter, ObjectGroupsGoOutUnchangedUnlessTheyAreDamaged)
{
    QTextDocument doc;
    Rtf::read(
        "{\\rtf1 {\\object\\objemb\\objw300\\objh300{\\*\\objdata 0102}{\\result{\\pict\\wmetafile8 0a0b}}}}",
        doc);
    const QByteArray group =
        "{\\object\\objemb\\objw300\\objh300{\\*\\objdata 0102}{\\result{\\pict\\wmetafile8 0a0b}}}";
    EXPECT_THAT(Rtf::write(doc).toStdString(), HasSubstr(group.toStdString()));

    // A group whose braces do not balance would break the document: its picture goes instead.
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    ASSERT_TRUE(format.isImageFormat());
    // This group opens two braces and closes one.
    format.setProperty(RichText::ObjectGroup, QByteArray("{\\object{\\*\\objdata 01}"));
    cursor.setCharFormat(format);
    const QByteArray out = Rtf::write(doc);
    EXPECT_THAT(out.toStdString(), Not(HasSubstr("\\objdata")));
    // With the broken group dropped, the object's result picture is written in its place.
    EXPECT_THAT(out.toStdString(), HasSubstr("{\\pict\\wmetafile8"));
}

TEST(RtfWriter, ListMarksComeBackAsRead)
{
    const QByteArray longSuffix(150, 'x');
    // The first byte of each level text is its length: `\'02` covers `\'00` and ".". `\'00` marks
    // where the level's number goes.
    const QByteArray levelTexts[] = {
        "\\'02\\'00.",
        "\\'03(\\'00)",
        "\\'04\\'00;\\'0b.",
        "\\'03\\'00\\tab:",
        "\\'97\\'00" + longSuffix,
        "\\'02\\'00\\u937 ?",
    };
    for (const QByteArray& levelText : levelTexts) {
        SCOPED_TRACE(levelText.left(40).toStdString());
        QTextDocument doc;
        // There is one list with a single decimal level, reached through override 1, and two
        // paragraphs in it.
        Rtf::read("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext" + levelText +
                      ";}}\\listid9}}{\\*\\listoverridetable{\\listoverride\\listid9\\ls1}}"
                      "\\pard\\ls1 one\\par\\pard\\ls1 two}",
                  doc);
        ASSERT_TRUE(doc.lastBlock().textList());
        QTextDocument again;
        Rtf::read(Rtf::write(doc), again);
        EXPECT_EQ(RichText::listMark(again.lastBlock()), RichText::listMark(doc.lastBlock()));
        // A mark read from any of these level texts, the long one included, is at most 102
        // characters.
        EXPECT_LE(RichText::listMark(doc.lastBlock()).size(), 102);
    }
}

TEST(RtfWriter, PandocReadsTheText)
{
    // The test is skipped when pandoc is not installed.
    TW_REQUIRE_PROGRAM(QStringLiteral("pandoc"));
    QTextDocument doc;
    Rtf::read(richDocument(), doc);
    const test::TPandocCheck check = test::checkWithPandoc(doc);
    EXPECT_TRUE(check.ok) << check.detail.toStdString();
}
