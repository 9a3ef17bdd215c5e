/*
 * Checks RichText's counting and link helpers. countText gives the words, characters, non-space
 * characters and paragraphs of a plain string. countDocument and countSelection must equal
 * countText on the document's visible text, and the counts must match wc on the text a buffer
 * exports. The link tests put, change and remove a link with setLink and find it with linkAt. They
 * check that each change survives Rtf::write then Rtf::read, undoes in one step, and is read by
 * pandoc.
 */
#include "richtext/WordCount.h"
#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "richtext/TextLinks.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <array>

// Readable counts in the messages of failed expectations.
static void PrintTo(const TTextCount& c, std::ostream* os)
{
    *os << "{words " << c.Words << ", chars " << c.Characters << ", no spaces " << c.CharactersNoSpaces
        << ", paragraphs " << c.Paragraphs << "}";
}

namespace {

// Fields follow the columns of the cases: words, characters, characters without spaces,
// paragraphs.
TTextCount count(qint64 words, qint64 characters, qint64 noSpaces, qint64 paragraphs)
{
    TTextCount c;
    c.Words = words;
    c.Characters = characters;
    c.CharactersNoSpaces = noSpaces;
    c.Paragraphs = paragraphs;
    return c;
}

// "first line\r\nsecond\r\n\r\n  \r\nlast" has 22 characters (10+6+2+4) because line ends are not
// counted, and 3 paragraphs because the empty and blank lines are not. A white-space-only string
// has characters but no paragraph. Each emoji counts as one character, giving 25. U+200B splits
// "zero" from "width" and leaves the no-space count, while U+2060 joins. CJK text without spaces
// is one word, and a run of punctuation is a word.
TEST(WordCountTest, WordsAreRunsBetweenWhiteSpace)
{
    struct Case
    {
        const char* text; // UTF-8
        TTextCount expected;
    } cases[] = {
        {"", count(0, 0, 0, 0)},
        {"   \t ", count(0, 5, 0, 0)},
        {"one two  three", count(3, 14, 11, 1)},
        {"tab\tseparated\vtoo", count(3, 17, 15, 1)},
        {"non\u00A0breaking and\u202Fnarrow", count(4, 23, 20, 1)},
        {"ideographic\u3000space", count(2, 17, 16, 1)},
        {"well-known rock'n'roll don\u2019t", count(3, 28, 26, 1)},
        {"\u2014 ... !? \u2014", count(4, 10, 7, 1)},
        {"\u65E5\u672C\u8A9E\u306E\u6587 \u4E2D\u6587", count(2, 8, 7, 1)},
        {"emoji \U0001F600\U0001F600 counts once each", count(5, 25, 21, 1)},
        {"zero\u200Bwidth joiner\u2060apart", count(3, 23, 21, 1)},
        {"first line\r\nsecond\r\n\r\n  \r\nlast", count(4, 22, 19, 3)},
        {"bare\nline\rends", count(3, 12, 12, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichText::countText(QString::fromUtf8(c.text)), c.expected);
    }
}

// What the plain text leaves out is not counted; what it carries (list marks) is.
TEST(WordCountTest, CountsTheDocumentsPlainText)
{
    QTextDocument doc;
    Rtf::read("{\\rtf1\\ansi visible {\\v hidden words} text\\par"
              "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 listed item}",
              doc);
    // Hidden text goes but leaves both spaces around it, paragraphs are joined by CR LF, and the
    // list mark appears as a bullet and a tab.
    ASSERT_EQ(RichText::visibleText(doc), QStringLiteral("visible  text\r\n\u2022\tlisted item"));
    EXPECT_EQ(RichText::countDocument(doc), RichText::countText(RichText::visibleText(doc)));
    // visible, text, the bullet, listed and item.
    EXPECT_EQ(RichText::countDocument(doc).Words, 5);

    QTextCursor cursor(&doc);
    // Position 8 follows "visible ", so the selection starts at the second space and takes in the
    // rest, list mark included.
    cursor.setPosition(8);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    EXPECT_EQ(RichText::countSelection(cursor).Words, 4) << "text, the mark, listed, item";
    cursor.select(QTextCursor::Document);
    EXPECT_EQ(RichText::countSelection(cursor), RichText::countDocument(doc));
}

// `wc` on `file`: lines, words and characters.
std::array<qint64, 3> wc(const QString& file, const char* encoding)
{
    // The file reaches bash as $0 after the script, so its path is never parsed as shell text.
    // iconv turns the file into UTF-8, so that wc -m under a UTF-8 locale counts characters, not
    // bytes. wc -lwm prints lines, words and characters, in that order.
    const test::ProcessResult r = test::run(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("iconv -f %1 -t UTF-8 \"$0\" | LC_ALL=C.UTF-8 wc -lwm").arg(QLatin1String(encoding)),
         file});
    const QStringList numbers = QString::fromLatin1(r.out).simplified().split(u' ');
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Unexpected output gives -1s, which fail the comparisons instead of indexing past the list.
    if (numbers.size() != 3) return {-1, -1, -1};
    return {numbers[0].toLongLong(), numbers[1].toLongLong(), numbers[2].toLongLong()};
}

// The count agrees with `wc` on the text "Save As" writes for a .txt file (words with
// `wc -w`, characters with `wc -m` less the line ends), and on the plain text in Unicode,
// which keeps the spaces that code page 1252 writes as "?".
TEST(WordCountTest, AgreesWithWcOnTheExportedText)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("wc"));
    TW_REQUIRE_PROGRAM(QStringLiteral("iconv"));
    QStringList files;
    const QDir guide(QStringLiteral(TW_SOURCE_DIR "/examples/Guide/chapters"));
    for (const QString& name : guide.entryList({QStringLiteral("*.rtf"), QStringLiteral("*.txt")}))
        files << guide.filePath(name);
    // Requiring three chapters keeps a wrong source folder from leaving the loop with nothing to
    // check.
    ASSERT_GE(files.size(), 3);
    const QString shared = test::sharedFixtures(QStringLiteral("rtf"));
    if (!shared.isEmpty())
        for (const char* name :
             {"rtfparser-file-sample_100kB.rtf", "pandoc-writer.rtf", "striprtf-Example_text.rtf",
              "docsharp-Simple_lists_WordPad.rtf", "kstriprtf-chinese-sas.rtf"})
            files << QDir(shared).filePath(QString::fromLatin1(name));

    QTemporaryDir tmp;
    int exact = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        TRichTextBuffer buffer;
        buffer.LoadFromFile(file);
        const TTextCount counted = RichText::countDocument(*buffer.Document());
        EXPECT_GT(counted.Words, 20);

        const QString exported = tmp.filePath(QStringLiteral("chapter.txt"));
        buffer.SaveToFile(exported);
        // Characters code page 1252 cannot hold are replaced in the export, which can change the
        // counts, so that export is compared only when none were lost.
        if (buffer.LostCharacters() == 0) {
            const auto [lines, words, characters] = wc(exported, "CP1252");
            EXPECT_EQ(counted.Words, words);
            // wc -l counts line feeds and every line end is CR LF, so 2 per line comes off. For
            // example, "a\r\nb" is 4 characters and 1 line to wc, and 2 counted characters.
            EXPECT_EQ(counted.Characters, characters - 2 * lines);
            ++exact;
        }
        const QString unicode = tmp.filePath(QStringLiteral("chapter.utf8"));
        // The visible text written in UTF-8 keeps every character, so this comparison is made for
        // every file.
        test::writeFile(unicode, RichText::visibleText(*buffer.Document()).toUtf8());
        const auto [lines, words, characters] = wc(unicode, "UTF-8");
        EXPECT_EQ(counted.Words, words);
        EXPECT_EQ(counted.Characters, characters - 2 * lines);
    }
    EXPECT_GE(exact, 3);
}

// --- links ----------------------------------------------------------------------------------

QString hrefAt(const QTextDocument& doc, int position)
{
    // QTextCursor needs a non-const document. A cursor's char format is that of the character
    // before it, so moving one past `position` reads the character at `position`.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(position + 1);
    return c.charFormat().isAnchor() ? c.charFormat().anchorHref() : QString();
}

// A link put on text, changed and taken away, each time written and read back.
TEST(TextLinksTest, SetChangeAndRemoveSurviveSaveAndLoad)
{
    QTextDocument doc;
    Rtf::read("{\\rtf1\\ansi See {\\b the harbour} today.}", doc);
    // "See the harbour today." : the link goes on "the harbour", keeping the bold.
    RichText::setLink(doc, 4, 15, QStringLiteral("the harbour"),
                      QStringLiteral("https://example.com/harbour"));
    const QByteArray rtf = Rtf::write(doc);
    // The link must be written as an RTF HYPERLINK field with its address.
    EXPECT_NE(rtf.indexOf("HYPERLINK \"https://example.com/harbour\""), -1) << rtf.toStdString();
    QTextDocument back;
    Rtf::read(rtf, back);
    EXPECT_EQ(RichText::visibleText(back), QStringLiteral("See the harbour today."));
    QTextCursor caret(&back);
    caret.setPosition(8);
    // In "See the harbour today." the link covers 4 up to 15, and 8 lies inside it.
    RichText::TLinkRange link = RichText::linkAt(caret);
    EXPECT_EQ(link.Start, 4);
    EXPECT_EQ(link.End, 15);
    EXPECT_EQ(link.Href, QStringLiteral("https://example.com/harbour"));
    caret.setPosition(15); // just after it
    EXPECT_TRUE(RichText::linkAt(caret).IsLink());
    caret.setPosition(3);
    EXPECT_FALSE(RichText::linkAt(caret).IsLink());
    caret.setPosition(2);
    caret.setPosition(6, QTextCursor::KeepAnchor); // reaches outside the link
    // This selection starts at 2, outside the link, so linkAt finds none.
    EXPECT_FALSE(RichText::linkAt(caret).IsLink());

    // New text and address, in one undo step.
    RichText::setLink(back, link.Start, link.End, QStringLiteral("the quay \u2192"),
                      QStringLiteral("mailto:q@example.com"));
    EXPECT_EQ(RichText::visibleText(back), QStringLiteral("See the quay \u2192 today."));
    QTextDocument again;
    Rtf::read(Rtf::write(back), again);
    EXPECT_EQ(RichText::visibleText(again), QStringLiteral("See the quay \u2192 today."));
    // "the quay →" now takes 4 up to 14, so 13 is its last linked character and 14, the space
    // after it, is plain.
    EXPECT_EQ(hrefAt(again, 4), QStringLiteral("mailto:q@example.com"));
    EXPECT_EQ(hrefAt(again, 13), QStringLiteral("mailto:q@example.com"));
    EXPECT_EQ(hrefAt(again, 14), QString());
    QTextCursor bold(&again);
    bold.setPosition(5);
    // The bold of the original text survives, with the link's underline and colour added.
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(bold.charFormat().fontUnderline());
    EXPECT_EQ(bold.charFormat().foreground().color(), RichText::kLinkColour);
    // A single undo on `back` restores both the old text and the old address.
    back.undo();
    EXPECT_EQ(RichText::visibleText(back), QStringLiteral("See the harbour today."));
    EXPECT_EQ(hrefAt(back, 4), QStringLiteral("https://example.com/harbour"));

    // No address: no link, the text stays.
    caret = QTextCursor(&again);
    caret.setPosition(5);
    link = RichText::linkAt(caret);
    // Passing the range's own text keeps the words, and the empty address removes the link.
    RichText::setLink(again, link.Start, link.End, RichText::rangeText(again, link.Start, link.End),
                      QString());
    QTextDocument removed;
    Rtf::read(Rtf::write(again), removed);
    EXPECT_EQ(Rtf::write(again).indexOf("HYPERLINK"), -1);
    EXPECT_EQ(RichText::visibleText(removed), QStringLiteral("See the quay \u2192 today."));
    EXPECT_EQ(hrefAt(removed, 5), QString());
    QTextCursor plain(&removed);
    plain.setPosition(5);
    // Removing the link takes away its underline and colour but keeps the bold.
    EXPECT_FALSE(plain.charFormat().fontUnderline());
    EXPECT_NE(plain.charFormat().foreground().color(), RichText::kLinkColour);
    EXPECT_EQ(plain.charFormat().fontWeight(), QFont::Bold);
}

// Another reader finds the link in what we write.
TEST(TextLinksTest, PandocReadsTheLink)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("pandoc"));
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("Write to the harbour master."));
    // "Write to " is 9 characters and "the harbour master" 18, so the link covers 9 up to 27.
    RichText::setLink(doc, 9, 27, QStringLiteral("the harbour master"),
                      QStringLiteral("mailto:master@example.com"));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("link.rtf"));
    test::writeFile(file, Rtf::write(doc));
    const test::ProcessResult html =
        test::run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"),
                                             QStringLiteral("-t"), QStringLiteral("html"), file});
    ASSERT_EQ(html.exitCode, 0) << html.err.toStdString();
    // simplified folds any line breaks pandoc puts in its output, so the anchor can be matched as
    // one run of text.
    EXPECT_TRUE(QString::fromUtf8(html.out).simplified().contains(
        QStringLiteral("<a href=\"mailto:master@example.com\">the harbour master</a>")))
        << html.out.toStdString();
}

} // namespace
