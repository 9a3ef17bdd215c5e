/*
 * Tests the RTF reader by parsing RTF byte strings into a QTextDocument with Rtf::read and
 * checking the result through RichText and the attribute helpers. The helpers in the anonymous
 * namespace find text, blocks and image formats by walking the document's blocks and fragments.
 * Most tests are tables of cases run in a loop, each case streaming its input or name on failure
 * so one bad case does not hide the others. The tests cover decoding and escapes, character and
 * paragraph formats, lists, links, pictures, embedded objects and tables. Later tests feed
 * damaged, refused, huge and truncated input and mostly check that reading does not throw.
 */
#include "richtext/RtfReader.h"
#include "platform/Errors.h"
#include "richtext/RichText.h"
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
#include <QTextTable>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Reads the RTF into a fresh document and returns its visible text, in which paragraph ends appear
// as "\r\n", as the cases below expect.
QString textOf(const QByteArray& rtf)
{
    // A new document per call, so no formats or text carry over from one case to the next.
    QTextDocument doc;
    Rtf::read(rtf, doc);
    return RichText::visibleText(doc);
}

// The first fragment whose text contains `marker`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& marker)
{
    // Walks every fragment of every block in document order and returns the format of the first
    // whose text contains the marker. A marker that also occurs inside a later fragment's text is
    // still matched at its first occurrence.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(marker)) return it.fragment().charFormat();
    // A miss records a non-fatal failure and returns a default format, so the calling test goes on
    // and reports its own checks too.
    ADD_FAILURE() << "no text " << marker.toStdString();
    return {};
}

// Returns the first paragraph whose text contains the marker. Callers that need the exact
// paragraph compare its full text afterwards, because "a1" is also contained in "a10".
QTextBlock blockWith(const QTextDocument& doc, const QString& marker)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(marker)) return b;
    // As in formatAt, a miss is a non-fatal failure with an invalid block returned.
    ADD_FAILURE() << "no paragraph " << marker.toStdString();
    return {};
}

// RTF picture and object data is written as hex digits; QByteArray::toHex gives two lowercase
// digits per byte.
QByteArray hex(const QByteArray& bytes)
{
    return bytes.toHex();
}

// The image formats of a document, in order.
std::vector<QTextImageFormat> images(const QTextDocument& doc)
{
    // Only fragments whose character format is an image format are collected, so plain text
    // between pictures is skipped.
    std::vector<QTextImageFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                out.push_back(it.fragment().charFormat().toImageFormat());
    return out;
}

} // namespace

// Each case pairs an RTF input with the exact visible text it must read as.
TEST(RtfReader, TextEscapesAndCodePages)
{
    const struct
    {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {R"({\rtf1 Hello}})", u"Hello"},
        {R"({\rtf1\ansi caf\'e9 \'80\'85})", u"caf\u00e9 \u20ac\u2026"},
        {R"({\rtf1\ansi\ansicpg1251 \'c0\'e1\'e2})", u"\u0410\u0431\u0432"},
        {R"({\rtf1\ansi\ansicpg1250 \'9c\'b9})", u"\u015b\u0105"},
        {R"({\rtf1\mac \'8a\'80})", u"\u00e4\u00c4"},
        // A font's character set wins over the document's code page.
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial;}}\f1 \'c0\f0 \'c0})",
         u"\u0410\u00c0"},
        // Multi-byte code pages, also with the trail byte written as a character.
        {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})", u"\u3042\u3044"},
        {R"({\rtf1\ansi\ansicpg936 \'b2\'e2\'ca\'d4})", u"\u6d4b\u8bd5"},
        {R"({\rtf1\ansi\ansicpg932 \'83\'5c\'83T})", u"\u30bd\u30b5"},
        {R"({\rtf1\ansi\ansicpg65001 \'e2\'82\'ac})", u"\u20ac"},
        // The character set belongs to the document: an inner group's word changes nothing.
        {R"({\rtf1\ansi{\object\mac}\'ac})", u"\u00ac"},
        {R"({\rtf1\ansi{\*\x\ansicpg1251}\'c0})", u"\u00c0"},
        // Unicode with its fallback skipped, by \ucN and to the end of the group.
        {R"({\rtf1 a\u8364?b})", u"a\u20acb"},
        {R"({\rtf1 {\uc2\u228\'e8a}b})", u"\u00e4b"},
        {R"({\rtf1 \uc0\u8364 x})", u"\u20acx"},
        {R"({\rtf1 {\uc3\u8364 ab}cd})", u"\u20accd"},
        {R"({\rtf1 \u-10179?\u-8704?})", u"\U0001F600"},
        {R"({\rtf1 \u945 ?\u-3913 ?})", u"\u03b1\uf0b7"},
        // Symbol fonts show their pictures as the characters they look like.
        {R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}{\f2\fcharset2 Wingdings;}}{\f1 a\'b7\u-3913 ?}{\f2 \'fc}})",
         u"\u03b1\u2022\u2022\u2713"},
        // Control symbols and characters named by control words.
        {R"({\rtf1 a\~b\-c\_d\{\}\\})", u"a\u00a0b\u00adc\u2011d{}\\"},
        {R"({\rtf1 \lquote\rquote\ldblquote\rdblquote\bullet\endash\emdash})",
         u"\u2018\u2019\u201c\u201d\u2022\u2013\u2014"},
        {R"({\rtf1 a\tab b\line c\par d})", u"a\tb\r\nc\r\nd"},
        {"{\\rtf1 a\\\r\nb}", u"a\r\nb"},
        {"{\\rtf1 a\r\nb\tc}", u"ab\tc"},
        // Destinations that are not text.
        {R"({\rtf1{\*\unknown x}{\info{\title T}}{\stylesheet{\s0 Normal;}}{\header H}y})", u"y"},
        {R"({\rtf1{\*\bkmkstart b}{\foo kept}})", u"kept"},
        {R"({\rtf1{\upr{ansi}{\*\ud{uni}}}})", u"uni"},
        {R"({\rtf1 {\field{\*\fldinst PAGE}{\fldrslt 7}} of {\field{\*\fldinst{HYPERLINK "x"}}{\fldrslt y}}})",
         u"7 of y"},
        {R"({\rtf1 {\pict\wmetafile8 0102}{\nonshppict{\pict 03}}{\*\shppict{\pict\pngblip 00}}x})", u"x"},
        // A list mark without a list stays text; hidden text is left out of the text.
        {R"({\rtf1{\pntext 1)\tab}Item})", u"1)\tItem"},
        {R"({\rtf1 a{\v hidden}b})", u"ab"},
        // Binary data, also with braces in it, is not text.
        {"{\\rtf1 a\\bin3 }{}b}", u"ab"},
        // The document ends with its outermost group, whatever follows; a fragment without
        // header is read group after group.
        {R"({\rtf1 a}}b})", u"a"},
        {R"({\rtf1 a}b{\rtf1 c})", u"a"},
        {R"({\b x}{\i y})", u"xy"},
        {R"({\pard x\par})", u"x\r\n"},
        // Bytes a code page cannot decode show as U+FFFD; control characters are no text.
        {R"({\rtf1\ansi\ansicpg932 a\'80b\'01c\u2 ?d})", u"a\ufffdbcd"},
        // An object is a group of its own; what is inside it is not the document's text.
        {R"({\rtf1 a{\b x\object y}z})", u"axyz"},
        {R"({\rtf1 a{\object{\listtext junk}{\upr{\*\ud ud}}{\*\objdata 00}}b\par c})", u"ab\r\nc"},
        // Paragraphs: the last paragraph mark leaves an empty last paragraph.
        {R"({\rtf1 a\par b\par})", u"a\r\nb\r\n"},
        {R"({\rtf1 \sect a\page b})", u"\r\na\r\nb"},
    };
    // Streams the input on failure, so a failing case shows its RTF.
    for (const auto& c : cases)
        EXPECT_EQ(textOf(c.rtf), QString::fromUtf16(c.text)) << c.rtf;
}

TEST(RtfReader, CharacterAttributes)
{
    // The colour table starts with an empty entry, so \cf1 and \chcbpat1 mean red and \highlight2
    // means blue.
    QTextDocument doc;
    Rtf::read(R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}})"
              R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
              R"(\fs20 plain {\b bold}{\i italic}{\ul under}{\uldb double}{\strike strike}{\f1\fs36 arial18})"
              R"({\cf1 red}{\cf1\cf0 auto}{\highlight2 marked}{\chcbpat1 shaded}{\super sup}{\sub sub})"
              R"({\protect prot}{\v hid}{\disabled dis}{\b\i\plain reset}{\b on\b0 off}})",
              doc);
    // FromFormat needs the document's default font to fill in what a fragment's format leaves
    // unset.
    const QFont font = doc.defaultFont();
    auto attributes = [&](const char* marker) {
        return TTextAttributes::FromFormat(formatAt(doc, QString::fromLatin1(marker)), font);
    };
    const TTextAttributes plain = attributes("plain");
    EXPECT_EQ(plain.Name, QStringLiteral("Times New Roman"));
    // \fs counts half points: \fs20 gives 10 points and \fs36 gives 18.
    EXPECT_EQ(plain.Size, 10);
    EXPECT_FALSE(plain.Bold || plain.Italic || plain.Underline || plain.StrikeOut || plain.Protected ||
                 plain.Hidden || plain.Disabled);
    EXPECT_FALSE(plain.Color.has_value());
    EXPECT_FALSE(plain.BackColor.has_value());
    EXPECT_TRUE(attributes("bold").Bold);
    EXPECT_TRUE(attributes("italic").Italic);
    EXPECT_TRUE(attributes("under").Underline);
    // A double underline also reads back as Underline, since the attributes only have a single
    // flag.
    EXPECT_TRUE(attributes("double").Underline);
    EXPECT_TRUE(attributes("strike").StrikeOut);
    EXPECT_EQ(attributes("arial18").Name, QStringLiteral("Arial"));
    EXPECT_EQ(attributes("arial18").Size, 18);
    EXPECT_EQ(attributes("red").Color, QColor(255, 0, 0));
    // \cf0 after \cf1 in the same group selects the automatic colour, so no colour is set at all.
    EXPECT_FALSE(attributes("auto").Color.has_value());
    EXPECT_EQ(attributes("marked").BackColor, QColor(0, 0, 255));
    EXPECT_EQ(attributes("shaded").BackColor, QColor(255, 0, 0));
    EXPECT_EQ(attributes("sup").SubscriptStyle, TSubscriptStyle::Superscript);
    EXPECT_EQ(attributes("sub").SubscriptStyle, TSubscriptStyle::Subscript);
    EXPECT_TRUE(attributes("prot").Protected);
    EXPECT_TRUE(attributes("hid").Hidden);
    EXPECT_TRUE(attributes("dis").Disabled);
    const TTextAttributes reset = attributes("reset");
    EXPECT_FALSE(reset.Bold || reset.Italic);
    EXPECT_EQ(reset.Size, 12); // \plain: the default size
    EXPECT_TRUE(attributes("on").Bold);
    // \b0 switches bold off within the same group, so "off" is not bold although the group began
    // with \b.
    EXPECT_FALSE(attributes("off").Bold);
}

TEST(RtfReader, ParagraphAttributes)
{
    QTextDocument doc;
    // Indents and spacing are in twips, 20 to a point.
    Rtf::read(R"({\rtf1 \pard\qc centre\par\pard\qr right\par\pard\qj just\par)"
              R"(\pard\fi-360\li720\ri360\sb240\sa120 indents\par)"
              R"(\pard\sl360\slmult1 half\par\pard\sl-300\slmult0 exact\par\pard\sl300 least\par)"
              R"(\pard\tx720\tqr\tx4320 tabs\par\pard\pagebb newpage\par\pard plain})",
              doc);
    auto para = [&](const char* marker) {
        return TParaAttributes::FromBlock(blockWith(doc, QString::fromLatin1(marker)));
    };
    EXPECT_EQ(para("centre").Alignment, TParaAlignment::Center);
    EXPECT_EQ(para("right").Alignment, TParaAlignment::Right);
    EXPECT_EQ(para("just").Alignment, TParaAlignment::Justify);
    EXPECT_EQ(para("plain").Alignment, TParaAlignment::Left);
    // \fi-360\li720: the first line at 18 points, the following lines 18 points further.
    const TParaAttributes indents = para("indents");
    // \li720 is 36 points and \fi-360 is -18 points, so the first line starts at 36 - 18 = 18
    // points.
    EXPECT_DOUBLE_EQ(indents.FirstIndent, 18);
    EXPECT_DOUBLE_EQ(indents.LeftIndent, 18);
    // \ri360, \sb240 and \sa120 are 360, 240 and 120 twips, giving 18, 12 and 6 points.
    EXPECT_DOUBLE_EQ(indents.RightIndent, 18);
    EXPECT_DOUBLE_EQ(indents.SpaceBefore, 12);
    EXPECT_DOUBLE_EQ(indents.SpaceAfter, 6);
    // \sl360 with \slmult1 is 360 / 240 = 1.5 lines.
    EXPECT_EQ(para("half").LineSpacingRule, TLineSpacingRule::OneAndHalf);
    EXPECT_EQ(para("exact").LineSpacingRule, TLineSpacingRule::Exactly);
    // A negative \sl means an exact line height: \sl-300 is 300 twips, or 15 points.
    EXPECT_DOUBLE_EQ(para("exact").LineSpacing, 15);
    // A positive \sl without \slmult, as in \sl300, is expected to read as a minimum height.
    EXPECT_EQ(para("least").LineSpacingRule, TLineSpacingRule::AtLeast);
    EXPECT_EQ(para("plain").LineSpacingRule, TLineSpacingRule::Single);
    const auto tabs = blockWith(doc, QStringLiteral("tabs")).blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    // \tqr applies to the \tx that follows it, so only the second stop is a right tab. Its
    // position is stored in pixels and converts back to the 4320 twips written.
    EXPECT_EQ(RichText::pixelsToTwips(tabs[1].position), 4320);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    EXPECT_TRUE(blockWith(doc, QStringLiteral("newpage")).blockFormat().pageBreakPolicy() &
                QTextFormat::PageBreak_AlwaysBefore);
}

// Paragraphs whose text goes on in the same format are built in one insertion; each paragraph
// still keeps its own attributes, its own mark format, and its place in a list or a table.
TEST(RtfReader, TextGoingOnAcrossParagraphEndsKeepsEveryParagraphsAttributes)
{
    // The marks of a4 to a8 are all right-aligned although \f changes the font midway and a5's
    // mark is bold. a9 and a10 are listed paragraphs, and a12 to a14 sit in a one-row table.
    QTextDocument doc;
    Rtf::read(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\pard\qc\f0 a1\par a2\par a3\par)"
              R"(\pard\qr a4\par a5{\b\par}a6\par\pard\qr\f1 a7\par\f0 a8\par)"
              R"(\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta.}}\fi-360\li720 a9\par)"
              R"({\pntext 2.\tab}a10\par\pard a11\par)"
              R"(\trowd\cellx2000\cellx4000\pard\intbl a12\par a13\cell a14\cell\row\pard a15\par a16})",
              doc);
    const struct
    {
        const char* text;
        TParaAlignment alignment;
        // a5 ends with {\b\par}, so only its paragraph mark is bold, not its text.
        bool boldMark; // the format of the paragraph's mark
        const char* family;
        bool listed;
    } cases[] = {
        {"a1", TParaAlignment::Center, false, "Arial", false},
        {"a2", TParaAlignment::Center, false, "Arial", false},
        {"a3", TParaAlignment::Center, false, "Arial", false},
        {"a4", TParaAlignment::Right, false, "Arial", false},
        {"a5", TParaAlignment::Right, true, "Arial", false},
        {"a6", TParaAlignment::Right, false, "Arial", false},
        {"a7", TParaAlignment::Right, false, "Courier New", false},
        {"a8", TParaAlignment::Right, false, "Arial", false},
        {"a9", TParaAlignment::Left, false, "Arial", true},
        {"a10", TParaAlignment::Left, false, "Arial", true},
        {"a11", TParaAlignment::Left, false, "Arial", false},
        {"a12", TParaAlignment::Left, false, "Arial", false},
        {"a13", TParaAlignment::Left, false, "Arial", false},
        {"a14", TParaAlignment::Left, false, "Arial", false},
        {"a15", TParaAlignment::Left, false, "Arial", false},
        {"a16", TParaAlignment::Left, false, "Arial", false},
    };
    // Each paragraph is checked on its own: alignment, mark format, font of its text, and list
    // membership.
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QTextBlock block = blockWith(doc, text);
        // Guards against blockWith having matched a longer paragraph such as "a10" for "a1".
        ASSERT_EQ(block.text(), text);
        EXPECT_EQ(TParaAttributes::FromBlock(block).Alignment, c.alignment) << c.text;
        // block.charFormat() is the format of the paragraph's mark, not of its text.
        EXPECT_EQ(block.charFormat().fontWeight() >= QFont::Bold, c.boldMark) << c.text;
        // A default-constructed QFont is passed here, since only the font family name is compared.
        EXPECT_EQ(TTextAttributes::FromFormat(formatAt(doc, text), QFont()).Name,
                  QString::fromLatin1(c.family))
            << c.text;
        // Only a9 and a10, which carry \pn list words, belong to a list; a11 after \pard does not.
        EXPECT_EQ(block.textList() != nullptr, c.listed) << c.text;
    }
    // a12 and a13 are two paragraphs of the first cell, so the second cell starts with a14.
    const QTextTable* table = QTextCursor(blockWith(doc, QStringLiteral("a12"))).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("a12"));
    EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("a14"));
    // The \pard after \row leaves the table, so a15 is outside it.
    EXPECT_EQ(QTextCursor(blockWith(doc, QStringLiteral("a15"))).currentTable(), nullptr);
}

TEST(RtfReader, BulletsAndNumbering)
{
    // The WordPad bullet is the Symbol font's \'B7, expected as the bullet character. In the list
    // table, level 0 numbers "1)", level 1 numbers "a." and level 2 has no number.
    QTextDocument doc;
    // Legacy lists as WordPad writes them, then a list table with two levels.
    Rtf::read(
        R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}})"
        R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-360\li720 b1\par)"
        R"({\pntext\f1\'B7\tab}b2\par)"
        R"(\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta.}}\fi-360\li720 n1\par)"
        R"({\pntext 2.\tab}n2\par\pard between\par)"
        R"({\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00);}{\levelnumbers\'01;}})"
        R"({\listlevel\levelnfc4{\leveltext\'02\'01.;}}{\listlevel\levelnfc255{\leveltext\'00;}}\listid7}})"
        R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls3}})"
        R"(\pard\ls3\ilvl0\fi-360\li720{\listtext 1)\tab}one\par)"
        R"(\pard\ls3\ilvl1\fi-360\li1080{\listtext a.\tab}one-a\par)"
        R"(\pard\ls3\ilvl1\fi-360\li1080{\listtext b.\tab}one-b\par)"
        R"(\pard\ls3\ilvl0\fi-360\li720{\listtext 2)\tab}two\par)"
        R"(\pard\ls3\ilvl1\fi-360\li1080{\listtext a.\tab}two-a\par)"
        R"(\pard\ls3\ilvl2 unnumbered\par})",
        doc);
    // Each paragraph, its expected list mark (empty for none) and its numbering style.
    const struct
    {
        const char* text;
        const char16_t* mark;
        TNumbering numbering;
    } cases[] = {
        {"b1", u"\u2022", TNumbering::Bullet},     {"b2", u"\u2022", TNumbering::Bullet},
        {"n1", u"1.", TNumbering::Decimal},        {"n2", u"2.", TNumbering::Decimal},
        {"between", u"", TNumbering::None},        {"one", u"1)", TNumbering::Decimal},
        {"one-a", u"a.", TNumbering::LowerLetter}, {"one-b", u"b.", TNumbering::LowerLetter},
        {"two", u"2)", TNumbering::Decimal},       {"two-a", u"a.", TNumbering::LowerLetter},
        {"unnumbered", u"", TNumbering::None},
    };
    for (const auto& c : cases) {
        const QTextBlock block = blockWith(doc, QString::fromLatin1(c.text));
        // A block whose text merely contains the marker does not count.
        ASSERT_EQ(block.text(), QString::fromLatin1(c.text));
        // two-a reads "a." again, so the level-1 count restarts after the level-0 paragraph "two".
        EXPECT_EQ(RichText::listMark(block), QString::fromUtf16(c.mark)) << c.text;
        EXPECT_EQ(TParaAttributes::FromBlock(block).Numbering, c.numbering) << c.text;
    }
    // The mark stands where the first line would start: indents are kept as written.
    const TParaAttributes b1 = TParaAttributes::FromBlock(blockWith(doc, QStringLiteral("b1")));
    // \fi-360\li720 gives 18 and 18 here as in ParagraphAttributes, so the bullet takes the
    // first-line position.
    EXPECT_DOUBLE_EQ(b1.FirstIndent, 18);
    EXPECT_DOUBLE_EQ(b1.LeftIndent, 18);
    // The list's own text marks are not text of the document.
    EXPECT_THAT(RichText::visibleText(doc).toStdString(), HasSubstr("1)\tone\r\na.\tone-a"));
}

TEST(RtfReader, Hyperlinks)
{
    QTextDocument doc;
    // In the raw strings, \\l reaches the field as the switch \l and "C:\\\\Books" as the RTF
    // escape of two backslashes per separator, which the field reading reduces to one.
    Rtf::read(
        R"({\rtf1 {\field{\*\fldinst{HYPERLINK "http://example.com/a?b=1" \o "tip"}}{\fldrslt{\ul web}}} )"
        R"({\field{\*\fldinst HYPERLINK \\l "part2"}{\fldrslt local}} )"
        R"({\field{\*\fldinst HYPERLINK "C:\\\\Books\\\\a.rtf"}{\fldrslt file}} )"
        R"({\field{\*\fldinst HYPERLINK "#top"}{\fldrslt {\field{\*\fldinst PAGEREF top}{\fldrslt 42}}}} )"
        R"({\field{\*\fldinst PAGE}{\fldrslt none}}})",
        doc);
    EXPECT_EQ(formatAt(doc, QStringLiteral("web")).anchorHref(), QStringLiteral("http://example.com/a?b=1"));
    // The \l switch makes the link a local anchor, so "part2" becomes "#part2".
    EXPECT_EQ(formatAt(doc, QStringLiteral("local")).anchorHref(), QStringLiteral("#part2"));
    EXPECT_EQ(formatAt(doc, QStringLiteral("file")).anchorHref(), QStringLiteral("C:\\Books\\a.rtf"));
    // The outer HYPERLINK covers the nested PAGEREF field's result, so "42" carries the outer
    // link.
    EXPECT_EQ(formatAt(doc, QStringLiteral("42")).anchorHref(), QStringLiteral("#top"));
    // A field other than HYPERLINK yields its result as plain text without a link.
    EXPECT_FALSE(formatAt(doc, QStringLiteral("none")).isAnchor());
    EXPECT_TRUE(formatAt(doc, QStringLiteral("web")).fontUnderline());
}

TEST(RtfReader, PicturesKeepTheirBytesAndShowWhatQtCanDecode)
{
    // A 3x2 red PNG, so the decoded size and the first pixel can be checked later.
    const QByteArray png = test::pngBytes(3, 2, Qt::red);
    // A DIB: BITMAPINFOHEADER of a 2x1 24-bit picture and its row (padded to 4 bytes).
    QByteArray dib = QByteArray::fromHex("28000000"
                                         "02000000"
                                         "01000000"
                                         "0100"
                                         "1800"
                                         "00000000"
                                         "08000000"
                                         "00000000"
                                         "00000000"
                                         "00000000"
                                         "00000000"
                                         "0000ff00ff000000");
    const QByteArray wmf = QByteArray::fromHex("010009000003220000000000");
    QTextDocument doc;
    // \bin4 takes the next four raw bytes as data, braces included, so "}{" belongs to the JPEG
    // picture. The empty group {} that follows is the real structure.
    Rtf::read("{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2\\picwgoal900\\pichgoal600\\picscalex50 " + hex(png) +
                  "}b{\\pict\\dibitmap0\\picw2\\pich1 " + hex(dib) +
                  "}c{\\pict\\wmetafile8\\picw2540\\pich1270 " + hex(wmf) +
                  "}d{\\pict\\jpegblip\\bin4 \xff\xd8}{}\\par}",
              doc);
    const auto found = images(doc);
    // Four pictures, found in document order.
    ASSERT_EQ(found.size(), 4u);
    struct
    {
        RichText::TPictureKind kind;
        QByteArray data;
        QSizeF shown;
        QSize decoded; // empty: shown as a frame
    } expected[] = {
        {RichText::TPictureKind::Png, png, QSizeF(30, 40), QSize(3, 2)},
        {RichText::TPictureKind::Dib, dib, QSizeF(2, 1), QSize(2, 1)},
        {RichText::TPictureKind::Wmf, wmf, QSizeF(96, 48), QSize()},
        {RichText::TPictureKind::Jpeg, QByteArray("\xff\xd8}{", 4), QSizeF(32, 32), QSize()},
    };
    // Sizes are in pixels at 96 per inch. The PNG's \picwgoal900 is 900 * 96 / 1440 = 60 pixels,
    // halved by \picscalex50 to 30, and \pichgoal600 gives 40. The WMF's \picw2540 is in
    // hundredths of a millimetre, one inch or 96 pixels, and \pich1270 gives 48. The DIB has no
    // goal size and shows at its 2x1 pixels.
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        const auto picture = RichText::pictureOf(found[i]);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->Kind, expected[i].kind);
        EXPECT_EQ(picture->Data, expected[i].data);
        EXPECT_NEAR(found[i].width(), expected[i].shown.width(), 0.01);
        EXPECT_NEAR(found[i].height(), expected[i].shown.height(), 0.01);
        const QImage image = RichText::imageOf(doc, found[i]);
        ASSERT_FALSE(image.isNull());
        // The WMF and the four-byte JPEG are not decoded; their images are only required to be
        // non-null, which is the frame that stands in for them.
        if (expected[i].decoded.isValid()) {
            EXPECT_EQ(image.size(), expected[i].decoded);
        }
    }
    EXPECT_EQ(RichText::imageOf(doc, found[0]).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(RichText::imageOf(doc, found[1]).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(RichText::imageOf(doc, found[1]).pixelColor(1, 0), QColor(Qt::green));
    // Pictures add no characters to the visible text.
    EXPECT_EQ(RichText::visibleText(doc), QStringLiteral("abcd\r\n"));
}

TEST(RtfReader, EmbeddedObjectsAreKeptWholeAndShowTheirResult)
{
    const QByteArray png = test::pngBytes(4, 4, Qt::blue);
    // The object group has two raw bytes "{}" after \bin2 inside \objdata, which must not end any
    // group early.
    const QByteArray object = "{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw600\\objh300"
                              "{\\*\\objdata 0105000002000000\\bin2 {}}"
                              "{\\result{\\pict\\pngblip\\picwgoal600\\pichgoal300 " +
                              hex(png) + "}}}";
    const QByteArray noResult = "{\\object\\objlink\\objw1500\\objh750{\\*\\objdata 00}}";
    QTextDocument doc;
    Rtf::read("{\\rtf1 x" + object + "y" + noResult + "z}", doc);
    // Neither object adds text of its own.
    EXPECT_EQ(RichText::visibleText(doc), QStringLiteral("xyz"));
    const auto found = images(doc);
    ASSERT_EQ(found.size(), 2u);
    // The property holds the whole object group byte for byte, so it can be written back
    // unchanged.
    EXPECT_EQ(found[0].property(RichText::ObjectGroup).toByteArray(), object);
    // What is shown is the PNG from the \result group, decoded at its 4x4 pixels.
    EXPECT_EQ(RichText::imageOf(doc, found[0]).size(), QSize(4, 4));
    // \objw600 is 600 twips, 600 * 96 / 1440 = 40 pixels.
    EXPECT_NEAR(found[0].width(), 40, 0.01);
    EXPECT_EQ(found[1].property(RichText::ObjectGroup).toByteArray(), noResult);
    // Without a result the object still gets a picture; \objw1500 gives 1500 * 96 / 1440 = 100
    // pixels.
    EXPECT_NEAR(found[1].width(), 100, 0.01);
}

TEST(RtfReader, Tables)
{
    // In "rows of different widths", the boundaries 1000 and 3000 of both rows give two columns,
    // so the first row's single cell spans both. In "merged across", \clmrg folds the second cell
    // into the first, and the \cell that closes it adds no column of text.
    const struct
    {
        const char* name;
        const char* rtf;
        const char* text;
        int rows, columns;
        const char* cells; // the dump lines of the cells, in order
    } cases[] = {
        {"simple",
         R"({\rtf1\trowd\trgaph108\cellx2000\cellx5000\intbl a\cell b\cell\row\intbl c\cell d\par e\cell\row\pard after})",
         "a\tb\r\nc\td e\r\nafter", 2, 2, "[0,0 1x1][0,1 1x1][1,0 1x1][1,1 1x1][1,1 1x1]"},
        {"merged across",
         R"({\rtf1\trowd\clmgf\cellx2000\clmrg\cellx4000\cellx6000\intbl wide\cell\cell x\cell\row)"
         R"(\trowd\cellx2000\cellx4000\cellx6000\intbl a\cell b\cell c\cell\row\pard})",
         "wide\tx\r\na\tb\tc\r\n", 2, 3, "[0,0 1x2][0,2 1x1][1,0 1x1][1,1 1x1][1,2 1x1]"},
        {"merged down",
         R"({\rtf1\trowd\clvmgf\cellx2000\cellx4000\intbl tall\cell a\cell\row)"
         R"(\trowd\clvmrg\cellx2000\cellx4000\intbl\cell b\cell\row\pard})",
         "tall\ta\r\n\tb\r\n", 2, 2, "[0,0 2x1][0,1 1x1][1,1 1x1]"},
        {"rows of different widths",
         R"({\rtf1\trowd\cellx3000\intbl one\cell\row\trowd\cellx1000\cellx3000\intbl a\cell b\cell\row\pard})",
         "one\r\na\tb\r\n", 2, 2, "[0,0 1x2][1,0 1x1][1,1 1x1]"},
        {"nested",
         R"({\rtf1\trowd\cellx5000\pard\intbl\itap2 in1\nestcell in2\nestcell)"
         R"({\*\nesttableprops\trowd\cellx2000\cellx4000\nestrow}{\nonesttables fallback\par})"
         R"(\pard\intbl\itap1 out\cell\row\pard\itap0 after})",
         "in1 in2 out\r\nafter", 1, 1, "[0,0 1x1][0,0 1x1][0,0 1x1][0,0 1x1][0,1 1x1][0,0 1x1]"},
        {"cut short", R"({\rtf1\trowd\cellx2000\cellx4000\intbl a\cell b)", "a\tb\r\n", 1, 2,
         "[0,0 1x1][0,1 1x1]"},
    };
    // Each case reads into its own document; the trace names the case on failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        Rtf::read(c.rtf, doc);
        EXPECT_EQ(RichText::visibleText(doc), QString::fromLatin1(c.text));
        QTextTable* table = nullptr;
        // Takes the first child frame that is a table, skipping other frames.
        for (QTextFrame* frame : doc.rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable*>(frame);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->rows(), c.rows);
        EXPECT_EQ(table->columns(), c.columns);
        QString cells;
        // Collects each dump line that starts with '[' up to the word "align". In "simple", the
        // cell holding "d\par e" has two paragraphs and so gives two entries.
        for (const QString& line : test::dumpDocument(doc).split(u'\n'))
            if (line.startsWith(u'[')) cells += line.left(line.indexOf(QLatin1String("align")));
        EXPECT_EQ(cells, QString::fromLatin1(c.cells));
    }
    // Column widths follow the cell boundaries.
    QTextDocument doc;
    // \trleft0 puts the left edge at zero, so the columns are 1440 and 4320 - 1440 = 2880 twips
    // wide.
    Rtf::read(R"({\rtf1\trowd\trleft0\cellx1440\cellx4320\intbl a\cell b\cell\row})", doc);
    auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
    ASSERT_TRUE(table);
    const auto widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_EQ(RichText::pixelsToTwips(widths[0].rawValue()), 1440);
    EXPECT_EQ(RichText::pixelsToTwips(widths[1].rawValue()), 2880);
}

TEST(RtfReader, DataThatIsNotRtfIsRefusedWithItsSourceNamed)
{
    // Each input must throw TFormatError, and its message must contain the source name passed as
    // the third argument.
    for (const char* data : {"", "plain text", "{ \"json\": 1 }", "\\rtf1 no group", "{\\'41}"}) {
        QTextDocument doc;
        try {
            Rtf::read(data, doc, QStringLiteral("The file \"chapter.rtf\""));
            // Reached only when read returns without throwing, which fails the test for that
            // input.
            ADD_FAILURE() << "read: " << data;
        } catch (const TFormatError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr("chapter.rtf"));
        }
    }
    // isRtf accepts leading white space and line breaks before the opening group.
    EXPECT_TRUE(Rtf::isRtf(" \r\n{\\rtf1}"));
    // It also accepts a UTF-8 byte order mark in front.
    EXPECT_TRUE(Rtf::isRtf("\xEF\xBB\xBF{\\rtf1}"));
}

TEST(RtfReader, DamagedDataReadsAsFarAsItMakesSense)
{
    // 100000 nested groups that are never closed.
    QByteArray deep = "{\\rtf1 start";
    for (int i = 0; i < 100000; ++i)
        deep += "{\\b ";
    deep += "deep";
    QByteArray garbage = "{\\rtf1 ";
    // A fixed seed, so the same 200000 bytes are produced on every run; each byte is the top 8
    // bits of the 32-bit state.
    quint32 x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += char(x >> 24);
    }
    const struct
    {
        const char* name;
        QByteArray rtf;
        const char* text; // expected text, or nullptr when anything goes
    } cases[] = {
        {"unclosed groups", "{\\rtf1 {\\b {\\i text", "text"},
        {"surplus braces", "{\\rtf1 a}}}}b", "a"},
        {"cut in a control word", "{\\rtf1 a\\b", "a"},
        {"cut in a hex escape", "{\\rtf1 a\\'4", "a"},
        {"cut in a picture", "{\\rtf1 a{\\pict\\pngblip 89504e", "a"},
        {"cut in an object", "{\\rtf1 a{\\object{\\*\\objdata 0102", "a"},
        {"cut in binary data", "{\\rtf1 a\\bin100 xy", "a"},
        {"deep nesting", deep, "startdeep"},
        {"absurd numbers",
         "{\\rtf1\\fs99999999999999999999\\li-99999999999\\u99999999\\uc999999\\f-5\\cf77777 "
         "\\sl-2147483648\\itap999\\ls-3\\ilvl99999\\picw-1 x\\cell\\row}",
         nullptr},
        {"absurd table", "{\\rtf1\\trowd\\cellx-5\\cellx-9\\cellx99999999\\intbl a\\cell\\cell\\cell\\row}",
         nullptr},
        {"absurd picture",
         "{\\rtf1{\\pict\\pngblip\\picw99999999\\pich-7\\picwgoal2147483647\\picscalex0 89504e47}}", nullptr},
        {"binary garbage", garbage, nullptr},
        {"lone surrogates", "{\\rtf1 \\u-10179 ?x\\u-8704 ?}", "\xef\xbf\xbdx\xef\xbf\xbd"},
        {"structure characters", "{\\rtf1 a\\u65532 ?\\u64976 ?\\u8233 ?\\u0 ?b}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // No input may throw; the text is compared only for cases that give one.
        ASSERT_NO_THROW(Rtf::read(c.rtf, doc));
        if (c.text) {
            EXPECT_EQ(RichText::visibleText(doc), QString::fromUtf8(c.text));
        }
    }
}

TEST(RtfReader, AHundredMegabytePictureIsReadInOnePass)
{
    // 100 MiB of hex digits decode to 50 MiB of picture data.
    constexpr qsizetype kHex = 100 * 1024 * 1024;
    QByteArray rtf;
    rtf.reserve(kHex + 100);
    rtf += "{\\rtf1 a{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 ";
    // The digits are all '0', not a valid PNG; the test checks only that the bytes are kept and
    // the size is set.
    rtf += QByteArray(kHex, '0');
    rtf += "}b}";
    QTextDocument doc;
    Rtf::read(rtf, doc);
    // Clearing the input releases its 100 MiB before the checks.
    rtf.clear();
    EXPECT_EQ(RichText::visibleText(doc), QStringLiteral("ab"));
    const auto found = images(doc);
    ASSERT_EQ(found.size(), 1u);
    // Two hex digits per byte, so the data is kHex / 2 bytes.
    EXPECT_EQ(RichText::pictureOf(found[0])->Data.size(), kHex / 2);
    // \picwgoal1440 is one inch, 96 pixels.
    EXPECT_NEAR(found[0].width(), 96, 0.01);
}

TEST(RtfReader, CutShortAnywhereAFixtureStillReads)
{
    TW_REQUIRE_SHARED_FIXTURES();
    for (const char* name :
         {"rtfjs-sample.rtf", "tika-testRTFVarious.rtf", "rtfpipe-phprtflite-nested_tables.rtf"}) {
        const QByteArray data =
            test::readFile(test::sharedFixtures(QStringLiteral("rtf/")) + QLatin1String(name));
        ASSERT_FALSE(data.isEmpty());
        // The text of the whole file, with white space simplified, is the reference for every cut.
        const QString whole = [&] {
            QTextDocument doc;
            Rtf::read(data, doc);
            return RichText::visibleText(doc).simplified();
        }();
        // Cuts start at 6 bytes, the length of "{\rtf1", and step by a 150th of the file, at least
        // one byte. A 15000-byte file is thus cut every 100 bytes.
        for (qsizetype cut = 6; cut < data.size(); cut += std::max<qsizetype>(1, data.size() / 150)) {
            SCOPED_TRACE(cut);
            QTextDocument doc;
            ASSERT_NO_THROW(Rtf::read(data.left(cut), doc));
            // The text read so far starts the document.
            const QString part = RichText::visibleText(doc).simplified();
            // Only the first half of the partial text must begin the whole text, since the last
            // words before a cut may be read differently.
            EXPECT_TRUE(whole.startsWith(part.left(part.size() / 2))) << part.toStdString();
        }
    }
}
