/*
 * Tests the chapter list text of a book project: a title row, then one line per chapter whose
 * cells are joined by a separator and whose first cell is " Menu". Lists are written through
 * SaveChaptsToStream, ChaptsText or SaveChapters and read back through LoadChaptsFromStream,
 * LoadChapts, LoadSectionFile or LoadFromFile. The tests check the round trip, line endings, how
 * the column count grows, cells that are refused, and file errors. Every test works on the
 * project, dialogs and temporary folder given by the ProjectTest fixture.
 */
#include "platform/Errors.h"
#include "tests/project/ProjectTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gmock/gmock.h>

using test::cp;
using test::row;
using ::testing::HasSubstr;

namespace {

// Adds nothing to ProjectTest; it only groups these tests under their own suite name.
class ChapterListTest : public test::ProjectTest
{
};

// The text of a list, separators written as ¤.
const char* const kTwoChapters = "¤Chapter File¤Chapter Name\r\n"
                                 " Menu¤C:\\Book\\One.rtf¤The Start\r\n"
                                 "¤¤\r\n"
                                 " Menu¤D:\\Two.txt¤\r\n";

} // namespace

TEST_F(ChapterListTest, AListWrittenAndReadBackIsIdentical)
{
    // The middle row has three empty cells, so it is written as "¤¤" with no " Menu" label; the
    // last row has an empty name and so ends in a separator.
    project.Chapters = {row("C:\\Book\\One.rtf", "The Start"), row({}, {}, {}), row("D:\\Two.txt", {})};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    project.SaveChaptsToStream(buffer, FieldSeparator);
    EXPECT_EQ(buffer.data(), cp(kTwoChapters));

    const auto written = project.Chapters;
    // The list and titles are overwritten first, so the checks below prove that the load replaced
    // both.
    project.Chapters = {row("x", "y")};
    project.ColumnTitles = QStringList{"a", "b", "c"};
    // The write left the buffer at its end; without this rewind the load would read nothing.
    buffer.seek(0);
    project.LoadChaptsFromStream(buffer, FieldSeparator);
    EXPECT_EQ(project.ColumnTitles, DefaultColumnTitles);
    EXPECT_EQ(project.Chapters, written);
    // Three columns: the label cell, the chapter file and the chapter name.
    EXPECT_EQ(project.ColumnCount(), 3);
}

TEST_F(ChapterListTest, LinesEndAtCrLfLoneCrOrLoneLfAndANulEndsTheText)
{
    const QList<TChapterEntry> expected = {row("a.rtf", "A"), row("b.rtf", "B")};
    // Each text must give the same two rows: CRLF, lone LF, lone CR with no final line end, and a
    // mix of all three.
    const char* const texts[] = {
        "¤Chapter File¤Chapter Name\r\n Menu¤a.rtf¤A\r\n Menu¤b.rtf¤B\r\n",
        "¤Chapter File¤Chapter Name\n Menu¤a.rtf¤A\n Menu¤b.rtf¤B\n",
        "¤Chapter File¤Chapter Name\r Menu¤a.rtf¤A\r Menu¤b.rtf¤B",
        "¤Chapter File¤Chapter Name\n Menu¤a.rtf¤A\r\n Menu¤b.rtf¤B\r",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        project.LoadChapts(cp(text), FieldSeparator);
        EXPECT_EQ(project.Chapters, expected);
    }
    QByteArray withNul = cp("¤Chapter File¤Chapter Name\r\n Menu¤a.rtf¤A\r\n Menu¤b.rtf¤B\r\n");
    // The row after the NUL byte must not be read, so the expected list still holds only a.rtf and
    // b.rtf.
    withNul.append('\0').append(cp(" Menu¤c.rtf¤C\r\n"));
    project.LoadChapts(withNul, FieldSeparator);
    EXPECT_EQ(project.Chapters, expected);
    // An empty line inside the list is a row of empty cells.
    project.LoadChapts(cp("¤F¤N\r\n\r\n Menu¤a.rtf¤A\r\n"), FieldSeparator);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row({}, {}, {}), row("a.rtf", "A")}));
}

TEST_F(ChapterListTest, TheColumnCountOnlyGrowsAndEveryRowIsPadded)
{
    // The four-cell title row sets four columns; the b.rtf row has only three cells and is padded
    // with one empty extra cell.
    project.LoadChapts(cp("¤Chapter File¤Chapter Name¤Notes\r\n Menu¤a.rtf¤A¤kept\r\n Menu¤b.rtf\r\n"),
                       FieldSeparator);
    EXPECT_EQ(project.ColumnCount(), 4);
    EXPECT_EQ(project.ColumnTitles.size(), 4);
    EXPECT_EQ(project.Chapters[0].ExtraCells, QStringList{"kept"});
    EXPECT_EQ(project.Chapters[1].ExtraCells, QStringList{QString()});

    // A later list of three cells keeps four columns; the fourth cell is empty everywhere.
    project.LoadChapts(cp("¤Chapter File¤Chapter Name\r\n Menu¤c.rtf¤C\r\n"), FieldSeparator);
    EXPECT_EQ(project.ColumnCount(), 4);
    // The three-cell title row is padded with an empty fourth title; its first title is empty
    // because the line starts with a separator.
    EXPECT_EQ(project.ColumnTitles, QStringList({QString(), "Chapter File", "Chapter Name", QString()}));
    EXPECT_EQ(project.Chapters[0].ExtraCells, QStringList{QString()});
    EXPECT_EQ(project.EmptyRow().Cells(project.ColumnCount()).size(), 4);
    project.Chapters.append(row("d.rtf", "D")); // a row the organiser adds without extra cells
    // The text is padded on the way out, so d.rtf, which has no extra cells, still gets a trailing
    // separator, as the title and c.rtf rows do.
    EXPECT_EQ(project.ChaptsText(FieldSeparator),
              cp("¤Chapter File¤Chapter Name¤\r\n Menu¤c.rtf¤C¤\r\n Menu¤d.rtf¤D¤\r\n"));
    // NewProject keeps the four columns and starts the list with one empty row of that width.
    project.NewProject();
    EXPECT_EQ(project.ColumnCount(), 4);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({project.EmptyRow()}));
}

TEST_F(ChapterListTest, ATextWithoutChapterRowsGivesOneEmptyRow)
{
    TChapterEntry empty;
    project.LoadChapts(QByteArray(), FieldSeparator);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({empty}));
    EXPECT_EQ(project.ColumnTitles, DefaultColumnTitles);
    // A title row alone still gives one empty row, yet its own titles replace the defaults.
    project.LoadChapts(cp("¤Files¤Titles\r\n"), FieldSeparator);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({empty}));
    EXPECT_EQ(project.ColumnTitles, QStringList({QString(), "Files", "Titles"}));
}

TEST_F(ChapterListTest, TheSeparatorIsAnArgument)
{
    // The ¤ inside the name is allowed here because the separator is ';'.
    project.Chapters = {row("a.rtf", "A \u00a4 B")};
    const QByteArray text = project.ChaptsText(u';');
    EXPECT_EQ(text, cp(";Chapter File;Chapter Name\r\n Menu;a.rtf;A ¤ B\r\n"));
    project.Chapters.clear();
    project.LoadChapts(text, u';');
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row("a.rtf", "A \u00a4 B")}));
    // Ω is outside Windows-1252, so it cannot be written as a separator.
    EXPECT_THROW(project.ChaptsText(QChar(0x03a9)), TEncodingError);
}

TEST_F(ChapterListTest, CellsThatWouldNotReadBackAreRefused)
{
    struct Case
    {
        const char* name;
        TChapterEntry row;
        const char* inMessage;
    };
    // Each error must locate the problem: row 1, column 3 is the name cell after the label and
    // file cells.
    const Case cases[] = {
        {"separator in a title", row("a.rtf", "A\u00a4B"), "row 1, column 3"},
        {"line break in a path", row("a\r\nb.rtf", "A"), "line break"},
        {"NUL in a label", row("a.rtf", "A", QString(QChar(0))), "NUL"},
        {"character outside Windows-1252", row("a.rtf", "\u0416"), "U+0416"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.Chapters = {c.row};
        try {
            project.ChaptsText(FieldSeparator);
            ADD_FAILURE() << "no error";
        } catch (const TEncodingError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.inMessage));
        }
    }
    // The second argument describes the cell for the message; an empty result means the cell can
    // be written, as é and € can.
    EXPECT_THAT(ChapterCellProblem("A\u00a4B", "The chapter name \"A\u00a4B\"").toStdString(),
                HasSubstr("separates the cells"));
    EXPECT_EQ(ChapterCellProblem("Caf\u00e9 \u20ac"), QString());
}

TEST_F(ChapterListTest, SectionFilesAreWrittenAndReadWithClearErrors)
{
    const QString file = path("Part.twc");
    project.Chapters = {row("C:\\Book\\One.rtf", "The Start"), row({}, {}, {}), row("D:\\Two.txt", {})};
    // A save that succeeds clears the flag; the failing save below must leave it set.
    project.SectionModified = true;
    project.SaveChapters(file);
    EXPECT_FALSE(project.SectionModified);
    EXPECT_EQ(test::readFile(file), cp(kTwoChapters));

    // A missing file: the message, and the list stays.
    project.Chapters = {row("kept.rtf", "Kept")};
    // Queues the OK answer for the one error box that the missing file shows.
    dialogs.answer(mbOK);
    EXPECT_FALSE(project.LoadSectionFile(path("Gone.twc")));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text,
              QDir::toNativeSeparators(path("Gone.twc")) + "\r\ndoes not exist, possibly deleted or moved");
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dialogs.calls()[0].buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row("kept.rtf", "Kept")}));

    EXPECT_TRUE(project.LoadSectionFile(file));
    EXPECT_EQ(project.Chapters.size(), 3);

    // A write that fails keeps the flag and names the file.
    project.SectionModified = true;
    try {
        project.SaveChapters(path("no/such/folder/x.twc"));
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("x.twc"));
    }
    EXPECT_TRUE(project.SectionModified);
    // A folder is refused as a chapter list with a file error.
    EXPECT_THROW(project.LoadFromFile(tmp.path(), FieldSeparator), TFileError);
}

TEST_F(ChapterListTest, ASectionFileThatIsNoRegularFileOrTooLargeIsRefusedAtOnce)
{
    // A pipe would wait for a writer for ever; a huge file would fill memory.
    const QString pipe = path("Pipe.twc");
    // A named pipe would block a reader until some writer opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = path("Huge.twc");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past the limit is enough to be refused, with a message that states 64 MiB.
        ASSERT_TRUE(file.resize(ProjectEntryLimit + 1)); // sparse: no disk taken
    }
    const struct
    {
        QString file;
        const char* says;
    } cases[] = {{pipe, "not a regular file"}, {huge, "may hold at most 64 MiB"}};
    project.Chapters = {row("kept.rtf", "Kept")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            project.LoadFromFile(c.file, FieldSeparator);
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.says));
            EXPECT_THAT(e.text().toStdString(), HasSubstr(QDir::toNativeSeparators(c.file).toStdString()));
        }
        EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row("kept.rtf", "Kept")}));
    }
}
