// What an EPUB keeps of the author's chapters: nested lists and their numbers, headings,
// notes, links, tables in tables; what it leaves out (hidden text); and the book's author
// and identifier.
#include "archive/ArchivePasswords.h"
#include "compiler/EpubExport.h"
#include "compiler/XhtmlWriter.h"
#include "project/BookProject.h"
#include "project/EpubDetails.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/compiler/EpubCheck.h"
#include "tests/project/ProjectTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>

#include <gmock/gmock.h>

using test::row;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Two lists: a numbered one with bullets nested under its first item, and one that starts at
// 4 with a hidden item among its items.
const QByteArray kLists =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}}"
    "{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 ?;}}}"
    "{\\list\\listid2{\\listlevel\\levelnfc0\\levelstartat4{\\leveltext\\'02\\'00.;}}}}"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}"
    "\\pard\\ls1\\ilvl0 One\\par\\pard\\ls1\\ilvl1 One a\\par\\pard\\ls1\\ilvl1 One b\\par"
    "\\pard\\ls1\\ilvl0 Two\\par\\pard Between\\par"
    "\\pard\\ls2\\ilvl0 Four\\par\\pard\\ls2\\ilvl0{\\v Five}\\par\\pard\\ls2\\ilvl0 Six\\par}";

// Headings by outline level and by heading styles (one named, one with a level of its own).
const QByteArray kHeadings =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 Chapter Title;}"
    "{\\s2\\sbasedon0 heading 2;}{\\s3 Heading 3,h3;}{\\s4 Quote;}}"
    "\\pard\\s1 Styled title\\par\\pard\\s2 Named two\\par\\pard\\s3 Named three\\par"
    "\\pard\\outlinelevel0 Level title\\par\\pard\\outlinelevel1 Level two\\par"
    "\\pard\\s4 Quoted\\par\\pard\\outlinelevel9 Body level\\par\\pard Plain\\par}";

// A footnote and an endnote.
const QByteArray kNotes =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "Walk{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Bring water.\\par "
    "And a map.}\\par "
    "Back{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} Home by six.} "
    "at last.\\par}";

// Hidden and disabled text.
const QByteArray kHidden = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                           "Visible {\\v secret }text {\\disabled greyed}\\par"
                           "{\\v Wholly hidden\\par}After\\par}";

// A mail link whose subject has blanks and accents.
const QByteArray kMail = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                         "{\\field{\\*\\fldinst HYPERLINK \"mailto:club@example.com?subject=Walk on "
                         "Sunday \\u8211? caf\\'e9\"}{\\fldrslt Write to us}}\\par"
                         "{\\field{\\*\\fldinst HYPERLINK \"http://exa mple.com/\"}{\\fldrslt Broken}}\\par}";

// Parses RTF into a new document. QTextDocument is a QObject and cannot be copied, so it is
// returned through a unique_ptr.
std::unique_ptr<QTextDocument> readRtf(const QByteArray& rtf)
{
    auto document = std::make_unique<QTextDocument>();
    Rtf::read(rtf, *document);
    return document;
}

QString bodyOf(const QTextDocument& document)
{
    // A fresh style set on each call keeps class names independent between calls. Tests that check
    // the CSS build their own writer to keep the styles.
    TXhtmlStyles styles;
    TXhtmlWriter writer(styles);
    return writer.Body(document);
}

// The markup without classes or line ends: the structure alone.
QString structure(QString body)
{
    // Drops every class attribute and every newline, leaving only the tags and text to compare.
    body.remove(QRegularExpression(QStringLiteral(" class=\"[^\"]*\"")));
    body.remove(u'\n');
    return body;
}

// The page is well-formed XML.
void expectWellFormed(const QString& body)
{
    // A body of several sibling elements has no single root, so it is wrapped in a whole page
    // before parsing.
    QXmlStreamReader xml(
        TXhtmlWriter::Page(QStringLiteral("t"), QStringLiteral("en"), QStringLiteral("style.css"), body));
    // Reads every token; the reader stops and sets its error at the first fault.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << body.toStdString();
}

// A document with a table in the first cell of another.
std::unique_ptr<QTextDocument> nestedTables()
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.insertText(QStringLiteral("Before"));
    QTextTable* outer = cursor.insertTable(1, 2);
    // A cursor at the cell's first position, so the text and the inner table both land inside that
    // cell.
    QTextCursor cell = outer->cellAt(0, 0).firstCursorPosition();
    cell.insertText(QStringLiteral("Outer A"));
    QTextTable* inner = cell.insertTable(1, 2);
    inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Inner A"));
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Inner B"));
    // Filled after the inner table, so "Outer B" goes to the outer table's second cell.
    outer->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Outer B"));
    return document;
}

// Returns the text of the first `element` found, or an empty string when there is none. For
// `<dc:creator id="c">X</dc:creator>` it gives "X". An element that holds other tags does not
// match.
QString opfValue(const QString& opf, const QString& element)
{
    const QRegularExpression re(QStringLiteral("<%1[^>]*>([^<]*)</%1>").arg(element));
    return re.match(opf).captured(1);
}

} // namespace

TEST(XhtmlContent, ListsNestInTheirItemsAndShowTheNumbersTheirItemsShow)
{
    const auto document = readRtf(kLists);
    const QString body = bodyOf(*document);
    expectWellFormed(body);
    const QString flat = structure(body);
    // The bullets sit inside the first item's li, not beside it, and the paragraph between the
    // lists closes the first list.
    EXPECT_THAT(
        flat.toStdString(),
        HasSubstr("<ol><li>One<ul><li>One a</li><li>One b</li></ul></li><li>Two</li></ol><p>Between</p>"));
    // The second list starts at the number its first item shows; the hidden item is left out,
    // and the item after it says its number when it does not follow the one before.
    QTextBlock four, six;
    // The blocks are found by text because list numbers are read per block.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b.text() == QLatin1String("Four")) four = b;
        if (b.text() == QLatin1String("Six")) six = b;
    }
    ASSERT_TRUE(four.isValid() && six.isValid());
    ASSERT_EQ(RichText::listItemNumber(four), 4);
    const int sixNumber = RichText::listItemNumber(six);
    // If Six is numbered 5 it follows Four directly and needs no value. Any other number, such as
    // 6 when the hidden Five still counts, must be written as a value attribute.
    const QString sixItem = sixNumber == 5 ? QStringLiteral("<li>Six</li>")
                                           : QStringLiteral("<li value=\"%1\">Six</li>").arg(sixNumber);
    EXPECT_THAT(flat.toStdString(),
                HasSubstr(("<ol start=\"4\"><li>Four</li>" + sixItem + "</ol>").toStdString()));
    // The hidden item's text must not appear at all.
    EXPECT_THAT(body.toStdString(), Not(HasSubstr("Five")));

    // Lists the editor nests by their indent.
    QTextDocument edited;
    QTextCursor cursor(&edited);
    QTextListFormat outer;
    outer.setStyle(QTextListFormat::ListDisc);
    outer.setIndent(1);
    QTextList* top = cursor.insertList(outer);
    cursor.insertText(QStringLiteral("A"));
    cursor.insertBlock();
    QTextListFormat inner;
    inner.setStyle(QTextListFormat::ListDecimal);
    inner.setIndent(2);
    // Turns the new block into a separate decimal list at the deeper indent.
    cursor.createList(inner);
    cursor.insertText(QStringLiteral("B"));
    cursor.insertBlock();
    // Adds the last block back to the outer list, so C follows A at the top level.
    top->add(cursor.block());
    cursor.insertText(QStringLiteral("C"));
    EXPECT_THAT(structure(bodyOf(edited)).toStdString(),
                HasSubstr("<ul><li>A<ol><li>B</li></ol></li><li>C</li></ul>"));
}

TEST(XhtmlContent, HeadingsComeFromOutlineLevelsAndHeadingStylesAndTheWriterKeepsThem)
{
    // The level comes from the style's outline level, or from a style named like a heading,
    // including one alias in a comma list. Outline level 0 gives h1 and 1 gives h2. Level 9, and a
    // style with neither, stay paragraphs.
    const auto document = readRtf(kHeadings);
    // Written and read again, the paragraphs keep their levels.
    const auto again = readRtf(Rtf::write(*document));
    for (const QTextDocument* doc : {document.get(), again.get()}) {
        const QString flat = structure(bodyOf(*doc));
        for (const char* expected :
             {"<h1>Styled title</h1>", "<h2>Named two</h2>", "<h3>Named three</h3>", "<h1>Level title</h1>",
              "<h2>Level two</h2>", "<p>Quoted</p>", "<p>Body level</p>", "<p>Plain</p>"})
            EXPECT_THAT(flat.toStdString(), HasSubstr(expected)) << flat.toStdString();
    }
    // A second round trip yields the same RTF bytes, so the levels are written back stably.
    EXPECT_EQ(Rtf::write(*again), Rtf::write(*document));
}

TEST(XhtmlContent, NotesBecomeNoteReferencesWithTheirNotesAfterTheText)
{
    const auto document = readRtf(kNotes);
    const QString body = bodyOf(*document);
    expectWellFormed(body);
    const std::string text = body.toStdString();
    // Each reference links to its note as n1, n2, and carries its own id, r1, r2, for the note to
    // link back to.
    EXPECT_THAT(text,
                HasSubstr("Walk<a epub:type=\"noteref\" class=\"noteref\" href=\"#n1\" id=\"r1\">1</a>"));
    EXPECT_THAT(text, HasSubstr("Back<a epub:type=\"noteref\" class=\"noteref\" href=\"#n2\" id=\"r2\">"));
    const qsizetype footnote =
        body.indexOf(QStringLiteral("<aside epub:type=\"footnote\" class=\"note\" id=\"n1\">"));
    // `\ftnalt` marks the second note, which is written as an endnote rather than a footnote.
    const qsizetype endnote =
        body.indexOf(QStringLiteral("<aside epub:type=\"endnote\" class=\"note\" id=\"n2\">"));
    ASSERT_GE(footnote, 0) << text;
    ASSERT_GE(endnote, 0) << text;
    // The notes come after the chapter's last text.
    EXPECT_GT(footnote, body.indexOf(QStringLiteral("at last."))) << "the notes follow the chapter's text";
    // A note of two paragraphs puts the back-link only at the start of the first paragraph.
    EXPECT_THAT(body.mid(footnote, endnote - footnote).toStdString(),
                HasSubstr("<p><a href=\"#r1\">1</a> Bring water.</p>\n<p>And a map.</p>"));
    EXPECT_THAT(body.mid(endnote).toStdString(), HasSubstr("Home by six.</p>"));
}

TEST(XhtmlContent, HiddenTextIsLeftOutAndDisabledTextIsGrey)
{
    TXhtmlStyles styles;
    TXhtmlWriter writer(styles);
    const QString body = writer.Body(*readRtf(kHidden));
    EXPECT_THAT(body.toStdString(), Not(HasSubstr("secret")));
    EXPECT_THAT(body.toStdString(), Not(HasSubstr("Wholly hidden")));
    // The remaining paragraphs are "Visible text greyed" and "After"; the hidden paragraph leaves
    // no empty p behind.
    EXPECT_EQ(structure(body).count(QStringLiteral("<p>")), 2)
        << "no empty line where the hidden paragraph was";
    // Disabled text gets a generated class, which must carry a grey color in the stylesheet.
    const QRegularExpression greyed(QStringLiteral("<span class=\"(c\\d+)\">greyed</span>"));
    const QString cls = greyed.match(body).captured(1);
    ASSERT_FALSE(cls.isEmpty()) << body.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\.") + cls + QStringLiteral(" \\{[^}]*color: #808080"))
                    .match(QString::fromUtf8(styles.StyleSheet()))
                    .hasMatch())
        << styles.StyleSheet().constData();
}

// Non-ASCII characters become percent-encoded UTF-8, and an existing %20 is not encoded twice,
// while a lone % becomes %25. Unsafe characters are encoded, except the brackets of an IPv6 host.
// A non-ASCII host takes its ASCII-compatible form, and blanks around the link are trimmed. A
// blank in the host, a missing host, a file URL or a bare fragment gives an empty result.
TEST(XhtmlContent, LinksAreWrittenAsValidUrisOrAsPlainText)
{
    const struct
    {
        const char* href;
        const char* uri; // empty: plain text
    } cases[] = {
        {"mailto:club@example.com?subject=Walk on Sunday \u2013 caf\u00e9",
         "mailto:club@example.com?subject=Walk%20on%20Sunday%20%E2%80%93%20caf%C3%A9"},
        {"https://example.com/a%20b?q=x y", "https://example.com/a%20b?q=x%20y"}, // no escape twice
        {"https://example.com/100% sure", "https://example.com/100%25%20sure"},
        {"http://example.com/path|with{braces}?a[1]=2",
         "http://example.com/path%7Cwith%7Bbraces%7D?a%5B1%5D=2"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"https://caf\u00e9.example/", "https://xn--caf-dma.example/"},
        {"  https://example.com/  ", "https://example.com/"},
        {"http://exa mple.com/", ""},
        {"https://", ""},
        {"file:///home/ann/notes.txt", ""},
        {"#bookmark", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXhtmlWriter::LinkUri(QString::fromUtf8(c.href)), QString::fromUtf8(c.uri)) << c.href;

    // The same mail link read from RTF is written with its encoded subject.
    const QString body = bodyOf(*readRtf(kMail));
    EXPECT_THAT(
        body.toStdString(),
        HasSubstr("<a href=\"mailto:club@example.com?subject=Walk%20on%20Sunday%20%E2%80%93%20caf%C3%A9\">"
                  "Write to us</a>"));
    // A link whose URI is rejected keeps its text without an anchor.
    EXPECT_THAT(structure(body).toStdString(), HasSubstr("<p>Broken</p>"));
}

TEST(XhtmlContent, ATableInACellIsATableInThatCell)
{
    // The inner table sits inside the first outer cell, after that cell's paragraph.
    const QString body = bodyOf(*nestedTables());
    expectWellFormed(body);
    EXPECT_THAT(
        structure(body).toStdString(),
        HasSubstr("<table><tr><td><p>Outer A</p><table><tr><td><p>Inner A</p></td><td><p>Inner B</p></td>"
                  "</tr></table></td><td><p>Outer B</p></td></tr></table>"));
}

// A chapter that opens with a table starts with the table, not an empty paragraph; a shaded
// cell keeps its shading.
TEST(XhtmlContent, ATableOpeningAChapterKeepsItsShading)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable* table = cursor.insertTable(1, 2);
    QTextTableCellFormat shaded;
    // Cyan background on the second cell only.
    shaded.setBackground(QColor(0, 255, 255));
    table->cellAt(0, 1).setFormat(shaded);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Plain"));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Shaded"));
    TXhtmlStyles styles;
    TXhtmlWriter writer(styles);
    const QString body = writer.Body(document);
    expectWellFormed(body);
    // The body opens straight with the table, with no empty paragraph before it.
    EXPECT_THAT(structure(body).toStdString(), StartsWith("<div><table>"));
    const QString css = QString::fromUtf8(styles.StyleSheet());
    // Captures the class given to the shaded cell, which the CSS must define.
    const QRegularExpression shadedCell(QStringLiteral("<td class=\"([^\"]+)\"><p[^>]*>Shaded"));
    const QString cls = shadedCell.match(body).captured(1);
    ASSERT_FALSE(cls.isEmpty()) << body.toStdString();
    EXPECT_THAT(css.toStdString(), HasSubstr("." + cls.toStdString() + " { background-color: #00ffff"));
}

namespace {

class EpubContentTest : public test::ProjectTest
{
protected:
    // A saved project whose chapters are `chapters` (file name -> RTF), in order.
    QString makeProject(const QString& name, const QList<std::pair<QString, QByteArray>>& chapters,
                        const QByteArray& password = test::kProjectPassword)
    {
        // The password is what the project is saved with; a loader must be given the same one.
        TBookProject p(password);
        // Every project has an about text, which is not its author.
        p.Prefs.AuthorText = QStringLiteral("Written by the Tarnwick Walking Club.");
        // Starts from an empty chapter list, so only the given chapters are saved.
        p.Chapters.clear();
        // Each RTF goes to a file under ch/, and its base name becomes the chapter title.
        for (const auto& [file, rtf] : chapters) {
            test::writeFile(path("ch/" + file), rtf);
            p.Chapters << row(path("ch/" + file), QFileInfo(file).completeBaseName());
        }
        p.SectionModified = true;
        const QString projectPath = path(name);
        p.SaveProjectAs(projectPath);
        return projectPath;
    }
};

} // namespace

TEST_F(EpubContentTest, ABookOfEveryKindOfContentPassesEpubcheck)
{
    // Needs epubcheck on the PATH, as EXPECT_EPUBCHECK_PASSES requires.
    TW_REQUIRE_PROGRAM(QStringLiteral("epubcheck"));
    const QString projectPath = makeProject(QStringLiteral("Kinds.twk"),
                                            {{QStringLiteral("lists.rtf"), kLists},
                                             {QStringLiteral("headings.rtf"), kHeadings},
                                             {QStringLiteral("notes.rtf"), kNotes},
                                             {QStringLiteral("hidden.rtf"), kHidden},
                                             {QStringLiteral("mail.rtf"), kMail},
                                             {QStringLiteral("tables.rtf"), Rtf::write(*nestedTables())}});
    ASSERT_TRUE(project.LoadProject(projectPath));
    TEpubExport exporter(project);
    exporter.Language = QStringLiteral("en-GB");
    exporter.Author = QStringLiteral("Ann Author");
    // A queued OK for a message box the export may show.
    dialogs.answer(mbOK);
    const QString epub = path("Kinds.epub");
    ASSERT_TRUE(exporter.ExportBook(epub));
    const test::Epub book = test::readEpub(epub);
    // The chapter file expected to hold the notes carries note references.
    EXPECT_THAT(book.text(QStringLiteral("OEBPS/chapter0003.xhtml")).toStdString(),
                HasSubstr("epub:type=\"noteref\""));
    EXPECT_EPUBCHECK_PASSES(epub);
}

TEST_F(EpubContentTest, TheCommandLineKeepsTheIdentifierAndNamesTheAuthorOnlyWhenGiven)
{
    // Runs the built command-line program. The project is saved with the project password from its
    // passwords file, so the program can open it.
    const QString program = QStringLiteral(TW_BIN_DIR "/tarnwick-compile");
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    const QString projectPath =
        makeProject(QStringLiteral("Walks.twk"), {{QStringLiteral("notes.rtf"), kNotes}}, passwords.Project);
    // Exports once with the given options and returns the package document, after checking the
    // exit code.
    auto exportOpf = [&](const QString& name, const QStringList& options) {
        const QString epub = path(name);
        const auto result =
            test::run(program, QStringList{projectPath, QStringLiteral("--epub"), epub} + options);
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        return test::readEpub(epub).text(QStringLiteral("OEBPS/content.opf"));
    };

    const QString first = exportOpf(QStringLiteral("1.epub"), {});
    // A new book gets a urn:uuid identifier: 36 lowercase hex digits and dashes.
    const QString identifier = opfValue(first, QStringLiteral("dc:identifier"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^urn:uuid:[0-9a-f-]{36}$")).match(identifier).hasMatch())
        << identifier.toStdString();
    // With no --author the book has no creator, and the about text is not used as one.
    EXPECT_THAT(first.toStdString(), Not(HasSubstr("dc:creator"))) << "no author given, none named";
    EXPECT_THAT(first.toStdString(), Not(HasSubstr("Walking Club")));

    const QString second =
        exportOpf(QStringLiteral("2.epub"), {QStringLiteral("--author"), QStringLiteral("Ann Author")});
    // A later export keeps the first export's identifier.
    EXPECT_EQ(opfValue(second, QStringLiteral("dc:identifier")), identifier) << "the same book again";
    EXPECT_EQ(opfValue(second, QStringLiteral("dc:creator")), QStringLiteral("Ann Author"));

    // --new-identifier replaces the identifier, and later exports keep the new one.
    const QString renewed = exportOpf(QStringLiteral("3.epub"), {QStringLiteral("--new-identifier")});
    const QString newIdentifier = opfValue(renewed, QStringLiteral("dc:identifier"));
    EXPECT_NE(newIdentifier, identifier);
    EXPECT_EQ(opfValue(exportOpf(QStringLiteral("4.epub"), {}), QStringLiteral("dc:identifier")),
              newIdentifier)
        << "the exports after keep the new identifier";
    // The section alone is another book, the same one at every export.
    const QString section = opfValue(exportOpf(QStringLiteral("5.epub"), {QStringLiteral("--section")}),
                                     QStringLiteral("dc:identifier"));
    EXPECT_NE(section, newIdentifier);
    EXPECT_EQ(opfValue(exportOpf(QStringLiteral("6.epub"), {QStringLiteral("--section")}),
                       QStringLiteral("dc:identifier")),
              section);

    // Save As: the copy is the same book; a new untitled project saved in its place is not.
    RememberEpubAuthor(projectPath, QStringLiteral("Ann Author"));
    TBookProject walks(passwords.Project);
    ASSERT_TRUE(walks.LoadProject(projectPath));
    // Save As carries the remembered identifier and author to the new path.
    walks.SaveProjectAs(path("Copy.twk"));
    EXPECT_EQ(RememberedEpubIdentifier(path("Copy.twk")), newIdentifier);
    EXPECT_EQ(RememberedEpubAuthor(path("Copy.twk")), QStringLiteral("Ann Author"));
    TBookProject fresh(passwords.Project);
    // An untitled project saved over the copy clears both remembered values there. The original
    // project keeps its identifier.
    fresh.SaveProjectAs(path("Copy.twk"));
    EXPECT_TRUE(RememberedEpubIdentifier(path("Copy.twk")).isEmpty());
    EXPECT_TRUE(RememberedEpubAuthor(path("Copy.twk")).isEmpty());
    EXPECT_EQ(RememberedEpubIdentifier(projectPath), newIdentifier);
}
