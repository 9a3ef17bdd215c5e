/*
 * Checks the status line's word count, the Word Count window in the editor and the organiser, and
 * the Insert > Link dialog with the rules it puts on addresses. Each test builds its text or its
 * project files on disk, drives the windows through named actions, and reads the results back from
 * widgets, from the document's character formats or from a saved file. The fixture's `link` helper
 * swaps the dialog's exec for a script: the script fills the fields and names the button, which is
 * clicked before the dialog's result is returned.
 */
#include "app/ProgramWindows.h"
#include "editor/LinkDialog.h"
#include "editor/MainForm.h"
#include "organiser/ChapterForm.h"
#include "organiser/WordCountDialog.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>

namespace {

// The password the editor fixture uses for its projects, under a local name.
const QByteArray& kProjectPassword = test::kEditorProjectPassword;

// Builds a chapter row with a fixed menu label; only the file and the chapter's name differ
// between rows.
TChapterEntry chapter(const QString& file, const QString& name)
{
    TChapterEntry row;
    row.MenuLabel = QStringLiteral(" Menu");
    row.ChapterFile = file;
    row.ChapterName = name;
    return row;
}

class WordCountLinkTest : public test::ChapterEditorTest
{
protected:
    // If the action is not found, a failure naming it is recorded and the null pointer is still
    // returned to the caller.
    QAction* action(QObject* owner, const char* name)
    {
        auto* a = owner->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // The word count window's rows: caption -> words.
    static QMap<QString, QString> words(QWidget* owner)
    {
        // With no Word Count window open, the map is empty, so the caller's checks fail on missing
        // rows.
        auto* dialog = owner->findChild<TWordCountDlg*>(QStringLiteral("WordCountDlg"));
        QMap<QString, QString> rows;
        if (!dialog) return rows;
        // Each row's caption is its vertical header, and the count is in column 0.
        for (int r = 0; r < dialog->CountGrid->rowCount(); ++r)
            rows.insert(dialog->CountGrid->verticalHeaderItem(r)->text(),
                        dialog->CountGrid->item(r, 0)->text());
        return rows;
    }

    // The address on the character at `position`.
    QString hrefAt(int position)
    {
        // A cursor's character format is that of the character before its position, so `position +
        // 1` reads the character at `position`. For example, `hrefAt(4)` reads the "t" of "the".
        QTextCursor c(editor->document());
        c.setPosition(position + 1);
        return c.charFormat().isAnchor() ? c.charFormat().anchorHref() : QString();
    }

    // Runs Insert > Link with the dialog filled by `fill`, which returns the button to click.
    void link(const std::function<QPushButton*(TLinkDlg&)>& fill)
    {
        // The menu item's dialog is run through this function instead of being shown. The script's
        // button is clicked, and the dialog's result after the click is returned as the exec
        // result.
        form->LinkDialogExec = [&](TLinkDlg& d) {
            QTest::mouseClick(fill(d), Qt::LeftButton);
            return d.result();
        };
        action(form.get(), "InsertLinkMi")->trigger();
    }
};

// The status line counts when the author stops, not at each change.
TEST_F(WordCountLinkTest, StatusLineCountsChapterAndSelectionAfterAPause)
{
    // The counts change only after the author pauses, so each check waits up to 2000 ms for the
    // expected text.
    auto* panel = form->findChild<QLabel*>(QStringLiteral("WordCountPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), QStringLiteral("Words: 0  Chars: 0"));
    editor->setPlainText(QStringLiteral("The harbour walk\nstarts at the quay."));
    // Right after the text changes, the panel still shows the old counts.
    EXPECT_EQ(panel->text(), QStringLiteral("Words: 0  Chars: 0"));
    // "The harbour walk" has 3 words and 16 characters, and "starts at the quay." has 4 words and
    // 19 characters. That gives 7 words and 35 characters; the line break is not counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text() == QStringLiteral("Words: 7  Chars: 35"); }, 2000))
        << panel->text().toStdString();
    // When text is selected, the panel shows the selection's counts against the chapter's: 2 words
    // and 12 characters out of 7 and 35.
    select(4, 16); // "harbour walk"
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel->text() == QStringLiteral("Words: 2 of 7  Chars: 12 of 35"); }, 2000))
        << panel->text().toStdString();
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("CaretPanel"))->text().left(5),
              QStringLiteral("Line:"));
}

// Tools > Word Count in the editor and in the organiser: the selection, the chapter as
// typed, its section and the project; a missing chapter is named.
TEST_F(WordCountLinkTest, WordCountWindowTotalsSectionAndProject)
{
    // The chapter files hold 3, 4 and 2 counted words. The RTF's hidden group, `{\v ...}`, is not
    // counted.
    test::writeFile(path("ch/a.txt"), "one two three");
    test::writeFile(path("ch/b.rtf"), "{\\rtf1\\ansi four five {\\v hidden} six seven}");
    test::writeFile(path("ch/c.txt"), "eight nine");
    // Harbour is section 0 with chapters a and b; Town is section 1 with c and gone.rtf, which
    // does not exist. The organiser is left on Town.
    project.Sections = {TSectionEntry{QStringLiteral("Harbour")}, TSectionEntry{QStringLiteral("Town")}};
    project.CurrentSection = 0;
    project.SaveProjectAs(path("guide.twk"));
    project.SelectSection(1);
    project.Chapters = {chapter(path("ch/c.txt"), QStringLiteral("C")),
                        chapter(path("ch/gone.rtf"), QStringLiteral("Gone"))};
    project.SectionModified = true;
    project.SaveToProject();
    project.SelectSection(0);
    project.Chapters = {chapter(path("ch/a.txt"), QStringLiteral("A")),
                        chapter(path("ch/b.rtf"), QStringLiteral("B"))};
    project.SectionModified = true;
    project.SaveToProject();
    project.SelectSection(1); // the organiser shows the other section

    // Loading b.rtf and appending " eight" gives the open chapter 5 words as typed, while the file
    // on disk still holds 4.
    form->LoadFile(path("ch/b.rtf"));
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    editor->textCursor().insertText(QStringLiteral(" eight"));
    select(0, 9); // "four five"
    action(form.get(), "WordCountMi")->trigger();
    const QMap<QString, QString> rows = words(form.get());
    EXPECT_EQ(rows.value(QStringLiteral("Selection")), QStringLiteral("2"));
    EXPECT_EQ(rows.value(QStringLiteral("This chapter")), QStringLiteral("5"));
    // Harbour counts 3 from a plus 5 from b as typed, giving 8.
    EXPECT_EQ(rows.value(QStringLiteral("Section \u201CHarbour\u201D")), QStringLiteral("8"));
    // The chapter count of 4 includes the missing chapter, which adds no words: 3 + 5 + 2 gives
    // 10.
    EXPECT_EQ(rows.value(QStringLiteral("Project (4 chapters)")), QStringLiteral("10"));
    auto* uncounted = form->findChild<QLabel*>(QStringLiteral("UncountedLbl"));
    EXPECT_TRUE(uncounted->text().contains(QStringLiteral("\u201CGone\u201D in section \u201CTown\u201D")))
        << uncounted->text().toStdString();
    // Counting the other section does not change which section is current.
    EXPECT_EQ(project.CurrentSection, 1);

    // In the organiser there is no selection and no open chapter, so only the organiser's section
    // and the project are shown. Town counts 2, and the project uses b as saved: 3 + 4 + 2 gives
    // 9. QMap keeps its keys sorted, so Project comes before Section.
    TChapterForm organiser(OrganiserLinksFor(*form), project, registry, context.IniPath);
    action(&organiser, "WordCountMi")->trigger();
    const QMap<QString, QString> organised = words(&organiser);
    EXPECT_EQ(organised.keys(), QStringList({QStringLiteral("Project (4 chapters)"),
                                             QStringLiteral("Section \u201CTown\u201D")}));
    EXPECT_EQ(organised.value(QStringLiteral("Section \u201CTown\u201D")), QStringLiteral("2"));
    EXPECT_EQ(organised.value(QStringLiteral("Project (4 chapters)")), QStringLiteral("9"));
}

// Insert > Link puts a link on the selection, changes the one at the caret, and takes it
// away; each is one undo step and the link is still there after a save and a load.
TEST_F(WordCountLinkTest, InsertEditAndRemoveLink)
{
    // In "See the harbour today." the link will cover "the harbour", the characters 4 to 14.
    editor->setPlainText(QStringLiteral("See the harbour today."));
    select(3, 16); // " the harbour ": the link leaves the spaces out
    link([](TLinkDlg& d) {
        EXPECT_EQ(d.TextEdit->text(), QStringLiteral("the harbour"));
        EXPECT_FALSE(d.RemoveLinkBtn->isEnabled());
        d.AddressEdit->setText(QStringLiteral("www.example.com/harbour"));
        return d.OKBtn;
    });
    // The spaces at 3 and 15 were in the selection but do not carry the link.
    EXPECT_EQ(hrefAt(4), QStringLiteral("http://www.example.com/harbour"));
    EXPECT_EQ(hrefAt(14), QStringLiteral("http://www.example.com/harbour"));
    EXPECT_EQ(hrefAt(15), QString());
    EXPECT_EQ(hrefAt(3), QString());

    const QString file = path("linked.rtf");
    // The link is written to RTF and read back by loading the file again.
    editor->SaveToFile(file);
    form->LoadFile(file);
    EXPECT_EQ(hrefAt(4), QStringLiteral("http://www.example.com/harbour"));

    // A caret inside a link, with no selection, opens the dialog on that whole link's text and
    // address.
    select(8, 8); // the caret in the link
    link([](TLinkDlg& d) {
        EXPECT_EQ(d.TextEdit->text(), QStringLiteral("the harbour"));
        EXPECT_EQ(d.AddressEdit->text(), QStringLiteral("http://www.example.com/harbour"));
        EXPECT_TRUE(d.RemoveLinkBtn->isEnabled());
        // Changing the text replaces the linked words. An address with "@" and no scheme becomes a
        // "mailto:" link, and it covers "master", which ends at 21.
        d.TextEdit->setText(QStringLiteral("the harbour master"));
        d.AddressEdit->setText(QStringLiteral("master@example.com"));
        return d.OKBtn;
    });
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("See the harbour master today."));
    EXPECT_EQ(hrefAt(21), QStringLiteral("mailto:master@example.com"));
    // A single undo puts back both the old words and the old link, so the edit was one undo step.
    editor->Undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("See the harbour today."));
    EXPECT_EQ(hrefAt(4), QStringLiteral("http://www.example.com/harbour"));

    select(10, 10);
    // Remove keeps the text but takes the link away, and one undo brings the link back.
    link([](TLinkDlg& d) { return d.RemoveLinkBtn; });
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("See the harbour today."));
    EXPECT_EQ(hrefAt(4), QString());
    editor->Undo();
    EXPECT_EQ(hrefAt(4), QStringLiteral("http://www.example.com/harbour"));
    select(10, 10);
    // Clearing the address and pressing OK also removes the link.
    link([](TLinkDlg& d) {
        d.AddressEdit->clear();
        return d.OKBtn;
    });
    EXPECT_EQ(hrefAt(4), QString());
    editor->SaveToFile(file);
    // The saved RTF holds no hyperlink field at all.
    EXPECT_EQ(test::readFile(file).indexOf("HYPERLINK"), -1);
}

// Only what a click would open: everything else is refused with a message and the dialog
// stays open.
TEST_F(WordCountLinkTest, RefusesAddressesTheEditorWouldNotOpen)
{
    // An empty `stored` means the address is refused. Accepted addresses come back normalised: a
    // lower-case scheme, "é" percent-encoded as its UTF-8 bytes (%C3%A9) and quotes encoded as
    // %22.
    struct Case
    {
        const char* typed;
        const char* stored; // empty: refused
    } cases[] = {
        {"https://example.com/a b", ""},
        {"https://example.com/caf\u00e9?q=\"x\"", "https://example.com/caf%C3%A9?q=%22x%22"},
        {"MAILTO:someone@example.com", "mailto:someone@example.com"},
        {"news://news.example.com/comp.lang", "news://news.example.com/comp.lang"},
        {"ftp://files.example.com/", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/home/author/book.rtf", ""},
        {"mailto:", ""},
        {"harbour", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString problem;
        EXPECT_EQ(LinkAddress(QString::fromUtf8(c.typed), &problem), QString::fromUtf8(c.stored));
        // A problem text is set exactly when the address is refused, that is, when `stored` is
        // empty.
        EXPECT_EQ(problem.isEmpty(), *c.stored != 0);
    }

    editor->setPlainText(QStringLiteral("Run it"));
    select(0, 3);
    // The refusal is reported in a message box, and this answers it with OK.
    dialogs.answer(mbOK);
    bool refused = false;
    link([&](TLinkDlg& d) {
        d.AddressEdit->setText(QStringLiteral("file:///bin/sh"));
        // OK with a refused address leaves the dialog not accepted, and the returned Cancel button
        // then closes it.
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        refused = d.result() == QDialog::Rejected;
        return d.CancelBtn;
    });
    EXPECT_TRUE(refused);
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The message quotes the refused address.
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("file:///bin/sh")));
    EXPECT_EQ(hrefAt(0), QString());
}

} // namespace
