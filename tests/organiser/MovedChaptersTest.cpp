#include "organiser/ChapterGrid.h"
#include "organiser/SelectorForm.h"
#include "tests/project/ProjectTestSupport.h"

#include <QDir>
#include <QFont>

using test::row;

namespace {

class MovedChaptersTest : public test::ProjectTest
{
};

} // namespace

// After the project's folder moved: the grid marks the file cells of chapters found beside
// it and of chapters several files could be, and the chapter selector previews another
// section's chapters from where they were found.
TEST_F(MovedChaptersTest, TheGridMarksFoundAndAmbiguousRowsAndTheSelectorUsesTheFoundFile)
{
    for (const char* name : {"before/ch/one.rtf", "before/ch/two.rtf"})
        test::writeFile(path(name), "{\\rtf1 x}");
    project.Sections = {{"One"}, {"Two"}};
    project.CurrentSection = 0;
    project.SaveProjectAs(path("before/Book.twk"));
    storeList({row(path("before/ch/one.rtf"), "One"), row("/gone/ch/same.rtf", "Same"),
               row(path("here.rtf"), "Here")});
    project.SelectSection(1);
    storeList({row(path("before/ch/two.rtf"), "Two")});
    ASSERT_TRUE(QDir().rename(path("before"), path("after")));
    test::writeFile(path("here.rtf"), "{\\rtf1 x}");
    test::writeFile(path("after/ch/same.rtf"), "{\\rtf1 x}");
    test::writeFile(path("after/same.rtf"), "{\\rtf1 x}");

    ASSERT_TRUE(project.LoadProject(path("after/Book.twk")));
    ASSERT_EQ(project.CurrentSection, 0);
    TChapterGridModel model(project);
    auto cell = [&](int r, int role) { return model.data(model.index(r, 0), role); };
    EXPECT_EQ(cell(0, Qt::DisplayRole).toString(), path("after/ch/one.rtf"));
    EXPECT_EQ(cell(0, Qt::ToolTipRole).toString(), FileCellFoundHint.arg(path("before/ch/one.rtf")));
    EXPECT_TRUE(cell(0, Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(cell(1, Qt::DisplayRole).toString(), "/gone/ch/same.rtf");
    EXPECT_EQ(cell(1, Qt::ToolTipRole).toString(),
              FileCellAmbiguousHint.arg(path("after/ch/same.rtf") + "\n" + path("after/same.rtf")));
    EXPECT_TRUE(cell(1, Qt::ForegroundRole).isValid());
    for (int role : {Qt::ToolTipRole, Qt::FontRole, Qt::ForegroundRole})
        EXPECT_FALSE(cell(2, role).isValid()) << "a chapter where the list says is not marked";
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid()) << "only the file cell";

    // Section Two is read by the selector alone, without becoming current.
    const QList<QStringList> rows = TSelectorForm::SectionRows(project, 1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(1), path("after/ch/two.rtf"));
    EXPECT_EQ(project.CurrentSection, 0);
}
