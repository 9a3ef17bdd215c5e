/*
 * Exercises the chapter selector: a tree of sections, chapters and baggage built from a project, a
 * list of collected keys, and the Remove and Preview buttons. The fixture writes two chapter
 * files, and withSections saves a two-section project before the tree is built from it. Tree
 * clicks are real mouse clicks on item labels, so they pass through the widget's own event
 * handling. The scripted dialogs answer each message box from a queue and record its text. Each
 * key is the section name, kJoin, then the chapter name.
 */
#include "organiser/SelectorForm.h"
#include "organiser/PreviewForm.h"
#include "organiser/TXTPreviewForm.h"
#include "richtext/RichEdit.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/ModalSupport.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Sits between the section part and the chapter name in every key the form collects, as in "Intro"
// + kJoin + "Welcome".
const QChar kJoin(0x00AC);

class SelectorFormTest : public test::ProjectTest
{
protected:
    void SetUp() override
    {
        test::ProjectTest::SetUp();
        // CRLF line ends; the text preview later shows them as plain "\n".
        test::writeFile(path("welcome.txt"), "Hello\r\nreader\r\n");
        // The upper-case extension still leads to the rich-text preview in the preview test below.
        test::writeFile(path("next.RTF"), "{\\rtf1\\ansi Next {\\b page}\\par}");
    }

    // A project with sections Intro (Welcome, Next) and Empty, saved, Intro current.
    void withSections()
    {
        // Saving first gives the project a file, so the storeList calls below write their lists
        // into the archive.
        project.SaveProject(path("Book.twk"));
        project.Sections = {TSectionEntry{QStringLiteral("Intro")}, TSectionEntry{QStringLiteral("Empty")}};
        project.CurrentSection = 1;
        // Section 1 ("Empty") gets a list holding only an empty row while it is current; the form
        // refuses to link to it.
        storeList({project.EmptyRow()});
        project.CurrentSection = 0;
        // Section 0 ("Intro") is made current last and holds the two chapters whose keys the tests
        // collect.
        storeList({test::row(path("welcome.txt"), QStringLiteral("Welcome")),
                   test::row(path("next.RTF"), QStringLiteral("Next"))});
        // Gives the tree a "Baggage" node whose child shows the file name part "a.exe".
        project.Baggage = {{QStringLiteral("C:\\a.exe"), DefaultFileOptions}};
        form.BuildTree(project);
    }

    // Walks down from the first top-level item, matching column-0 text exactly at each level. An
    // empty list returns that root item, and any step without a match returns null, which makes
    // click's assertion fail.
    QTreeWidgetItem* node(const QStringList& texts)
    {
        QTreeWidgetItem* item = form.TreeView1->topLevelItem(0);
        for (const QString& text : texts) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < item->childCount() && !next; ++i)
                if (item->child(i)->text(0) == text) next = item->child(i);
            if (!next) return nullptr;
            item = next;
        }
        return item;
    }

    // A real click on a node's label.
    void click(QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(item);
        // The item must be scrolled into view, or the click point taken from its rectangle could
        // fall outside the viewport.
        form.TreeView1->scrollToItem(item);
        QTest::mouseClick(form.TreeView1->viewport(), button, {},
                          form.TreeView1->visualItemRect(item).center());
    }

    TSelectorForm form;
};

// Only a left click on a chapter of a section with chapters adds a key, and a chapter already in
// the list is not added again. Right clicks, the root, section nodes and baggage add nothing, and
// clicking the empty section raises a message.
TEST_F(SelectorFormTest, ClicksOnTheTreeCollectChapterKeysOnce)
{
    withSections();
    form.SetKeys({});
    form.show();
    // Exactly one answer is queued, so a second message box during the clicks would throw and fail
    // the test.
    dialogs.answer(mbOK);
    struct Case
    {
        QStringList node;
        Qt::MouseButton button;
        QStringList keys;
    };
    const QString welcome = QStringLiteral("Intro") + kJoin + QStringLiteral("Welcome");
    const QString next = QStringLiteral("Intro") + kJoin + QStringLiteral("Next");
    // The cases run in order against one form, so each expected list is the state after that
    // click. For example, the last click appends "next" after the "welcome" collected earlier.
    const Case cases[] = {
        {{QStringLiteral("Intro"), QStringLiteral("Next")}, Qt::RightButton, {}},
        {{QStringLiteral("Intro"), QStringLiteral("Welcome")}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Intro"), QStringLiteral("Welcome")}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Intro")}, Qt::LeftButton, {welcome}},
        {{}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Baggage")}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Baggage"), QStringLiteral("a.exe")}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Empty")}, Qt::LeftButton, {welcome}},
        {{QStringLiteral("Intro"), QStringLiteral("Next")}, Qt::LeftButton, {welcome, next}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.join(u'/').toStdString());
        click(node(c.node), c.button);
        EXPECT_EQ(form.Keys(), c.keys);
    }
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("You cannot link to an empty section")});
    // The buttons wait for a click on the list.
    EXPECT_FALSE(form.RemoveBtn->isEnabled());
    // Clicking row 1 (the "next" key) is what enables Remove and Preview.
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(form.ListBox1->item(1)).center());
    EXPECT_TRUE(form.RemoveBtn->isEnabled());
    EXPECT_TRUE(form.PreviewBtn->isEnabled());
}

// With no sections the chapters hang directly below the root, and their keys start with kJoin and
// an empty section part.
TEST_F(SelectorFormTest, AProjectWithoutSectionsGivesKeysWithAnEmptySectionPart)
{
    project.Chapters = {test::row(path("welcome.txt"), QStringLiteral("Welcome"))};
    form.BuildTree(project);
    form.show();
    click(node({QStringLiteral("Welcome")}));
    EXPECT_EQ(form.Keys(), QStringList{kJoin + QStringLiteral("Welcome")});
}

// After a removal, the row that moved into place is selected, or the new last row when the last
// row went. Removing row 2 of three selects row 1, removing row 0 selects row 0 (now "b"), and
// with no current row nothing is removed.
TEST_F(SelectorFormTest, RemoveSelectsTheRowNowInPlaceOrTheNewLastRow)
{
    form.show();
    struct Case
    {
        int removed;
        QStringList left;
        int selected;
    };
    const Case cases[] = {{2, {"a", "b"}, 1}, {0, {"b", "c"}, 0}, {-1, {"a", "b", "c"}, -1}};
    for (const Case& c : cases) {
        form.SetKeys({"a", "b", "c"});
        if (c.removed >= 0) form.ListBox1->setCurrentRow(c.removed);
        // Set by hand because the buttons stay disabled until the list is clicked.
        form.RemoveBtn->setEnabled(true);
        form.RemoveBtn->click();
        EXPECT_EQ(form.Keys(), c.left);
        EXPECT_EQ(form.ListBox1->currentRow(), c.selected);
    }
    // Emptying the list disables both buttons again.
    form.SetKeys({"a"});
    form.ListBox1->setCurrentRow(0);
    form.RemoveBtn->click();
    EXPECT_FALSE(form.RemoveBtn->isEnabled());
    EXPECT_FALSE(form.PreviewBtn->isEnabled());
}

// Only the first click, with no row selected, shows a message. A key without a section part opens
// nothing while the project has sections. The lower-case "intro" still finds the section "Intro",
// and the file's kind chooses the preview window.
TEST_F(SelectorFormTest, PreviewOpensTheWindowThatFitsTheFileAndKeepsTheCurrentList)
{
    withSections();
    project.Chapters[0].MenuLabel = QStringLiteral("Unsaved edit");
    // The form resolves keys against this project, whose first row holds an unsaved label.
    form.SetProject(&project);
    form.show();
    dialogs.answer(mbOK);
    form.SetKeys({kJoin + QStringLiteral("Welcome"), QStringLiteral("intro") + kJoin + QStringLiteral("Next"),
                  QStringLiteral("Intro") + kJoin + QStringLiteral("Welcome")});
    form.PreviewBtn->setEnabled(true);
    form.PreviewBtn->click(); // nothing selected
    form.ListBox1->setCurrentRow(0);
    form.PreviewBtn->click(); // no section part while the project has sections: nothing
    form.ListBox1->setCurrentRow(1);
    // Registered before the click, because the click blocks until the modal preview is closed.
    test::onModal<TPreviewForm>([](TPreviewForm* preview) {
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Chapter Preview"));
        EXPECT_TRUE(preview->Edit->isReadOnly());
        EXPECT_EQ(preview->Edit->toPlainText().trimmed(), QStringLiteral("Next page"));
        preview->OKBtn->click();
    });
    form.PreviewBtn->click();
    form.ListBox1->setCurrentRow(2);
    test::onModal<TTXTPreviewForm>([](TTXTPreviewForm* preview) {
        EXPECT_TRUE(preview->Memo->isReadOnly());
        EXPECT_EQ(preview->Memo->toPlainText(), QStringLiteral("Hello\nreader\n"));
        preview->OKBtn->click();
    });
    form.PreviewBtn->click();
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral(
                                      "You haven't selected an entry in the list (right panel) to preview")});
    // Previewing neither switches the project's section nor reloads its list, so the unsaved edit
    // survives.
    EXPECT_EQ(project.CurrentSection, 0);
    EXPECT_EQ(project.Chapters[0].MenuLabel, QStringLiteral("Unsaved edit"));
}

// A missing rich-text file gives the message and still opens an empty preview, and
// PreviewChapterFile returns true.
TEST_F(SelectorFormTest, APreviewOfAMissingFileSaysSoAndOpensEmpty)
{
    dialogs.answer(mbOK);
    const QString gone = path("gone.rtf");
    test::onModal<TPreviewForm>([](TPreviewForm* preview) {
        EXPECT_TRUE(preview->Edit->document()->isEmpty());
        preview->OKBtn->click();
    });
    EXPECT_TRUE(PreviewChapterFile(gone));
    EXPECT_EQ(dialogs.messages(), QStringList{gone + QStringLiteral("\r\ndoes not exist!")});
    // A .bmp path opens no preview and returns false; no second message box appears, since only
    // one answer was queued.
    EXPECT_FALSE(PreviewChapterFile(path("picture.bmp")));
}

} // namespace
