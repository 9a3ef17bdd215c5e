/*
 * Tests TRichTextBuffer's loading and saving through files and streams, its selection and caret
 * positions, and its character and paragraph attributes. A file's extension and the buffer's
 * plain-text mode together pick RTF or Windows-1252 plain text. Most cases share one fixture
 * buffer and a temporary folder, and read the result back through RichText::visibleText, so
 * paragraph ends show as CR LF. The order of calls matters: the plain-text mode and SelectionOnly
 * flags set before a load, a save or Content() decide what that call reads or writes.
 */
#include "richtext/RichTextBuffer.h"
#include "platform/Errors.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One bold word, " text", a paragraph end and "second". Read as RTF its visible text is "Bold
// text\r\nsecond"; read as plain text it stays these raw bytes, and that difference is what the
// case tables test.
const QByteArray kRtf = "{\\rtf1\\ansi {\\b Bold} text\\par second}";

class RichTextBufferTest : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test before path() can name a folder that was never made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The buffer's whole content as RTF, read back into a document.
    QString text() const { return RichText::visibleText(*buffer.Document()); }
    // A cursor moved one place from the start reports the format of the character before it, the
    // "B", and any weight from bold up counts.
    bool firstCharacterBold() const
    {
        QTextCursor c(buffer.Document());
        c.movePosition(QTextCursor::NextCharacter);
        return c.charFormat().fontWeight() >= QFont::Bold;
    }

    // Fields are destroyed in reverse order, so the buffer goes before the folder that holds its
    // files.
    QTemporaryDir dir;
    TRichTextBuffer buffer;
};

} // namespace

// .rtf reads as RTF in either mode and .txt always as plain text, in any letter case. Other
// extensions, or none, follow the mode. Only the last extension counts, and bytes that are not RTF
// fall back to plain text.
TEST_F(RichTextBufferTest, FilesLoadInTheFormatTheirExtensionChooses)
{
    const struct
    {
        const char* name;
        QByteArray content;
        bool plainMode;
        bool readAsRtf;
    } cases[] = {
        {"c.rtf", kRtf, false, true},
        {"c.rtf", kRtf, true, true},
        {"c.RTF", kRtf, true, true},
        {"c.txt", kRtf, false, false},
        {"c.TXT", kRtf, false, false},
        {"c.doc", kRtf, false, true},
        {"c.doc", kRtf, true, false},
        {"c", kRtf, false, true},
        {"c.rtf.txt", kRtf, false, false},
        // A file that is not RTF where RTF is expected is read as plain text.
        {"c.rtf", "Just text", false, false},
        {"c.doc", "Just text", false, false},
    };
    // One buffer serves every case: each load replaces the whole content, and the mode is set
    // first because it picks the format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path(QString::fromLatin1(c.name)), c.content);
        buffer.SetPlainText(c.plainMode);
        buffer.LoadFromFile(path(QString::fromLatin1(c.name)));
        if (c.readAsRtf) {
            EXPECT_EQ(text(), QStringLiteral("Bold text\r\nsecond"));
            EXPECT_TRUE(firstCharacterBold());
        } else {
            EXPECT_EQ(text(), QString::fromLatin1(c.content));
        }
        // A whole-file load leaves the buffer unmodified.
        EXPECT_FALSE(buffer.Modified());
        EXPECT_EQ(buffer.PlainText(), c.plainMode); // loading does not change the mode
    }
}

// .rtf and .txt override the mode in either direction, while .dat follows it.
TEST_F(RichTextBufferTest, FilesSaveInTheFormatTheirExtensionChooses)
{
    test::writeFile(path(QStringLiteral("in.rtf")), kRtf);
    buffer.LoadFromFile(path(QStringLiteral("in.rtf")));
    const struct
    {
        const char* name;
        bool plainMode;
        bool rtf;
    } cases[] = {
        {"o.rtf", true, true},   {"o.RtF", true, true},  {"o.txt", false, false},
        {"o.TXT", false, false}, {"o.dat", false, true}, {"o.dat", true, false},
    };
    // The buffer is loaded once; in the plain cases the bold is lost and there is no trailing line
    // end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.SetPlainText(c.plainMode);
        buffer.SaveToFile(path(QString::fromLatin1(c.name)));
        const QByteArray saved = test::readFile(path(QString::fromLatin1(c.name)));
        if (c.rtf)
            EXPECT_TRUE(saved.startsWith("{\\rtf1")) << saved.left(40).toStdString();
        else
            EXPECT_EQ(saved, QByteArray("Bold text\r\nsecond"));
    }
}

// In plain mode CR, LF and CR LF each become one CR LF, a final line end is kept, and the other
// bytes round-trip one for one.
TEST_F(RichTextBufferTest, PlainTextIsWindows1252WithCrLfAndQuestionMarks)
{
    buffer.SetPlainText(true);
    // Every byte but the line ends (and NUL, which ends text) is a character of its own.
    QByteArray all;
    // 253 bytes: the values 1 to 255 without CR and LF.
    for (int b = 1; b < 0x100; ++b)
        if (b != '\r' && b != '\n') all.append(char(b));
    const struct
    {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd"},
        {"last line ends\r\n", "last line ends\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
        {all, all},
    };
    // Each load replaces the previous case's content.
    for (const auto& c : cases) {
        QBuffer in;
        in.setData(c.in);
        in.open(QIODevice::ReadOnly);
        buffer.LoadFromStream(in);
        EXPECT_EQ(buffer.Content(), c.out);
    }
    // What the code page cannot hold becomes "?", in plain text only.
    QBuffer in;
    in.setData("{\\rtf1 \\u937 ?mega\\line caf\\'e9\\par{\\v secret}\\u-10179 ?\\u-8704 ?}");
    in.open(QIODevice::ReadOnly);
    // The load is in RTF mode; switching to plain afterwards converts at Content() time, with no
    // reload.
    buffer.SetPlainText(false);
    buffer.LoadFromStream(in);
    EXPECT_THAT(buffer.Content().toStdString(), HasSubstr("\\u937 ?mega"));
    buffer.SetPlainText(true);
    // \line becomes CR LF and \'e9 stays one byte 0xE9.
    EXPECT_EQ(buffer.Content(), QByteArray("?mega\r\ncaf\xe9\r\n?"));
}

// A stream has no extension, so the mode alone chooses the format.
TEST_F(RichTextBufferTest, StreamsFollowThePlainTextMode)
{
    QBuffer rtf;
    rtf.setData(kRtf);
    rtf.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(rtf);
    EXPECT_EQ(text(), QStringLiteral("Bold text\r\nsecond"));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    buffer.SaveToStream(out);
    EXPECT_TRUE(out.data().startsWith("{\\rtf1"));
    buffer.SetPlainText(true);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    buffer.SaveToStream(plain);
    EXPECT_EQ(plain.data(), QByteArray("Bold text\r\nsecond"));

    // In RTF mode a stream must be RTF.
    buffer.SetPlainText(false);
    QBuffer notRtf;
    notRtf.setData("plain words");
    notRtf.open(QIODevice::ReadOnly);
    // Unlike files, an RTF-mode stream that is not RTF throws TFormatError instead of falling back
    // to plain text.
    EXPECT_THROW(buffer.LoadFromStream(notRtf), TFormatError);
    EXPECT_EQ(text(), QStringLiteral("Bold text\r\nsecond")); // the document is as it was

    // Never opened, so both reading and writing fail with TFileError.
    QBuffer closed;
    EXPECT_THROW(buffer.LoadFromStream(closed), TFileError);
    EXPECT_THROW(buffer.SaveToStream(closed), TFileError);
}

// The message must hold the path in native separators; another exception type escapes and fails
// the test.
TEST_F(RichTextBufferTest, FilesThatCannotBeReadOrWrittenAreNamedInTheError)
{
    const struct
    {
        const char* what;
        QString file;
        bool save;
    } cases[] = {
        {"missing", path(QStringLiteral("missing.rtf")), false},
        {"a folder", dir.path(), false},
        {"in a missing folder", path(QStringLiteral("no/such/folder/out.rtf")), true},
        {"over a folder", dir.path(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.save)
                buffer.SaveToFile(c.file);
            else
                buffer.LoadFromFile(c.file);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "no error";
        } catch (const TFileError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(QDir::toNativeSeparators(c.file).toStdString()));
        }
    }
}

// SelectionOnly narrows both saving and loading to the selection.
TEST_F(RichTextBufferTest, SelectionOnlySavesAndReplacesTheSelection)
{
    test::writeFile(path(QStringLiteral("in.rtf")), kRtf);
    buffer.LoadFromFile(path(QStringLiteral("in.rtf")));
    buffer.SetSelStart(2);
    // Positions in "Bold text": 2 is after "Bo", and 7 characters end at "text".
    buffer.SetSelLength(7); // "ld text"
    EXPECT_EQ(buffer.SelText(), QStringLiteral("ld text"));
    buffer.SetSelectionOnly(true);
    buffer.SaveToFile(path(QStringLiteral("part.txt")));
    EXPECT_EQ(test::readFile(path(QStringLiteral("part.txt"))), QByteArray("ld text"));
    buffer.SaveToFile(path(QStringLiteral("part.rtf")));
    QTextDocument part;
    Rtf::read(test::readFile(path(QStringLiteral("part.rtf"))), part);
    EXPECT_EQ(RichText::visibleText(part), QStringLiteral("ld text"));

    // Loading with SelectionOnly replaces the selection.
    test::writeFile(path(QStringLiteral("insert.rtf")), "{\\rtf1 {\\i new}}");
    // SelectionOnly is still on, so this load replaces "ld text" with "new" and, unlike a
    // whole-file load, marks the buffer modified.
    buffer.LoadFromFile(path(QStringLiteral("insert.rtf")));
    buffer.SetSelectionOnly(false);
    EXPECT_EQ(text(), QStringLiteral("Bonew\r\nsecond"));
    EXPECT_TRUE(buffer.Modified());

    // With nothing selected, a selection-only save writes an empty document.
    buffer.SetSelStart(0);
    buffer.SetSelectionOnly(true);
    buffer.SetPlainText(true);
    EXPECT_EQ(buffer.Content(), QByteArray());
}

TEST_F(RichTextBufferTest, SelectionTextAndCaret)
{
    // A lone CR counts as a line end as well as CR LF.
    buffer.SetSelText(QStringLiteral("one\r\ntwo\rthree"));
    EXPECT_EQ(text(), QStringLiteral("one\r\ntwo\r\nthree"));
    // 3 + 1 + 3 + 1 + 5 = 13 positions.
    EXPECT_EQ(buffer.SelStart(), 13); // after the text; a paragraph end counts one
    EXPECT_EQ(buffer.CaretLine(), 2);
    EXPECT_EQ(buffer.CaretColumn(), 5);
    buffer.SelectAll();
    EXPECT_EQ(buffer.SelText(), QStringLiteral("one\r\ntwo\r\nthree"));
    // Position 5 is after "one", the paragraph end and "t".
    buffer.SetSelStart(5);
    buffer.SetSelLength(2);
    EXPECT_EQ(buffer.SelText(), QStringLiteral("wo"));
    buffer.SetSelText(QStringLiteral("WO"));
    EXPECT_EQ(text(), QStringLiteral("one\r\ntWO\r\nthree"));
    // Replacing the selection collapses it.
    EXPECT_EQ(buffer.SelLength(), 0);
    // Line breaks inside a paragraph count as lines.
    QBuffer in;
    in.setData("{\\rtf1 a\\line bc\\par d}");
    in.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(in);
    buffer.SetSelStart(3); // after "b"
    EXPECT_EQ(buffer.CaretLine(), 1);
    EXPECT_EQ(buffer.CaretColumn(), 1);
    buffer.SetSelStart(1000); // beyond the end: the end
    EXPECT_EQ(buffer.CaretLine(), 2);
    EXPECT_EQ(buffer.CaretColumn(), 1);
    buffer.Clear();
    EXPECT_EQ(text(), QString());
}

TEST_F(RichTextBufferTest, TextAttributesOfSelectionWordAndDefault)
{
    // Only the fields named in Fields are applied.
    TTextAttributes def;
    def.Fields = TTextField::Name | TTextField::Size | TTextField::Color;
    def.Name = QStringLiteral("Arial");
    def.Size = 8;
    def.Color = QColor(Qt::black);
    buffer.SetDefAttributes(def);
    buffer.SetPlainText(true);
    QBuffer in;
    in.setData("hello world");
    in.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(in);
    // Plain text takes the default attributes.
    buffer.SelectAll();
    TTextAttributes all = buffer.SelAttributes();
    EXPECT_EQ(all.Name, QStringLiteral("Arial"));
    EXPECT_EQ(all.Size, 8);
    EXPECT_EQ(all.Color, QColor(Qt::black));

    // Bold on the word at the caret, then on a selection across both words.
    buffer.SetSelStart(8); // in "world"
    TTextAttributes bold;
    bold.Fields = TTextField::Bold;
    bold.Bold = true;
    buffer.SetWordAttributes(bold);
    EXPECT_TRUE(buffer.WordAttributes().Bold);
    buffer.SetSelStart(1);
    EXPECT_FALSE(buffer.WordAttributes().Bold);
    buffer.SelectAll();
    // Bold differs across the selection, so it is left out of Fields; the shared font name stays.
    TTextAttributes mixed = buffer.SelAttributes();
    EXPECT_FALSE(mixed.Fields & TTextField::Bold);
    EXPECT_TRUE(mixed.Fields & TTextField::Name);

    // Colours go back to automatic; other attributes stay.
    TTextAttributes automatic;
    // Color is named in Fields but holds no value, which makes the colour automatic; Size is not
    // named and stays 8.
    automatic.Fields = TTextField::Color;
    buffer.SetSelAttributes(automatic);
    all = buffer.SelAttributes();
    EXPECT_FALSE(all.Color.has_value());
    EXPECT_EQ(all.Size, 8);

    // With nothing selected the attributes are those new text takes.
    buffer.SetSelStart(0);
    TTextAttributes protectedText;
    protectedText.Fields = TTextField::Protected | TTextField::SubscriptStyle;
    protectedText.Protected = true;
    protectedText.SubscriptStyle = TSubscriptStyle::Superscript;
    buffer.SetSelAttributes(protectedText);
    EXPECT_TRUE(buffer.SelAttributes().Protected);
    buffer.SetSelText(QStringLiteral("new "));
    buffer.SetSelStart(0);
    buffer.SetSelLength(3);
    EXPECT_TRUE(buffer.SelAttributes().Protected);
    EXPECT_EQ(buffer.SelAttributes().SubscriptStyle, TSubscriptStyle::Superscript);

    // After Clear new text takes the default attributes again.
    buffer.Clear();
    buffer.SetSelText(QStringLiteral("x"));
    buffer.SelectAll();
    EXPECT_EQ(buffer.SelAttributes().Name, QStringLiteral("Arial"));
    EXPECT_FALSE(buffer.SelAttributes().Protected);
    // Assigned from and to a font.
    TTextAttributes fromFont;
    // AssignFont adds Name, Bold, Italic and Size to Fields but not Color.
    fromFont.Fields = {};
    fromFont.AssignFont(QFont(QStringLiteral("Courier New"), 14, QFont::Bold, true));
    EXPECT_EQ(fromFont.Font().family(), QStringLiteral("Courier New"));
    EXPECT_TRUE(fromFont.Bold && fromFont.Italic);
    EXPECT_EQ(fromFont.Size, 14);
    EXPECT_TRUE(fromFont.Fields & TTextField::Name);
    EXPECT_FALSE(fromFont.Fields & TTextField::Color);
}

// Attributes are in points and RTF stores twips, 20 to a point.
TEST_F(RichTextBufferTest, ParagraphAttributesInPoints)
{
    QBuffer in;
    in.setData("{\\rtf1 one\\par two\\par three}");
    in.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(in);
    auto rtf = [&] {
        buffer.SetPlainText(false);
        buffer.SetSelectionOnly(false);
        return buffer.Content().toStdString();
    };

    // "one" is 0 to 2 and its paragraph end 3, so 5 falls in "two".
    buffer.SetSelStart(5); // "two"
    TParaAttributes indents;
    indents.Fields = TParaField::FirstIndent | TParaField::LeftIndent | TParaField::RightIndent |
                     TParaField::SpaceBefore | TParaField::SpaceAfter | TParaField::LineSpacing |
                     TParaField::Alignment;
    indents.FirstIndent = 36;
    indents.LeftIndent = 18;
    indents.RightIndent = 9;
    indents.SpaceBefore = 6;
    indents.SpaceAfter = 3;
    indents.LineSpacingRule = TLineSpacingRule::AtLeast;
    indents.LineSpacing = 12;
    indents.Alignment = TParaAlignment::Center;
    buffer.SetParagraph(indents);
    TParaAttributes expected = indents;
    // For a single paragraph, Paragraph() reports every field.
    expected.Fields = kAllParaFields;
    EXPECT_EQ(buffer.Paragraph(), expected);
    // FirstIndent 36 places the first line and LeftIndent 18 is added for the rest: \li = (36 +
    // 18) * 20 = 1080 and \fi = -18 * 20 = -360. AtLeast 12 gives \sl240\slmult0.
    EXPECT_THAT(rtf(), HasSubstr("\\pard\\qc\\fi-360\\li1080\\ri180\\sb120\\sa60\\sl240\\slmult0 two"));

    // Bullets raise the left indent to at least 10 points; turning them off sets it to 0.
    buffer.SetSelStart(0);
    TParaAttributes bullets;
    bullets.Fields = TParaField::Numbering;
    bullets.Numbering = TNumbering::Bullet;
    buffer.SetParagraph(bullets);
    TParaAttributes now = buffer.Paragraph();
    EXPECT_EQ(now.Numbering, TNumbering::Bullet);
    EXPECT_EQ(now.LeftIndent, 10);
    EXPECT_EQ(now.FirstIndent, 0);
    // A 10-point hanging bullet: \fi-200\li200 with a \'95 list mark.
    EXPECT_THAT(rtf(), HasSubstr("\\fi-200\\li200\\ls1\\ilvl0{\\listtext \\'95\\tab}one"));
    bullets.Numbering = TNumbering::None;
    buffer.SetParagraph(bullets);
    now = buffer.Paragraph();
    EXPECT_EQ(now.Numbering, TNumbering::None);
    EXPECT_EQ(now.LeftIndent, 0);

    // Several paragraphs: a change reaches them all; what differs is left out of Fields.
    buffer.SelectAll();
    // Alignment differs between "two" (centre) and the others.
    EXPECT_FALSE(buffer.Paragraph().Fields & TParaField::Alignment);
    TParaAttributes numbered;
    numbered.Fields = TParaField::Numbering;
    numbered.Numbering = TNumbering::Decimal;
    buffer.SetParagraph(numbered);
    buffer.SetPlainText(true);
    // In plain text, decimal numbering becomes "1.\t"-style prefixes.
    EXPECT_EQ(buffer.Content(), QByteArray("1.\tone\r\n2.\ttwo\r\n3.\tthree"));
    TParaAttributes single;
    single.Fields = TParaField::LineSpacing;
    buffer.SetParagraph(single);
    // LineSpacing is named with its default values left unchanged, so all three paragraphs become
    // single-spaced.
    EXPECT_EQ(buffer.Paragraph().LineSpacingRule, TLineSpacingRule::Single);
}

TEST(RichTextBuffer, WorksOnADocumentItDoesNotOwn)
{
    QTextDocument document;
    {
        // The buffer works on a document the caller owns, so destroying the buffer leaves the
        // document and its content in place.
        TRichTextBuffer buffer(&document);
        EXPECT_EQ(buffer.Document(), &document);
        QBuffer in;
        in.setData(kRtf);
        in.open(QIODevice::ReadOnly);
        buffer.LoadFromStream(in);
    }
    EXPECT_EQ(RichText::visibleText(document), QStringLiteral("Bold text\r\nsecond"));
}
