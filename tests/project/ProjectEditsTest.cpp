// The organiser's edits of the current list and of the sections, on the project alone.

#include "tests/project/ProjectTestSupport.h"

#include <gmock/gmock.h>

#include <functional>

using test::row;
using ::testing::HasSubstr;

namespace {

class ProjectEditsTest : public test::ProjectTest
{
protected:
    QStringList files() const
    {
        QStringList out;
        for (const TChapterEntry& r : project.Chapters)
            out << r.ChapterFile;
        return out;
    }
    QStringList labels() const
    {
        QStringList out;
        for (const TChapterEntry& r : project.Chapters)
            out << r.MenuLabel;
        return out;
    }
    QStringList sectionNames() const
    {
        QStringList out;
        for (const TSectionEntry& s : project.Sections)
            out << s.Name;
        return out;
    }
};

// Three rows whose labels tell where a label went.
const QList<TChapterEntry> kThree = {row("a.rtf", "A", "L1"), row("b.rtf", "B", "L2"),
                                     row("c.rtf", "C", "L3")};

struct TRowEdit
{
    const char* what;
    std::function<bool(TBookProject&)> edit;
    bool changed; // the edit reports a change and marks the list
    QStringList files;
    QStringList labels;
};

TEST_F(ProjectEditsTest, RowEditsMoveRowsAndLabelsAsTheGridAndTreeShowThem)
{
    const QList<TRowEdit> cases = {
        // Deleting: the rows below move up, the labels stay in their places.
        {"delete the middle row",
         [](TBookProject& p) { return p.DeleteChapter(1); },
         true,
         {"a.rtf", "c.rtf"},
         {"L1", "L2"}},
        {"delete no row",
         [](TBookProject& p) { return p.DeleteChapter(3); },
         false,
         {"a.rtf", "b.rtf", "c.rtf"},
         {"L1", "L2", "L3"}},
        // A dragged label cell takes its row along, label and all.
        {"move the first row last",
         [](TBookProject& p) { return p.MoveChapter(0, 2); },
         true,
         {"b.rtf", "c.rtf", "a.rtf"},
         {"L2", "L3", "L1"}},
        {"move a row onto itself",
         [](TBookProject& p) { return p.MoveChapter(1, 1); },
         false,
         {"a.rtf", "b.rtf", "c.rtf"},
         {"L1", "L2", "L3"}},
        {"move a row past the end",
         [](TBookProject& p) { return p.MoveChapter(0, 3); },
         false,
         {"a.rtf", "b.rtf", "c.rtf"},
         {"L1", "L2", "L3"}},
        // A chapter dropped on another goes before it: moved down, just above it.
        {"drop the first on the last",
         [](TBookProject& p) { return p.MoveChapterBefore(0, 2); },
         true,
         {"b.rtf", "a.rtf", "c.rtf"},
         {"L2", "L1", "L3"}},
        {"drop the last on the first",
         [](TBookProject& p) { return p.MoveChapterBefore(2, 0); },
         true,
         {"c.rtf", "a.rtf", "b.rtf"},
         {"L3", "L1", "L2"}},
        // Dropped on the row below it, a row stays where it is, yet the drop counts as a change.
        {"drop a row on the next",
         [](TBookProject& p) { return p.MoveChapterBefore(0, 1); },
         true,
         {"a.rtf", "b.rtf", "c.rtf"},
         {"L1", "L2", "L3"}},
        {"add a row",
         [](TBookProject& p) { return p.AddChapter() == 3; },
         true,
         {"a.rtf", "b.rtf", "c.rtf", ""},
         {"L1", "L2", "L3", NewRowLabel}},
    };
    for (const TRowEdit& c : cases) {
        SCOPED_TRACE(c.what);
        project.Chapters = kThree;
        project.SectionModified = false;
        EXPECT_EQ(c.edit(project), c.changed);
        EXPECT_EQ(project.SectionModified, c.changed);
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(labels(), c.labels);
    }
}

TEST_F(ProjectEditsTest, TheOnlyRowIsEmptiedNotRemovedAndAMovedChapterFillsTheEmptyLastRow)
{
    TChapterEntry only = row("a.rtf", "A", "L1");
    only.ExtraCells = {"x"};

    // Deleting empties every cell but the label.
    project.Chapters = {only};
    EXPECT_TRUE(project.DeleteChapter(0));
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({TChapterEntry{"L1", {}, {}, {""}}}));

    // Taken out for another section, the row gives up its file and name only.
    project.Chapters = {only};
    project.SectionModified = false;
    const TChapterEntry moved = project.TakeChapterOut(0);
    EXPECT_EQ(moved, only);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({TChapterEntry{"L1", {}, {}, {"x"}}}));
    EXPECT_TRUE(project.SectionModified);

    // The destination's empty last row takes the chapter; a full one gets a row without label.
    project.Chapters = {row("b.rtf", "B", "L2"), row({}, {}, "L3")};
    project.AppendMovedChapter(moved);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row("b.rtf", "B", "L2"), row("a.rtf", "A", "L3")}));
    project.AppendMovedChapter(row("c.rtf", "C", "ignored"));
    EXPECT_EQ(project.Chapters.last(), row("c.rtf", "C", QString()));

    // A row beyond the list takes nothing out.
    const QList<TChapterEntry> before = project.Chapters;
    project.SectionModified = false;
    EXPECT_EQ(project.TakeChapterOut(5), TChapterEntry());
    EXPECT_EQ(project.Chapters, before);
    EXPECT_FALSE(project.SectionModified);
}

TEST_F(ProjectEditsTest, ACellTakesTypedTextOnlyWhenItChangesAndRefusesWhatWouldNotReadBack)
{
    project.Chapters = kThree;
    project.SectionModified = false;
    EXPECT_FALSE(project.SetChapterCell(0, 2, "A"));
    EXPECT_FALSE(project.SectionModified);
    EXPECT_TRUE(project.SetChapterCell(0, 2, "Alpha"));
    EXPECT_EQ(project.Chapters[0], row("a.rtf", "Alpha", "L1"));
    EXPECT_TRUE(project.SectionModified);

    EXPECT_THAT(ChapterCellTextProblem(1, "a\u00a4b").toStdString(), HasSubstr("The chapter file"));
    EXPECT_THAT(ChapterCellTextProblem(2, "a\nb").toStdString(), HasSubstr("The chapter name"));
    EXPECT_THAT(ChapterCellTextProblem(3, "a\u20acb\u0100").toStdString(), HasSubstr("The cell"));
    EXPECT_EQ(ChapterCellTextProblem(2, "Caf\u00e9"), QString());
}

TEST_F(ProjectEditsTest, AMovedSectionKeepsTheCurrentSectionCurrent)
{
    struct TCase
    {
        int current, from, to;
        QStringList order;
        int currentAfter;
    };
    const QList<TCase> cases = {
        {0, 0, 2, {"B", "C", "A"}, 2}, // the current section itself moves
        {1, 0, 2, {"B", "C", "A"}, 0}, // another one moves past it
        {2, 2, 0, {"C", "A", "B"}, 0},
        {1, 2, 0, {"C", "A", "B"}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << ": " << c.from << " -> " << c.to);
        project.Sections = {{"A"}, {"B"}, {"C"}};
        project.CurrentSection = c.current;
        project.Modified = false;
        EXPECT_TRUE(project.MoveSection(c.from, c.to));
        EXPECT_EQ(sectionNames(), c.order);
        EXPECT_EQ(project.CurrentSection, c.currentAfter);
        EXPECT_TRUE(project.Modified);
    }
    project.Modified = false;
    EXPECT_FALSE(project.MoveSection(1, 1));
    EXPECT_FALSE(project.MoveSection(0, 3));
    EXPECT_FALSE(project.Modified);
    EXPECT_EQ(project.SectionIndex("c"), 0);
    EXPECT_EQ(project.SectionIndex("D"), -1);
}

TEST_F(ProjectEditsTest, RenamesChainToTheStoredNameAndTheEditedListFindsTheCurrentSection)
{
    project.RecordSectionRename("Alpha", "Beta");
    project.RecordSectionRename("beta", "Gamma"); // a second rename of the same section
    project.RecordSectionRename("Delta", DeletedSectionMarker);
    EXPECT_EQ(project.PendingRenames,
              QList<TPendingRename>({{"Alpha", "Gamma"}, {"Delta", DeletedSectionMarker}}));
    EXPECT_EQ(project.PendingNewName("ALPHA"), "Gamma");
    EXPECT_EQ(project.PendingNewName("Gamma"), QString());

    const QStringList names = {"one", "ONE", "gamma"};
    EXPECT_EQ(project.EditedSectionIndex(names, "ONE"), 1);   // its exact name first
    EXPECT_EQ(project.EditedSectionIndex(names, "One"), 0);   // then in any letter case
    EXPECT_EQ(project.EditedSectionIndex(names, "Alpha"), 2); // then under its new name
    EXPECT_EQ(project.EditedSectionIndex(names, "Delta"), -1);
}

TEST_F(ProjectEditsTest, TheEditedSectionListKeepsOrDropsTheListInMemory)
{
    // The first sections of an untitled project take its chapters, held only in memory.
    project.Chapters = kThree;
    project.SectionModified = false;
    project.ApplyEditedSections({"A", "B"}, 1, true);
    EXPECT_EQ(sectionNames(), QStringList({"A", "B"}));
    EXPECT_EQ(project.CurrentSection, 1);
    EXPECT_EQ(project.Chapters, kThree);
    EXPECT_TRUE(project.SectionModified);

    // A list whose section is gone becomes one empty row, with nothing to save.
    project.ApplyEditedSections({"C"}, 0, false);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row({}, {})}));
    EXPECT_FALSE(project.SectionModified);
}

TEST_F(ProjectEditsTest, ChangingSectionReadsTheStoredListAndDropsUnsavedEdits)
{
    project.Sections = {{"A"}, {"B"}};
    project.CurrentSection = 0;
    project.SaveProjectAs(path("p.twk"));
    storeList(kThree);
    project.SelectSection(1);
    storeList({row("x.rtf", "X")});

    project.DeleteChapter(0); // an edit the author chose not to keep
    project.ChangeSection(0);
    EXPECT_EQ(project.Chapters, kThree);
    EXPECT_FALSE(project.SectionModified);

    project.RestoreList(1, {row("y.rtf", "Y")}, {"t"});
    EXPECT_EQ(project.CurrentSection, 1);
    EXPECT_EQ(project.ColumnTitles, QStringList({"t", "", ""}));
}

TEST_F(ProjectEditsTest, EditedSectionNamesAreRefusedForTheReasonsTheEditorNames)
{
    const QStringList names = {"Intro", "Middle"};
    struct TCase
    {
        QString name;
        int editing;
        const char* problem; // empty: accepted
    };
    const QList<TCase> cases = {
        {"End", -1, ""},
        {"intro", 0, ""}, // a section may keep its own name in another letter case
        {"intro", 1, "already the name of a section"},
        {"MIDDLE", -1, "already the name of a section"},
        {"baggage", -1, "book's baggage"},
        {"help for this book", -1, "help chapter"},
        {"A\u00a4B", -1, "separates the fields"},
        {"", -1, "needs a name"},
        {DeletedSectionMarker, -1, "deleted section"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString problem = EditedSectionNameProblem(c.name, names, c.editing);
        if (*c.problem)
            EXPECT_THAT(problem.toStdString(), HasSubstr(c.problem));
        else
            EXPECT_EQ(problem, QString());
    }
}

} // namespace
