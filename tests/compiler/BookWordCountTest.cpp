#include "compiler/BookWordCount.h"
#include "tests/project/ProjectTestSupport.h"

using test::row;

namespace {

class BookWordCountTest : public test::ProjectTest
{
protected:
    // A chapter file of `words` words ("w w w ..."), RTF or text by its extension.
    QString chapter(const QString& name, int words)
    {
        QByteArray text;
        for (int i = 0; i < words; ++i)
            text += i ? " w" : "w";
        const QString file = path(name);
        test::writeFile(file,
                        name.endsWith(QLatin1String(".rtf")) ? "{\\rtf1\\ansi " + text + "\\par}" : text);
        return file;
    }

    // Sections "One" and "Two" stored in a saved project, "One" current.
    void makeProject()
    {
        project.Sections = {TSectionEntry{QStringLiteral("One")}, TSectionEntry{QStringLiteral("Two")}};
        project.CurrentSection = 0;
        project.SaveProjectAs(path("book.twk"));
        project.SelectSection(1);
        storeList({row(chapter(QStringLiteral("b1.txt"), 7), QStringLiteral("Bee one")),
                   row(path("gone.rtf"), QStringLiteral("Gone")),
                   row(chapter(QStringLiteral("b3.rtf"), 11), QStringLiteral("Bee three"))});
        project.SelectSection(0);
        storeList({row(chapter(QStringLiteral("a1.rtf"), 3), QStringLiteral("A one")),
                   row(chapter(QStringLiteral("a2.txt"), 5), QStringLiteral("A two"))});
    }
};

TEST_F(BookWordCountTest, TotalsBySectionAndBookNamingWhatCouldNotBeRead)
{
    makeProject();
    TBookWordCount count;
    count.CountBook(project);
    EXPECT_EQ(count.Sections, QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(count.SectionTotal(QStringLiteral("One")).Words, 8);
    EXPECT_EQ(count.SectionTotal(QStringLiteral("two")).Words, 18);
    EXPECT_EQ(count.BookTotal().Words, 26);
    EXPECT_EQ(count.BookTotal().Paragraphs, 4);
    ASSERT_EQ(count.Unread().size(), 1);
    EXPECT_EQ(count.Unread()[0].Title, QStringLiteral("Gone"));
    EXPECT_EQ(count.Unread()[0].Section, QStringLiteral("Two"));
    EXPECT_FALSE(count.Unread()[0].Problem.isEmpty());
    EXPECT_EQ(project.CurrentSection, 0);
}

// The current list counts as edited, the editor's chapter as typed; the list is still the
// edited one afterwards.
TEST_F(BookWordCountTest, CountsUnsavedListAndOpenChapter)
{
    makeProject();
    project.SelectSection(1);
    const QString b3 = path("b3.rtf");
    project.Chapters.removeAt(1); // "Gone", not yet saved
    project.Chapters.append(row(chapter(QStringLiteral("b4.txt"), 100), QStringLiteral("Bee four")));
    project.SectionModified = true;
    const QList<TChapterEntry> edited = project.Chapters;

    TBookWordCount count;
    count.OpenChapter = [&](const QString& file) -> std::optional<TTextCount> {
        if (file != b3) return std::nullopt;
        TTextCount typed;
        typed.Words = 1000;
        return typed;
    };
    count.CountBook(project);
    EXPECT_EQ(count.SectionTotal(QStringLiteral("Two")).Words, 7 + 1000 + 100);
    EXPECT_EQ(count.BookTotal().Words, 8 + 1107);
    EXPECT_TRUE(count.Unread().isEmpty());
    EXPECT_EQ(project.CurrentSection, 1);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(project.Chapters, edited);
}

// The book's own rule: a list whose first row names no file adds nothing, and an untitled
// row ends its section.
TEST_F(BookWordCountTest, CountsTheChaptersTheBookHolds)
{
    project.Chapters = {row(chapter(QStringLiteral("x.txt"), 4), QStringLiteral("X")),
                        row(chapter(QStringLiteral("y.txt"), 6), QString()),
                        row(chapter(QStringLiteral("z.txt"), 9), QStringLiteral("Z"))};
    TBookWordCount count;
    count.CountBook(project);
    EXPECT_EQ(count.BookTotal().Words, 4);
    project.Chapters.prepend(row(QString(), QStringLiteral("nothing")));
    count.CountBook(project);
    EXPECT_EQ(count.Chapters.size(), 0);
    EXPECT_TRUE(dialogs.calls().empty());
}

} // namespace
