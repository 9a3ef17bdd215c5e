// Notes in the Windows reader's book core: what it lists after a chapter's text is what the
// Linux reader lists, and it knows where each listed note and its mark stand in the RTF.
#include "reader/ChapterDocument.h"
#include "winreader/book/WinBook.h"

#include <gmock/gmock.h>

namespace {

QByteArray doc(const char* body)
{
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New "
                      "Roman;}}\\ftnnalc\\aftnnruc\\ftnstart3\\pard ") +
           body + "\\par}";
}

} // namespace

TEST(WinNotes, ChaptersListTheirNotesAsOnLinux)
{
    const QByteArray cases[] = {
        doc("A note{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Its text.}."),
        doc("One{\\chftn}{\\footnote A foot.} two{\\chftn}{\\footnote\\ftnalt An end.} three{\\chftn}"
            "{\\footnote Another.} four{\\chftn}{\\footnote\\ftnalt Last.}"),
        doc("Starred*{\\footnote * A starred note.} and dagger+{\\footnote Plain.}"),
        doc("Long{\\chftn}{\\footnote First.\\par\\par {\\b Third}\\line line.\\tab x\\par}"),
        doc("Shown {\\v hidden words{\\chftn}{\\footnote Hidden note.}}text.{\\chftn}{\\footnote Seen.}"),
        doc("A dropped mark{\\chftn} then{\\chftn}{\\footnote Kept.}"),
        doc("{\\footnote Before any text.} and {\\chftn}{\\footnote   \\u8232\\'e9t\\u233?  \\u55357? "
            "lone.\\par }"),
        doc("\\trowd\\cellx2000\\cellx4000 Cell{\\chftn}{\\footnote In a cell.}\\cell Next\\cell\\row "
            "After{\\chftn}"
            "{\\footnote After the table.}"),
        doc("Field {\\field{\\*\\fldinst HYPERLINK \"https://example.org\"}{\\fldrslt link}}{\\chftn}"
            "{\\footnote {\\field{\\*\\fldinst PAGE}{\\fldrslt 12}} in a note.}"),
        doc("Cut short{\\chftn}{\\footnote Never closed"),
    };
    for (const QByteArray& rtf : cases) {
        SCOPED_TRACE(rtf.toStdString());
        const std::string onLinux = ChapterPlainText(rtf).toStdString();
        EXPECT_THAT(onLinux, ::testing::HasSubstr("--- "));
        EXPECT_EQ(winbook::ChapterPlainText(rtf.toStdString()), onLinux);
    }
}

// The display finds each listed note's group and the word of its numbered mark by where they
// start in the RTF.
TEST(WinNotes, ListedNotesKnowWhereTheyStand)
{
    const std::string rtf =
        doc("One{\\super\\chftn}{\\footnote A.} lost{\\chftn}\\par own*{\\footnote\\ftnalt B.} "
            "{\\v hidden{\\chftn}{\\footnote C.}}")
            .toStdString();
    const std::vector<winbook::TChapterNote> notes = winbook::ChapterNotes(rtf);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Mark, u"c");
    EXPECT_TRUE(notes[0].Automatic);
    EXPECT_EQ(rtf.compare(std::size_t(notes[0].Group), 10, "{\\footnote"), 0);
    EXPECT_EQ(rtf.compare(std::size_t(notes[0].MarkWord), 6, "\\chftn"), 0);
    EXPECT_LT(notes[0].MarkWord, notes[0].Group);
    EXPECT_EQ(notes[1].Mark, u"*");
    EXPECT_TRUE(notes[1].Endnote);
    EXPECT_FALSE(notes[1].Automatic);
    EXPECT_EQ(notes[1].MarkWord, -1);
    EXPECT_EQ(rtf.compare(std::size_t(notes[1].Group), 17, "{\\footnote\\ftnalt"), 0);
    EXPECT_EQ(notes[1].Lines, std::vector<std::u16string>{u"B."});
}
