// The visible text of chapters: the Windows reader's own RTF reader against the Linux reader's
// rich-text engine, on the constructs authors use, on the example project and on real-world
// documents.
#include "reader/ChapterDocument.h"
#include "tests/support/TestSupport.h"
#include "winreader/book/WinBook.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gmock/gmock.h>

#include <iostream>
#include <set>

namespace {

// The Linux reader's text as UTF-8 bytes, so the two readers are compared byte for byte.
std::string linuxText(const QByteArray& data)
{
    return ChapterPlainText(data).toStdString();
}

// The Windows reader takes and returns std::string; the chapter's bytes go in as they are.
std::string windowsText(const QByteArray& data)
{
    return winbook::ChapterPlainText(data.toStdString());
}

// A document of one font table (Arial, Symbol, Wingdings, a Cyrillic and a Japanese font)
// around `body`.
QByteArray doc(const char* body)
{
    // Fonts 1 and 2 carry charset 2, and fonts 3 and 4 carry charsets 204 and 128. This lets the
    // constructs show how each font's code page changes the meaning of escaped bytes. The body
    // starts in font 0 and is closed by a final \par.
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\ftech\\fcharset2 "
               "Symbol;}{\\f2\\fnil\\fcharset2 Wingdings;}{\\f3\\fcharset204 Arial Cyr;}{\\f4\\fcharset128 "
               "MS Mincho;}}{\\colortbl;\\red0\\green0\\blue255;}\\pard\\f0\\fs24 ") +
           body + "\\par}";
}

// List 10 (override 1) has two numbered levels, list 20 (override 2) is a bullet list in font 1,
// and list 30 (override 3) has a single level. No override 9 exists, so the \ls9 in the list table
// construct names an unknown list.
const char* const kListTable =
    "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'03(\\'01);}{\\levelnumbers"
    "\\'02;}}\\listid10}{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}"
    "{\\levelnumbers;}\\f1}\\listid20}{\\list{\\listlevel\\levelnfc2{\\leveltext\\'02\\'00);}}\\listid30}}"
    "{\\*\\listoverridetable{\\listoverride\\listid10\\ls1}{\\listoverride\\listid20\\ls2}"
    "{\\listoverride\\listid30\\ls3}}";

// One input: the name the trace shows when it fails, and the bytes both readers are given.
struct TConstruct
{
    const char* name;
    QByteArray rtf;
};

const std::vector<TConstruct>& constructs()
{
    // Built once on first use. Beyond well-formed RTF, the list holds input a reader must get
    // through. This includes a document cut short, extra closing braces, text after the document,
    // 500 nested groups, an empty document and raw control bytes. It also includes plain-text
    // chapters that do not start with {\rtf, with CR, LF and CR LF line ends.
    static const std::vector<TConstruct> list = {
        {"paragraphs and breaks", doc("One\\par Two\\line three\\tab four\\par\\par Five")},
        {"special characters",
         doc("\\emdash\\endash\\lquote a\\rquote\\ldblquote b\\rdblquote\\bullet\\~x\\-y\\_z "
             "\\enspace\\emspace\\qmspace\\zwj\\zwnj\\ltrmark\\rtlmark\\zwbo")},
        {"escaped bytes and braces", doc("caf\\'e9 \\'80 \\'93q\\'94 \\{ \\} \\\\ \\'8d \\'0d end")},
        {"unicode and its fallbacks",
         doc("\\u8364?\\uc2\\u8220 xy\\u8221\\'93\\'94 z\\uc0\\u233 e {\\uc1\\u-3913 ?}")},
        {"characters beyond the basic plane", doc("\\u-10179?\\u-8704? and \\u128512? and \\u55357?")},
        {"hidden text", doc("shown {\\v hidden }again\\v also hidden\\v0  back {\\v\\par} on")},
        {"fields",
         doc("see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org\"}}{\\fldrslt{\\ul link}}} and "
             "page {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} {\\field{\\*\\fldinst TIME}}.")},
        {"destinations left out", doc("a{\\*\\unknown b}c{\\*\\bkmkstart m}d{\\info{\\title t}}e{\\header h}"
                                      "{\\footer f}{\\stylesheet{\\s1 x;}}g{\\*\\generator w;}h")},
        {"star before a word inside a group", doc("a{\\b\\*\\foo b}c { \\*\\par d}")},
        {"code pages of fonts", doc("{\\f3 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2} {\\f4 \\'82\\'a0\\'82\\'a2} "
                                    "{\\f1 \\'61\\'62\\'d6} {\\f2 \\'6c\\'fc\\'41}")},
        {"document code page", QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times;}}"
                                          "\\'cf\\'f0\\'e8 \\u1046? x\\par}")},
        {"macintosh document", QByteArray("{\\rtf1\\mac\\deff0{\\fonttbl{\\f0\\fcharset0 Times;}}\\'8e\\'d5 "
                                          "\\'a5\\par}")},
        {"pictures", doc("before{\\pict\\pngblip\\picw10\\pich10 89504e47}after\\par{\\pict\\wmetafile8 0102}"
                         "\\par{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict\\wmetafile8 00}}x")},
        {"objects", doc("a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result{\\pict\\pngblip "
                        "00}}}b{\\object{\\*\\objdata 00}}c")},
        {"shapes",
         doc("a{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip 00}}}{\\shptxt in box}}"
             "{\\shprslt{\\pict\\wmetafile8 00}}}b{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 1}}}"
             "{\\shprslt text of the result}}c")},
        {"binary data", doc("a{\\pict\\bin4 {}}\\}b\\bin2 xyc")},
        {"legacy lists",
         doc("{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\fi-360\\li720 one\\par"
             "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}two\\par\\pard "
             "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}first\\par"
             "{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}second\\par"
             "{\\*\\pn\\pnlvlbody\\pnucltr{\\pntxtb(}{\\pntxta)}}A\\par"
             "{\\*\\pn\\pnlvlbody\\pnlcrm}r\\par\\pard {\\pntext x\\tab}not a list")},
        {"list table",
         QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}") + kListTable +
             "\\pard\\ls1{\\listtext 1.\\tab}one\\par{\\listtext 2.\\tab}two\\par\\ilvl1 sub a\\par"
             "sub b\\par\\ilvl0 three\\par\\ilvl1 again a\\par\\pard\\ls2 bullet\\par\\ls3 roman"
             "\\par\\ls3 roman ii\\par\\ls9 unknown list\\par\\pard plain\\par}"},
        {"simple table", doc("before\\par\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
                             "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\par e\\cell\\row\\pard after")},
        {"table first and last",
         QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000\\cellx2000"
                    "\\intbl x\\cell y\\cell\\row}")},
        {"merged cells",
         doc("\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell\\cell c\\cell"
             "\\row\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell e\\cell f\\cell\\row"
             "\\trowd\\clvmgf\\cellx1000\\cellx3000\\intbl g\\cell h\\cell\\row"
             "\\trowd\\clvmrg\\cellx1000\\cellx3000\\intbl \\cell i\\cell\\row\\pard z")},
        {"uneven rows",
         doc("\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl 1\\cell 2\\cell 3\\cell\\row"
             "\\trowd\\cellx1500\\cellx3000\\intbl 4\\cell 5\\cell\\row"
             "\\trowd\\cellx500\\cellx400\\cellx3000\\intbl 6\\cell 7\\cell 8\\cell\\row\\pard")},
        {"nested table",
         doc("\\trowd\\cellx3000\\cellx6000\\intbl outer\\par\\itap2 in1\\nestcell in2\\nestcell"
             "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
             "\\itap1 tail\\cell last\\cell\\row\\pard after")},
        {"footnotes and endnotes",
         doc("Text{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} The note.}"
             " more*{\\footnote own mark} end{\\chftn}{\\footnote\\ftnalt an endnote}"
             " lost{\\chftn}\\par next{\\chftn}{\\footnote x}")},
        {"note numbering",
         doc("\\ftnnalc\\aftnnruc\\ftnstart3 a{\\chftn}{\\footnote x}b{\\chftn}{\\footnote y}"
             "c{\\chftn}{\\footnote\\ftnalt z}")},
        {"unicode destination", doc("{\\upr{ansi text}{\\*\\ud{\\u8364?unicode text}}} after")},
        {"control characters", QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 A;}}a\tb\x01"
                                          "c\r\nd\\'01\\'0b\\'00e\\u11?\\u12?f\\par}")},
        {"paragraph words", doc("a\\sect b\\page c\\\r\nd\\\ne")},
        {"plain and pard", doc("{\\v hidden\\plain shown} {\\ls1\\pard not a list\\par}")},
        {"cut short", QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 A;}}a{\\b bold{\\i it")},
        {"text after the document", QByteArray("{\\rtf1\\ansi a\\par}{\\rtf1 b}trailing")},
        {"unbalanced closing", QByteArray("{\\rtf1\\ansi a}}}b\\par}")},
        {"deep groups",
         QByteArray("{\\rtf1 ") + QByteArray(500, '{') + "deep" + QByteArray(500, '}') + " x}"},
        {"empty document", QByteArray("{\\rtf1}")},
        {"plain-text chapter",
         QByteArray("Line one\r\nLine two\rLine three\nca\xe9\x80\x81\x01\0tab\there\r\n")},
        {"plain-text chapter ending without a break", QByteArray("only\x0b line")},
    };
    return list;
}

} // namespace

TEST(WinChapterText, CommonConstructsReadAsOnLinux)
{
    // Each construct must give the same text from both readers, and the trace names any that does
    // not.
    for (const TConstruct& c : constructs()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowsText(c.rtf), linuxText(c.rtf));
    }
}

// The example project's chapters, the readers' help chapters and the hand-made fixtures of the
// rich-text tests read exactly as on Linux.
TEST(WinChapterText, TheExampleAndHelpChaptersReadExactly)
{
    QStringList files;
    // Both .rtf and .txt files are taken, so plain-text chapters are compared too.
    for (const char* folder :
         {"/examples/Guide/chapters", "/tests/richtext/fixtures", "/tests/fuzz-regressions/rtf"})
        for (const QFileInfo& file :
             QDir(QStringLiteral(TW_SOURCE_DIR) + QLatin1String(folder))
                 .entryInfoList({QStringLiteral("*.rtf"), QStringLiteral("*.txt")}, QDir::Files))
            files << file.absoluteFilePath();
    files << QStringLiteral(TW_SOURCE_DIR "/reader/BookHelp.rtf")
          << QStringLiteral(TW_SOURCE_DIR "/reader/SectionHelp.rtf");
    // At least nine files must be found, so a wrong TW_SOURCE_DIR cannot pass with nothing
    // compared.
    ASSERT_GE(files.size(), 9);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray data = test::readFile(file);
        EXPECT_EQ(windowsText(data), linuxText(data));
    }
}

// Real-world documents: how many read exactly as on Linux is reported; those that do are held
// to it.
TEST(WinChapterText, RealWorldDocumentsReadAsOnLinux)
{
    TW_REQUIRE_SHARED_FIXTURES();
    // These real-world files read exactly as on Linux and must keep doing so; any other file that
    // differs is only reported.
    static const char* const kExact[] = {
        "docsharp-Nested_table_Word.rtf",
        "docsharp-Simple_lists_WordPad.rtf",
        "kstriprtf-brace_mismatch_1.rtf",
        "kstriprtf-chinese-sas.rtf",
        "kstriprtf-mac.rtf",
        "pandoc-formatting.rtf",
        "pandoc-list_complex.rtf",
        "pandoc-list_simple.rtf",
        "pandoc-table_nested.rtf",
        "pandoc-tables.rtf",
        "pandoc-unicode.rtf",
        "pandoc-writer.rtf",
        "rtf2latex2e-RtfInterpreterTest_19.rtf",
        "rtf2latex2e-sample.rtfd-TXT.rtf",
        "rtf2latex2e-test.rtf",
        "rtfjs-pile-of-poo.rtf",
        "rtfjs-sample.rtf",
        "rtfjs-wmf-and-emf.rtf",
        "rtfparser-file-sample_100kB.rtf",
        "rtfparser-file-with-image.rtf",
        "rtfparserkit-test10001Encoding.rtf",
        "rtfparserkit-testGitHubIssue6.rtf",
        "rtfparserkit-testMultiByteHex.rtf",
        "rtfparserkit-testNegativeUnicode.rtf",
        "rtfpipe-Issue38.rtf",
        "rtfpipe-Issue39.rtf",
        "rtfpipe-Issue50-1.rtf",
        "rtfpipe-ListGoogle.rtf",
        "rtfpipe-PictureObjectEmbed2.rtf",
        "rtfpipe-phprtflite-nested_tables.rtf",
        "striprtf-Example_text.rtf",
        "striprtf-bytes.rtf",
        "striprtf-encoding.rtf",
        "striprtf-issue_11.rtf",
        "striprtf-issue_15.rtf",
        "striprtf-line_break_textedit_mac.rtf",
        "striprtf-pages_table_sample.rtf",
        "striprtf-simple_table.rtf",
        "striprtf-specialchars.rtf",
        "striprtf-unicode.rtf",
        "tika-testBinControlWord.rtf",
        "tika-testComment.rtf",
        "tika-testFontAfterBufferedText.rtf",
        "tika-testRTFEmbeddedFiles.rtf",
        "tika-testRTFHyperlink.rtf",
        "tika-testRTFIgnoredControlWord.rtf",
        "tika-testRTFInvalidUnicode.rtf",
        "tika-testRTFTIKA_1713.rtf",
        "tika-testRTFTableCellSeparation.rtf",
        "tika-testRTFVarious.rtf",
        "tika-testRTFWindowsCodepage1250.rtf",
        "tika-testRTFWithCurlyBraces.rtf",
        "tika-testRTF_nestedHyperlinkPageRef.rtf",
    };
    const QDir folder(test::sharedFixtures(QStringLiteral("rtf")));
    int same = 0, total = 0;
    std::set<std::string> matching;
    // Files are read in name order, so the report is the same on every run.
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        const QByteArray data = test::readFile(file.absoluteFilePath());
        // The Linux reader's text is the reference each Windows result is measured against.
        const std::string expected = linuxText(data), got = windowsText(data);
        ++total;
        if (got == expected) {
            ++same;
            matching.insert(file.fileName().toStdString());
            continue;
        }
        // Finds the first differing byte; the report then shows up to 60 bytes of each text from
        // 20 bytes before it, or from the start when it is among the first 20.
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at])
            ++at;
        std::cout << "differs: " << file.fileName().toStdString() << " at byte " << at << " of "
                  << expected.size() << ": linux [" << expected.substr(at > 20 ? at - 20 : 0, 60)
                  << "] windows [" << got.substr(at > 20 ? at - 20 : 0, 60) << "]\n";
    }
    // Only the files named in kExact are held to an exact match; this overall count is printed,
    // not checked.
    std::cout << "Real-world RTF documents read exactly as on Linux: " << same << " of " << total << "\n";
    // matching holds bare file names, the form kExact lists them in.
    for (const char* name : kExact)
        EXPECT_TRUE(matching.count(name)) << name << " no longer reads as on Linux";
}

// Damaged documents: the real-world ones with bytes changed, cut short or doubled read as far
// as they make sense, never crashing; how many read exactly as on Linux is reported.
TEST(WinChapterText, DamagedDocumentsReadAsOnLinux)
{
    TW_REQUIRE_SHARED_FIXTURES();
    const QDir folder(test::sharedFixtures(QStringLiteral("rtf")));
    int same = 0, total = 0;
    QRandomGenerator random(7); // the same damage on every run
    auto next = [&random] { return random.generate(); };
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        const QByteArray original = test::readFile(file.absoluteFilePath());
        // Files over 200000 bytes are skipped, which bounds the time that twelve readings of each
        // file take.
        if (original.size() > 200000) continue;
        // Variants 0, 3, 6 and 9 are first cut to a random length from 0 to the whole size. Then
        // variant k has k+1 bytes overwritten, so variant 11 changes 12 bytes.
        for (int variant = 0; variant < 12; ++variant) {
            QByteArray data = original;
            // size()+1 lets the cut keep the whole file and keeps the modulus above zero even for
            // an empty file.
            if (variant % 3 == 0) data.truncate(qsizetype(next() % std::uint32_t(data.size() + 1)));
            // Mostly characters the RTF syntax gives meaning to, so the damage reaches control
            // words and groups rather than just the text; sizeof specials - 1 leaves out the
            // terminating NUL.
            const char specials[] = "{}\\'*;0123456789abcdefuvx -\r\n";
            // The isEmpty check keeps the modulus from being zero after a cut to nothing.
            for (int k = 0; k < 1 + variant; ++k)
                if (!data.isEmpty())
                    data[qsizetype(next() % std::uint32_t(data.size()))] =
                        specials[next() % (sizeof specials - 1)];
            ++total;
            const std::string expected = linuxText(data), got = windowsText(data);
            if (got == expected) {
                ++same;
                continue;
            }
            std::size_t at = 0;
            while (at < got.size() && at < expected.size() && got[at] == expected[at])
                ++at;
            std::cout << "damaged differs: " << file.fileName().toStdString() << " #" << variant << " at "
                      << at << ": linux [" << expected.substr(at > 20 ? at - 20 : 0, 50) << "] windows ["
                      << got.substr(at > 20 ? at - 20 : 0, 50) << "]\n";
        }
    }
    std::cout << "Damaged RTF documents read exactly as on Linux: " << same << " of " << total << "\n";
    // Invalid bytes in the East Asian code pages are decoded by each system's own converter
    // and may differ; everything else reads the same.
    EXPECT_GE(same * 100, total * 99) << "damaged documents read differently from Linux";
}
