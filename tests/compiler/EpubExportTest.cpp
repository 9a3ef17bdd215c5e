/*
 * Tests the EPUB export from both ends: TXhtmlWriter turns a loaded rich-text document into body
 * markup whose formatting lives as classes in a shared TXhtmlStyles sheet, and TEpubExport packs a
 * project's sections and chapters into a zip package. The fixture writes chapter files in SetUp;
 * makeProject saves a project, then stores one chapter list per section. Each export answers the
 * fixture's scripted dialogs in order, and reports progress to a TProgressLog. The tests read the
 * package back to check its layout, contents and messages, and hand it to epubcheck and pandoc.
 */
#include "compiler/EpubExport.h"
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "archive/ZipFormat.h"
#include "baggage/Baggage.h"
#include "compiler/BookCompiler.h"
#include "compiler/CompileViews.h"
#include "compiler/XhtmlWriter.h"
#include "platform/Errors.h"
#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"
#include "tests/compiler/EpubCheck.h"
#include "tests/project/ProjectTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include <gmock/gmock.h>

using test::Epub;
using test::readEpub;
using test::row;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Text with every run of white space as one blank, for comparing what pandoc reads back.
QString words(QString text)
{
    text.replace(QChar(0x00A0), u' ');
    return text.simplified();
}

// Encodes a solid w by h image as PNG in memory. SetUp embeds its hex in an RTF picture, and the
// first export test compares the packaged image file with a second call made with the same
// arguments.
QByteArray pngBytes(QColor colour, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Records what the export reports through TCompileViews: shown is true while a progress view is
// open, actions collects each phase name, and gauge1 keeps the last value, -1 until one is set.
class TProgressLog : public TCompileViews
{
public:
    QStringList actions;
    bool shown = false;
    int gauge1 = -1;
    void ShowProgress() override { shown = true; }
    void CloseProgress() override { shown = false; }
    void SetAction(const QString& phase) override { actions << phase; }
    void SetGauge1(int p) override { gauge1 = p; }
};

class EpubExportTest : public test::ProjectTest
{
protected:
    void SetUp() override
    {
        test::ProjectTest::SetUp();
        // Set for every test in this fixture; the package's dc:language carries it, as the check
        // for "en-GB" shows.
        exporter.Language = QStringLiteral("en-GB");
        // A chapter with every kind of formatting, a picture and a web link.
        const QByteArray png = pngBytes(QColor(200, 40, 40), 8, 6).toHex();
        // The styled chapter holds an embedded picture as hex in a \pict group, a HYPERLINK field,
        // a one-row table, and "& <tags>" plus an \'e9 escape so that markup escaping and
        // non-ASCII text can be checked.
        test::writeFile(
            path("ch/styled.rtf"),
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red0\\green0\\blue255;}"
            "\\f0\\fs24 Plain {\\b bold} {\\i italic} {\\ul under} {\\strike struck} x{\\super 2} "
            "H{\\sub 2}O {\\f1 mono} {\\cf1 blue} {\\fs48 large}\\par"
            "\\pard\\qc Centred\\par\\pard\\li720\\fi-360 Indented\\par"
            "\\pard{\\pict\\pngblip\\picw8\\pich6 " +
                png +
                "}\\par"
                "{\\field{\\*\\fldinst HYPERLINK \"https://example.com/harbour\"}{\\fldrslt Harbour "
                "site}}\\par"
                "\\trowd\\cellx2000\\cellx4000 A1\\cell B1\\cell\\row\\pard Caf\\'e9 & <tags>\\par}");
        // A plain-text chapter with CRLF line endings and one byte above 127.
        test::writeFile(path("ch/notes.txt"), "Plain \xa3 text\r\nsecond line\r\n");
        test::writeFile(path("ch/more.rtf"), "{\\rtf1\\ansi The second part.\\par}");
        QDir().mkpath(path("out"));
    }

    // Saves the project before any list is stored, then selects each section in turn so storeList
    // files the list under it. lists needs at least as many entries as names.
    void makeProject(const QStringList& names, const QList<QList<TChapterEntry>>& lists)
    {
        for (const QString& name : names)
            project.Sections.append(TSectionEntry{name});
        // -1 means the project has no section; the flat-list test relies on it.
        project.CurrentSection = names.isEmpty() ? -1 : 0;
        project.SaveProjectAs(path("Guide.twk"));
        for (int i = 0; i < names.size(); ++i) {
            project.SelectSection(i);
            storeList(lists[i]);
        }
        // Ends on the first section, so a test that wants another one must select it.
        if (!names.isEmpty()) project.SelectSection(0);
    }

    QString epub() const { return path("out/Guide.epub"); }

    TProgressLog log;
    // Members are built in declaration order, so log exists before the exporter is given its
    // address.
    TEpubExport exporter{project, &log};
};

} // namespace

TEST(XhtmlWriter, FormatsBecomeClassesOfOneStyleSheet)
{
    TRichTextBuffer buffer;
    QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 "
        "{\\b B} {\\i I} {\\ul U} {\\strike S} x{\\super 2} y{\\sub 3} {\\b B2}\\par"
        "\\pard\\qr Right\\par\\pard\\qj Justified\\par"
        "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\li720\\fi-360 Bullet one\\par"
        "{\\pntext\\'b7\\tab}Bullet two\\par"
        "\\pard After\\line break\\par}";
    // The RTF bytes are read through a QBuffer, so this test needs no file on disk.
    QBuffer stream(&rtf);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);
    // The writer adds each formatting it meets to styles; StyleSheet() is read only after Body()
    // has run.
    TXhtmlStyles styles;
    TXhtmlWriter writer(styles);
    const QString body = writer.Body(*buffer.Document());
    const QString css = QString::fromUtf8(styles.StyleSheet());
    EXPECT_THAT(body.toStdString(), Not(HasSubstr("style=")));
    // Each formatting shows up as a class whose rule has the declaration.
    struct Case
    {
        const char* text;
        const char* element; // the element whose class has the declaration
        const char* declaration;
    } cases[] = {
        {">B<", "<span", "font-weight: bold"},          {">I<", "<span", "font-style: italic"},
        {">U<", "<span", "text-decoration: underline"}, {">S<", "<span", "text-decoration: line-through"},
        {">2<", "<span", "vertical-align: super"},      {">3<", "<span", "vertical-align: sub"},
        {">Right<", "<p", "text-align: right"},         {">Justified<", "<p", "text-align: justify"}};
    // For each case the nearest opening tag of the element before the text gives the class. For
    // "<span class=\"c3\">B<" the class is "c3", and the sheet must then match ".c3 {" followed by
    // "font-weight: bold" before the closing brace.
    for (const Case& c : cases) {
        const qsizetype at = body.indexOf(QLatin1String(c.text));
        ASSERT_GE(at, 0) << c.text << "\n" << body.toStdString();
        const QString opening = QLatin1String(c.element) + QStringLiteral(" class=\"");
        const qsizetype open = body.lastIndexOf(opening, at);
        ASSERT_GE(open, 0) << c.text;
        const qsizetype from = open + opening.size();
        const QString cls = body.mid(from, body.indexOf(u'"', from) - from);
        const QRegularExpression rule(QStringLiteral("\\.") + cls + QStringLiteral(" \\{[^}]*") +
                                      QRegularExpression::escape(QLatin1String(c.declaration)));
        EXPECT_TRUE(rule.match(css).hasMatch()) << c.text << " class " << cls.toStdString() << "\n"
                                                << css.toStdString();
    }
    // The same format twice is the same class.
    EXPECT_EQ(body.count(QRegularExpression(QStringLiteral("font-weight"))), 0);
    // "B" and "B2" are both bold, yet the declaration appears once, so one class serves both.
    EXPECT_EQ(css.count(QStringLiteral("font-weight: bold;")), 1) << css.toStdString();
    EXPECT_THAT(body.toStdString(), HasSubstr("<ul>"));
    // The list closes right after the second bullet, before the following "After" paragraph.
    EXPECT_THAT(body.toStdString(), HasSubstr("Bullet two</li>\n</ul>"));
    EXPECT_THAT(body.toStdString(), HasSubstr("After<br/>break</p>\n"));
    EXPECT_TRUE(body.endsWith(QLatin1String("break</p>\n</div>\n")))
        << "the document's closing empty paragraph is no line";
    // Most of the text is in the page's own format, given once on the page's division.
    EXPECT_TRUE(body.startsWith(QLatin1String("<div class=\"c"))) << body.toStdString();
    EXPECT_THAT(body.toStdString(), HasSubstr("<p class=\"p1\">Right</p>"));
    // Escaped turns <, >, & and the double quote into entities and drops the control character
    // \x01.
    EXPECT_EQ(TXhtmlWriter::Escaped(QStringLiteral("a<b>&\"c\"\x01")),
              QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot;"));
}

TEST_F(EpubExportTest, SectionsBecomeTheContentsAndTheBookPassesEpubcheck)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("epubcheck"));
    TW_REQUIRE_PROGRAM(QStringLiteral("pandoc"));
    // The middle section's only row has neither a file nor a title; the contents checks below
    // expect that section to be left out.
    makeProject({QStringLiteral("Setting Out"), QStringLiteral("Empty"), QStringLiteral("On the Way")},
                {{row(path("ch/styled.rtf"), QStringLiteral("Formatting")),
                  row(path("ch/notes.txt"), QStringLiteral("Notes"))},
                 {row({}, {})},
                 {row(path("ch/more.rtf"), QStringLiteral("More & more"))}});
    project.Prefs.BookTitle = QStringLiteral("The Harbour Guide");
    // The author is the export's own; the about text is not the author.
    project.Prefs.AuthorText = QStringLiteral("Written by the club\r\nsecond line");
    // The creator comes from exporter.Author. AuthorText, with its line break, must not appear as
    // the author.
    exporter.Author = QStringLiteral("Ann Author");
    // Two baggage entries that the book cannot carry: the completion message names them, the first
    // as a file and the second as a command button.
    TBaggageOptions external;
    external.StorageType = stDoNotStore;
    TBaggageOptions command;
    command.StorageType = stCommandString;
    project.Baggage = {{QStringLiteral("docs\\map.pdf"), FormatBaggageOptions(external)},
                       {QStringLiteral("Open site"), FormatBaggageOptions(command)}};
    // Section 2 is selected before the export so the check after it shows the current section
    // comes back.
    project.SelectSection(2);
    // Scripted in call order: the save dialog gets the book's path, then the completion message is
    // answered with OK.
    dialogs.answerFile(epub()).answer(mbOK);

    ASSERT_TRUE(exporter.ExportBook());

    EXPECT_EQ(dialogs.messages(),
              QStringList{EpubMessages::Completed(epub(), {QStringLiteral("file docs\\map.pdf"),
                                                           QStringLiteral("command button Open site")})});
    EXPECT_EQ(project.CurrentSection, 2) << "the section current before comes back";
    EXPECT_FALSE(log.shown);
    EXPECT_EQ(log.gauge1, 100);
    // Only the finished book is left in the folder, with no ".part" file beside it.
    EXPECT_FALSE(QFileInfo::exists(epub() + ".part"));

    // The mimetype comes first, stored, with no extra field.
    const QByteArray raw = test::readFile(epub());
    EXPECT_EQ(raw.mid(0, 4), ZipFormat::signatureBytes(ZipFormat::kLocalHeader));
    EXPECT_EQ(raw.mid(8, 2), QByteArray("\x00\x00", 2)) << "stored";
    EXPECT_EQ(raw.mid(28, 2), QByteArray("\x00\x00", 2)) << "no extra field";
    EXPECT_EQ(raw.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));

    const Epub book = readEpub(epub());
    EXPECT_EQ(book.names.first(), QStringLiteral("mimetype"));
    EXPECT_TRUE(book.names.contains(QStringLiteral("META-INF/container.xml")));
    const QString opf = book.text(QStringLiteral("OEBPS/content.opf"));
    EXPECT_THAT(opf.toStdString(), HasSubstr("<dc:title>The Harbour Guide</dc:title>"));
    EXPECT_THAT(opf.toStdString(), HasSubstr("<dc:creator>Ann Author</dc:creator>"));
    EXPECT_THAT(opf.toStdString(), HasSubstr("<dc:language>en-GB</dc:language>"));
    // A version-style UUID in text form is 36 characters long including its hyphens.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("urn:uuid:[0-9a-f-]{36}</dc:identifier>")).match(opf).hasMatch());
    EXPECT_THAT(opf.toStdString(), HasSubstr("properties=\"cover-image\""));

    // Sections are the top level, chapters their entries, in order; the empty section is left out.
    const QString nav = book.text(QStringLiteral("OEBPS/nav.xhtml"));
    QStringList labels;
    // globalMatch returns the links in document order, so labels lists the contents top to bottom.
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">([^<]*)</a>"));
    for (auto m = link.globalMatch(nav); m.hasNext();)
        labels << m.next().captured(2);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Setting Out"), QStringLiteral("Formatting"),
                                   QStringLiteral("Notes"), QStringLiteral("On the Way"),
                                   QStringLiteral("More &amp; more")}));
    // One list for the top level plus one for each of the two non-empty sections gives three.
    EXPECT_EQ(nav.count(QStringLiteral("<ol>")), 3) << nav.toStdString();
    const QString ncx = book.text(QStringLiteral("OEBPS/toc.ncx"));
    EXPECT_LT(ncx.indexOf(QStringLiteral("Setting Out")), ncx.indexOf(QStringLiteral("Formatting")));
    EXPECT_LT(ncx.indexOf(QStringLiteral("Notes")), ncx.indexOf(QStringLiteral("On the Way")));

    // The picture is a file of the package, the link survives, no inline style.
    const QString page = book.text(QStringLiteral("OEBPS/chapter0001.xhtml"));
    // The picture from the \pict group is written as OEBPS/images/picture1.png and referenced by
    // that relative path.
    EXPECT_THAT(page.toStdString(), HasSubstr("<img src=\"images/picture1.png\""));
    EXPECT_EQ(book.files.value(QStringLiteral("OEBPS/images/picture1.png")),
              pngBytes(QColor(200, 40, 40), 8, 6));
    EXPECT_THAT(page.toStdString(), HasSubstr("<a href=\"https://example.com/harbour\">"));
    // The \'e9 escape reads back as é, and the &, < and > of the chapter text are escaped.
    EXPECT_THAT(page.toStdString(), HasSubstr("Caf\u00e9 &amp; &lt;tags&gt;"));
    EXPECT_THAT(page.toStdString(), HasSubstr("<table>"));
    for (const QString& name : book.names) {
        if (name.endsWith(QLatin1String(".xhtml"))) {
            EXPECT_THAT(book.text(name).toStdString(), Not(HasSubstr("style=\""))) << name.toStdString();
        }
    }

    EXPECT_EPUBCHECK_PASSES(epub());

    // pandoc reads it back: the chapters' text in order.
    {
        // pandoc turns the book back into plain text; its exit code and error output are checked
        // first.
        const auto read =
            test::run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("epub"),
                                                 QStringLiteral("-t"), QStringLiteral("plain"), epub()});
        ASSERT_EQ(read.exitCode, 0) << read.err.constData();
        const QString text = words(QString::fromUtf8(read.out));
        // at only moves forward, so each expected line must be found at or after the one before
        // it; this checks order as well as presence.
        qsizetype at = 0;
        for (const QString& chapter : {path("ch/styled.rtf"), path("ch/notes.txt"), path("ch/more.rtf")}) {
            TRichTextBuffer buffer;
            buffer.LoadFromFile(chapter);
            // The source chapters are loaded again and their visible text split on CRLF; tabs
            // become blanks, as in pandoc's plain output.
            for (const QString& line :
                 RichText::visibleText(*buffer.Document(), false).split(QStringLiteral("\r\n"))) {
                const QString expected = words(QString(line).replace(u'\t', u' '));
                if (expected.isEmpty()) continue;
                const qsizetype found = text.indexOf(expected, at);
                EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString() << "\n"
                                    << text.toStdString();
                if (found >= 0) at = found;
            }
        }
    }
}

TEST_F(EpubExportTest, TheChecksOfCreateBookStopTheExportWithTheirMessages)
{
    // No project.
    dialogs.answer(mbOK);
    // No project has been loaded yet, so the export stops at the first check with the NoProject
    // message and no file dialog.
    EXPECT_FALSE(exporter.ExportBook(epub()));
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::NoProject});

    // An untitled chapter in the second section: Create Book's message, then "not completed".
    makeProject({QStringLiteral("One"), QStringLiteral("Two")},
                {{row(path("ch/more.rtf"), QStringLiteral("Fine"))},
                 {row(path("ch/more.rtf"), QStringLiteral("Titled")), row(path("ch/notes.txt"), QString())}});
    dialogs.clear();
    // Two OKs: one for the untitled-chapter message, one for "not completed".
    dialogs.answer(mbOK).answer(mbOK);
    EXPECT_FALSE(exporter.ExportBook(epub()));
    EXPECT_EQ(dialogs.messages(),
              (QStringList{CompileMessages::UntitledInSection(path("ch/notes.txt"), QStringLiteral("Two")),
                           EpubMessages::NotCompleted}));
    EXPECT_FALSE(QFileInfo::exists(epub()));
    EXPECT_EQ(project.CurrentSection, 0);

    // A chapter file that is gone: the error reaches the guard after "not completed", and an
    // earlier book stays as it was.
    test::writeFile(epub(), "earlier book");
    project.SelectSection(1);
    storeList({row(path("ch/gone.rtf"), QStringLiteral("Gone"))});
    dialogs.clear();
    dialogs.answer(mbOK);
    // The file error is thrown out of ExportBook after the "not completed" message has been
    // answered.
    EXPECT_THROW(exporter.ExportBook(epub()), TFileError);
    EXPECT_EQ(dialogs.messages(), QStringList{EpubMessages::NotCompleted});
    EXPECT_EQ(test::readFile(epub()), QByteArray("earlier book"));
    EXPECT_FALSE(QFileInfo::exists(epub() + ".part"));

    // The section alone: a row without a file stops it before anything is asked.
    project.Chapters = {row(path("ch/more.rtf"), QStringLiteral("A")), row({}, QStringLiteral("B"))};
    dialogs.clear();
    dialogs.answer(mbOK);
    EXPECT_FALSE(exporter.ExportSection());
    EXPECT_EQ(dialogs.messages(), QStringList{CompileMessages::RowWithoutFile(2)});
}

TEST_F(EpubExportTest, WithoutSectionsTheContentsIsAFlatListAndTheHelpChapterComesOnRequest)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("epubcheck"));
    // With no sections CurrentSection is -1, so the chapter rows are set on the project directly.
    makeProject({}, {});
    project.Chapters = {row(path("ch/more.rtf"), QStringLiteral("First")),
                        row(path("ch/notes.txt"), QStringLiteral("Second"))};
    // The help chapter out of the support archive.
    const QString support = path("app/kivarune.dll");
    QDir().mkpath(path("app"));
    TZipArchive zip;
    zip.SetZipName(support);
    zip.SetPassword("support");
    for (const char* name : {"0", "1", "2", "4"})
        zip.ZipFromBuffer(QByteArray("x"), QString::fromLatin1(name));
    zip.ZipFromBuffer(QByteArray("{\\rtf1 How to read this book.\\par}"), QStringLiteral("Book Help.rtf"));
    exporter.SupportArchive = support;
    exporter.SupportPassword = "support";
    // With WithHelp set, the help chapter follows the project's two chapters as chapter0003,
    // labelled "Help For This Book".
    exporter.WithHelp = true;
    dialogs.answer(mbOK);
    ASSERT_TRUE(exporter.ExportBook(epub()));
    const Epub book = readEpub(epub());
    const QString nav = book.text(QStringLiteral("OEBPS/nav.xhtml"));
    EXPECT_EQ(nav.count(QStringLiteral("<ol>")), 1);
    EXPECT_LT(nav.indexOf(QStringLiteral(">First<")), nav.indexOf(QStringLiteral(">Second<")));
    EXPECT_LT(nav.indexOf(QStringLiteral(">Second<")), nav.indexOf(QStringLiteral(">Help For This Book<")));
    EXPECT_THAT(book.text(QStringLiteral("OEBPS/chapter0003.xhtml")).toStdString(),
                HasSubstr("How to read this book."));
    // The book's title falls back on the project's name; no author, no creator.
    EXPECT_THAT(book.text(QStringLiteral("OEBPS/content.opf")).toStdString(),
                HasSubstr("<dc:title>Guide</dc:title>"));
    EXPECT_THAT(book.text(QStringLiteral("OEBPS/content.opf")).toStdString(), Not(HasSubstr("dc:creator")));
    EXPECT_EPUBCHECK_PASSES(epub());
}

TEST_F(EpubExportTest, TheExampleProjectAndTheFixtureChaptersPassEpubcheck)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("epubcheck"));
    // The example project the build writes.
    const QString guide = QStringLiteral(TW_BIN_DIR "/../examples/Guide.twk");
    ASSERT_TRUE(QFileInfo::exists(guide)) << "the build writes the example project";
    // The project password for the example comes from the build's passwords.ini.
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    {
        TBookProject example(passwords.Project);
        // This exporter is given no progress views, unlike the fixture's.
        TEpubExport exportExample(example);
        exportExample.Language = QStringLiteral("en");
        ASSERT_TRUE(example.LoadProject(guide));
        dialogs.answer(mbOK);
        ASSERT_TRUE(exportExample.ExportBook(path("out/Example.epub")));
        const Epub book = readEpub(path("out/Example.epub"));
        EXPECT_EQ(book.names.first(), QStringLiteral("mimetype"));
        EXPECT_EPUBCHECK_PASSES(path("out/Example.epub"));
    }

    // Every chapter of the fixture corpus in one book: whatever the engine reads is valid EPUB,
    // and every picture is of a kind every reader shows.
    TW_REQUIRE_SHARED_FIXTURES();
    makeProject({}, {});
    project.Chapters.clear();
    // Each .rtf of the shared fixtures becomes one chapter, named after its file's base name.
    for (const QFileInfo& file :
         QDir(test::sharedFixtures(QStringLiteral("rtf"))).entryInfoList({QStringLiteral("*.rtf")}))
        project.Chapters << row(file.absoluteFilePath(), file.completeBaseName());
    ASSERT_FALSE(project.Chapters.isEmpty());
    dialogs.answer(mbOK);
    ASSERT_TRUE(exporter.ExportBook(epub()));
    const Epub book = readEpub(epub());
    // Every file under OEBPS/images/ must be PNG, JPEG or GIF, whatever picture format the source
    // RTF used.
    for (const QString& name : book.names) {
        if (name.startsWith(QLatin1String("OEBPS/images/"))) {
            EXPECT_TRUE(name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".jpg")) ||
                        name.endsWith(QLatin1String(".gif")))
                << name.toStdString();
        }
    }
    EXPECT_EPUBCHECK_PASSES(epub());
}
