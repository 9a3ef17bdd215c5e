/*
 * Drives the organiser's section editor and section tree against a real project file. Each test
 * builds a project with `load`, which saves it through a separate `TBookProject` and reloads it
 * into the fixture's project. The section dialog is modal, so `editSections` queues its steps with
 * `whenShown` before pressing the organiser's section button. Results are read three ways: from
 * the project's fields, from the tree through `tree` and `node`, and from the archive through
 * `storedNames`. `TearDown` fails the test if any error dialog was recorded.
 */
#include "organiser/SectionForm.h"

#include "app/ProgramWindows.h"
#include "editor/MainForm.h"
#include "organiser/ChapterForm.h"
#include "organiser/ChapterGrid.h"
#include "organiser/WhichSecForm.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Every `TBookProject` here is built with this same password: the fixture's project and the
// temporary ones in `load` and `storedNames`. That lets each of them read the archive the others
// wrote.
const QByteArray kProjectPassword("{~'[.!`~]'`?|%\xa3>=.'{^]['}");
// The question asked before switching sections while `SectionModified` is set. The press-and-drop
// test expects exactly this text.
const QString kSectionChanged =
    QStringLiteral("This current section has changed, do you wish to save it first?");

// Builds a chapter row from its name alone, with a fixed menu label and a file path made from the
// name. For example, "a1" gives "/c/a1.rtf". The tests compare only `ChapterName`.
TChapterEntry chapter(const QString& name)
{
    TChapterEntry row;
    row.MenuLabel = QStringLiteral(" Menu");
    row.ChapterFile = QStringLiteral("/c/") + name + QStringLiteral(".rtf");
    row.ChapterName = name;
    return row;
}

// Keeps the list order, since the `ElementsAre` checks depend on it.
QStringList names(const QList<TChapterEntry>& rows)
{
    QStringList out;
    for (const TChapterEntry& row : rows)
        out << row.ChapterName;
    return out;
}

QStringList sectionNames(const TBookProject& project)
{
    QStringList out;
    for (const TSectionEntry& s : project.Sections)
        out << s.Name;
    return out;
}

// One "Old>New" string per pending rename. Renaming A to X gives "A>X", and deleting A gives
// "A>DELETED".
QStringList pairs(const TBookProject& project)
{
    QStringList out;
    for (const TPendingRename& p : project.PendingRenames)
        out << p.OldName + QStringLiteral(">") + p.NewName;
    return out;
}

// Runs `steps` once `dialog` is on screen (it is modal: its own loop is running).
void whenShown(QWidget* dialog, std::function<void()> steps)
{
    // The timer has no parent and is freed with `deleteLater` after the first tick that finds the
    // dialog visible. Polling every 5 ms lets `steps` run inside the dialog's own event loop,
    // while the caller is blocked in the modal call.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, steps] {
        if (!dialog->isVisible()) return;
        // Stopping before `steps` runs keeps a later tick from running them a second time if they
        // spin the event loop.
        timer->stop();
        timer->deleteLater();
        steps();
    });
    timer->start();
}

// Wires the main form, the organiser (`TChapterForm`) and its two dialogs around one project and
// one registry. The organiser's buttons then open these exact dialog instances.
class SectionFormTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        const QString program = path("app/TarnwickPro");
        // `ProgramPath` must name a file that exists, so a one-line script is written there.
        test::writeFile(program, "#!/bin/sh\n");
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.ProgramPath = program;
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        // `main` comes first because the organiser is built from `OrganiserLinksFor(*main)`. The
        // two dialogs take the organiser as their parent, and only then are they handed back to
        // it.
        main = std::make_unique<TMainForm>(context);
        form = std::make_unique<TChapterForm>(OrganiserLinksFor(*main), project, registry, context.IniPath);
        sections = std::make_unique<TSectionForm>(project, form.get());
        which = std::make_unique<TWhichSecForm>(form.get());
        form->SectionForm = sections.get();
        form->WhichSecForm = which.get();
    }

    void TearDown() override
    {
        // Destroys the objects in the reverse order of `SetUp`, so each dialog goes before the
        // organiser that refers to it.
        which.reset();
        sections.reset();
        form.reset();
        main.reset();
        // Any scripted dialog of the error kind fails the test, and its text is printed.
        for (const auto& call : dialogs.calls())
            EXPECT_NE(call.kind, TScriptedDialogs::Kind::Error) << call.text.toStdString();
        test::DialogsTest::TearDown();
    }

    // A saved project whose sections hold the given chapters, loaded into the window.
    QString load(const QStringList& sectionList, const QList<QStringList>& chapters, int current = 0)
    {
        // Each section's list is stored by a separate project `p`, one section at a time. The
        // first is saved as a new file and later ones are added with `SaveToProject`. For example,
        // `load({"A","B"},{{"a1"},{"b1"}})` stores A with a1, then B with b1.
        TBookProject p(kProjectPassword);
        file = path("book.twk");
        for (const QString& s : sectionList)
            p.Sections.append(TSectionEntry{s});
        for (int i = 0; i < chapters.size(); ++i) {
            // With no sections the index is -1, so the single group is stored as the chapters of a
            // project without sections.
            p.CurrentSection = sectionList.isEmpty() ? -1 : i;
            p.Chapters.clear();
            for (const QString& c : chapters[i])
                p.Chapters.append(chapter(c));
            if (i == 0)
                p.SaveProjectAs(file);
            else
                p.SaveToProject();
        }
        // Selecting the wanted section and saving again means the file records which section is
        // current when the fixture's project loads it.
        p.SelectSection(sectionList.isEmpty() ? -1 : current);
        p.SaveProject(file);
        EXPECT_TRUE(project.LoadProject(file));
        return file;
    }

    QStringList storedNames(const QString& entry)
    {
        // Reads a section's stored list straight from the archive file, bypassing the fixture's
        // project. A missing entry gives "(none)". An emptied list instead comes back as a single
        // empty name, as the chapter-drop cases expect.
        TBookProject p(kProjectPassword);
        p.Archive.SetZipName(file);
        QByteArray text;
        if (p.Archive.UnZipToBuffer(entry, text) != 1) return {QStringLiteral("(none)")};
        p.LoadChapts(text, FieldSeparator);
        return names(p.Chapters);
    }

    // The section editor opened from the organiser, driven by `steps`, closed with OK or Cancel.
    void editSections(std::function<void(TSectionForm&)> steps, bool ok = true)
    {
        // The steps are queued before the click, because the click does not return until the modal
        // dialog closes. `ok` chooses whether OK or Cancel closes it.
        whenShown(sections.get(), [this, steps, ok] {
            steps(*sections);
            if (ok)
                sections->OKBtn->click();
            else
                sections->CancelBtn->click();
        });
        form->SectionBtn->click();
    }

    static void type(TSectionForm& f, const QString& text)
    {
        // Return commits the open edit row.
        f.SectionEdit->setText(text);
        QTest::keyClick(f.SectionEdit, Qt::Key_Return);
    }

    static void rename(TSectionForm& f, int row, const QString& text)
    {
        // Selects the row, opens the edit row with Edit, and commits the new name.
        f.SectionList->setCurrentRow(row);
        f.EditBtn->click();
        type(f, text);
    }

    QTreeWidgetItem* node(const QString& section, const QString& chapterName = QString())
    {
        // With an empty `section`, the project has no sections and chapters hang directly under
        // the book. In that case the book itself is returned when no chapter matches. With a
        // section and no chapter name, the section node is returned, which the drop tests use as
        // "the section's end". An unknown name gives nullptr.
        QTreeWidgetItem* book = form->TreeView1->topLevelItem(0);
        if (section.isEmpty()) {
            for (int i = 0; i < book->childCount(); ++i)
                if (book->child(i)->text(0) == chapterName) return book->child(i);
            return book;
        }
        for (int i = 0; i < book->childCount(); ++i) {
            QTreeWidgetItem* s = book->child(i);
            if (s->text(0) != section) continue;
            if (chapterName.isEmpty()) return s;
            for (int j = 0; j < s->childCount(); ++j)
                if (s->child(j)->text(0) == chapterName) return s->child(j);
        }
        return nullptr;
    }

    QStringList tree() const
    {
        // One line per child of the book: a section name followed by its chapters, joined by
        // spaces, e.g. "X a1". A project without sections gives one chapter name per line.
        QStringList lines;
        QTreeWidgetItem* book = form->TreeView1->topLevelItem(0);
        for (int i = 0; i < book->childCount(); ++i) {
            QStringList line{book->child(i)->text(0)};
            for (int j = 0; j < book->child(i)->childCount(); ++j)
                line << book->child(i)->child(j)->text(0);
            lines << line.join(QStringLiteral(" "));
        }
        return lines;
    }

    TRegistry registry{path("registry")};
    TBookProject project{kProjectPassword};
    TMainFormContext context;
    QString file;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TChapterForm> form;
    std::unique_ptr<TSectionForm> sections;
    std::unique_ptr<TWhichSecForm> which;
};

TEST_F(SectionFormTest, RenamesAndDeletionsArePendingUntilTheSaveAndCancelPutsThemBack)
{
    load({QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("a1")}, {QStringLiteral("b1")}});
    // A rename only changes the list and records "A>X". The stored entry keeps its old name until
    // the project is saved.
    editSections([](TSectionForm& f) { rename(f, 0, QStringLiteral("X")); });
    EXPECT_THAT(sectionNames(project), ElementsAre("X", "B"));
    EXPECT_THAT(pairs(project), ElementsAre("A>X"));
    EXPECT_TRUE(project.Modified);
    // The renamed section still shows its chapters.
    EXPECT_THAT(tree(), ElementsAre("X a1", "B b1"));
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("X"));

    // Renaming again replaces the pending pair rather than chaining it. It stays keyed by the
    // stored name A, giving "A>Y".
    editSections([](TSectionForm& f) { rename(f, 0, QStringLiteral("Y")); });
    EXPECT_THAT(pairs(project), ElementsAre("A>Y"));
    // Cancel leaves the list and the pending renames as they were.
    dialogs.answer(mbYes);
    editSections(
        [](TSectionForm& f) {
            rename(f, 0, QStringLiteral("Z"));
            f.SectionList->setCurrentRow(1);
            f.DeleteBtn->click();
        },
        false);
    EXPECT_THAT(sectionNames(project), ElementsAre("Y", "B"));
    EXPECT_THAT(pairs(project), ElementsAre("A>Y"));

    // A renamed section deleted, and one never renamed.
    dialogs.clear();
    // Two answers for two delete confirmations. Row 0 is deleted twice because the first deletion
    // moves B up to row 0.
    dialogs.answer(mbYes).answer(mbYes);
    editSections([](TSectionForm& f) {
        f.SectionList->setCurrentRow(0);
        f.DeleteBtn->click();
        f.SectionList->setCurrentRow(0);
        f.DeleteBtn->click();
        f.NewSectionBtn->click();
        type(f, QStringLiteral("C"));
    });
    EXPECT_EQ(dialogs.calls()[0].text, QStringLiteral("Are you sure you want to delete this section:\nY"));
    EXPECT_EQ(dialogs.calls()[0].buttons, mbYes | mbNo);
    // The renamed section is recorded under its stored name A, not under Y.
    EXPECT_THAT(pairs(project), ElementsAre("A>DELETED", "B>DELETED"));
    EXPECT_THAT(sectionNames(project), ElementsAre("C"));
}

// Saving with pending renames moves each stored list to its new entry name, removes the old entry
// and clears the pending list.
TEST_F(SectionFormTest, ARenameCarriesTheStoredListThroughTheSave)
{
    load({QStringLiteral("A"), QStringLiteral("B")},
         {{QStringLiteral("a1"), QStringLiteral("a2")}, {QStringLiteral("b1")}});
    editSections([](TSectionForm& f) {
        rename(f, 0, QStringLiteral("Walks"));
        rename(f, 1, QStringLiteral("Rides"));
    });
    form->SaveMi->trigger();
    EXPECT_TRUE(project.PendingRenames.isEmpty());
    EXPECT_THAT(storedNames(QStringLiteral("Walks")), ElementsAre("a1", "a2"));
    EXPECT_THAT(storedNames(QStringLiteral("Rides")), ElementsAre("b1"));
    EXPECT_THAT(storedNames(QStringLiteral("A")), ElementsAre("(none)"));
}

// Each refused name shows a message (answered OK) and leaves the edit row open so it can be
// corrected. The duplicate check ignores letter case: "walks" clashes with "Walks".
TEST_F(SectionFormTest, NamesThatCannotNameASectionAreRefusedWhereTheyAreTyped)
{
    load({QStringLiteral("Walks")}, {{QStringLiteral("w1")}});
    struct Case
    {
        QString name;
        const char* says;
    };
    const QList<Case> cases = {
        {QStringLiteral("walks"), "already the name of a section"},
        {QStringLiteral("DELETED"), "deleted section"},
        {QStringLiteral("Baggage"), "baggage"},
        {QStringLiteral("Help For This Book"), "help chapter"},
        {QStringLiteral("[@@]Notes"), "[@@]"},
        {QStringLiteral("Caf\u0101"), "U+0101"},
        {QStringLiteral("A\u00a4B"), "U+00A4"},
    };
    // Queues one OK for each refused name's message.
    for (qsizetype i = 0; i < cases.size(); ++i)
        dialogs.answer(mbOK);
    editSections([&](TSectionForm& f) {
        for (const Case& c : cases) {
            f.NewSectionBtn->click();
            type(f, c.name);
            EXPECT_TRUE(f.EditRowOpen()) << c.name.toStdString();
            EXPECT_THAT(dialogs.messages().back().toStdString(), HasSubstr(c.says));
            QTest::keyClick(f.SectionEdit, Qt::Key_Escape);
            EXPECT_FALSE(f.EditRowOpen());
            EXPECT_TRUE(f.isVisible()) << "Esc closes the row, not the dialog";
        }
        // A section keeps its own name, in another letter case too.
        rename(f, 0, QStringLiteral("WALKS"));
        EXPECT_FALSE(f.EditRowOpen());
    });
    EXPECT_THAT(sectionNames(project), ElementsAre("WALKS"));
}

TEST_F(SectionFormTest, TheButtonsFollowTheSelectionAndWaitForAnOpenEditRow)
{
    // No project is loaded, so the list starts empty.
    editSections([](TSectionForm& f) {
        // No sections: only New.
        for (QToolButton* b : {f.UpBtn, f.DownBtn, f.EditBtn, f.DeleteBtn})
            EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(f.NewSectionBtn->isEnabled());
        for (const char* name : {"One", "Two", "Three"}) {
            f.NewSectionBtn->click();
            type(f, QString::fromLatin1(name));
        }
        struct Case
        {
            int row;
            bool up, down;
        };
        // Up is disabled on the first row and Down on the last. Edit and Delete only need a
        // selection.
        for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
            f.SectionList->setCurrentRow(c.row);
            EXPECT_EQ(f.UpBtn->isEnabled(), c.up) << c.row;
            EXPECT_EQ(f.DownBtn->isEnabled(), c.down) << c.row;
            EXPECT_TRUE(f.EditBtn->isEnabled());
            EXPECT_TRUE(f.DeleteBtn->isEnabled());
        }
        // Row 2 is still selected, so Three moves above Two. The selection follows it to row 1,
        // which is why the Edit below renames Three to Middle.
        f.UpBtn->click();
        EXPECT_THAT(f.Names(), ElementsAre("One", "Three", "Two"));
        // While a name is being edited, the list and its buttons wait.
        f.EditBtn->click();
        for (QWidget* w : std::initializer_list<QWidget*>{f.SectionList, f.UpBtn, f.DownBtn, f.EditBtn,
                                                          f.DeleteBtn, f.NewSectionBtn})
            EXPECT_FALSE(w->isEnabled());
        EXPECT_THAT(f.EditBtn->toolTip().toStdString(), HasSubstr("finish the name first"));
        type(f, QStringLiteral("Middle"));
        EXPECT_TRUE(f.SectionList->isEnabled());
        EXPECT_THAT(f.Names(), ElementsAre("One", "Middle", "Two"));
    });
    EXPECT_THAT(sectionNames(project), ElementsAre("One", "Middle", "Two"));
    // After OK the organiser is on the first section, One.
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("One"));
    EXPECT_TRUE(form->SectionBox->isEnabled());
}

// A project without sections, given new sections: the which-section dialog decides which new
// section takes the existing chapters.
TEST_F(SectionFormTest, TheFirstSectionsTakeOverTheChaptersOfAProjectThatHadNone)
{
    // A saved project: its stored group becomes the list of the section picked.
    load({}, {{QStringLiteral("c1"), QStringLiteral("c2")}});
    // Queued before the section editor opens, so it answers the which-section dialog whenever that
    // dialog appears. Index 1 picks Two, so Two takes c1 and c2 and becomes current.
    whenShown(which.get(), [this] {
        EXPECT_EQ(which->WhichFile->currentIndex(), 0);
        which->WhichFile->setCurrentIndex(1);
        which->OKBtn->click();
    });
    editSections([](TSectionForm& f) {
        f.NewSectionBtn->click();
        type(f, QStringLiteral("One"));
        f.NewSectionBtn->click();
        type(f, QStringLiteral("Two"));
    });
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("Two"));
    EXPECT_THAT(tree(), ElementsAre("One", "Two c1 c2"));
    form->SaveMi->trigger();
    EXPECT_THAT(storedNames(QStringLiteral("Two")), ElementsAre("c1", "c2"));

    // An untitled project: the chapters in memory go to the section picked.
    project.NewProject();
    project.Chapters = {chapter(QStringLiteral("u1"))};
    form->SetTree();
    // The default choice is accepted. The untitled project's chapters in memory go to the only
    // section and mark it modified.
    whenShown(which.get(), [this] { which->OKBtn->click(); });
    editSections([](TSectionForm& f) {
        f.NewSectionBtn->click();
        type(f, QStringLiteral("Only"));
    });
    EXPECT_THAT(names(project.Chapters), ElementsAre("u1"));
    EXPECT_TRUE(project.SectionModified);
    EXPECT_THAT(tree(), ElementsAre("Only u1"));
}

// A dragged section takes the target's place. C on A gives C A B; A on C gives B C A. Dropping B
// on itself changes nothing and leaves `Modified` false. The current section (index 1, B) stays
// current in every case.
TEST_F(SectionFormTest, DroppedSectionsTakeTheTargetsPlaceInTheTreeAndTheList)
{
    struct Case
    {
        const char* dragged;
        const char* target;
        QStringList order;
    };
    for (const Case& c : {Case{"C", "A", {"C", "A", "B"}}, Case{"A", "C", {"B", "C", "A"}},
                          Case{"B", "B", {"A", "B", "C"}}}) {
        load({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
             {{QStringLiteral("a1")}, {QStringLiteral("b1")}, {QStringLiteral("c1")}}, 1);
        form->TreeView1DragDrop(node(QString::fromLatin1(c.dragged)), node(QString::fromLatin1(c.target)));
        EXPECT_EQ(sectionNames(project), c.order) << c.dragged << " on " << c.target;
        QStringList treeOrder;
        for (const QString& line : tree())
            treeOrder << line.section(u' ', 0, 0);
        EXPECT_EQ(treeOrder, c.order);
        EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("B"))
            << "the current section stays current";
        EXPECT_EQ(project.Modified, QString::fromLatin1(c.dragged) != QString::fromLatin1(c.target));
        project.Modified = false;
    }
}

TEST_F(SectionFormTest, DroppedChaptersReorderOrMoveAndBothListsAreStored)
{
    struct Case
    {
        // Each drop is given as a section name and a chapter name. An empty chapter name means the
        // section's node, so the drop goes to the end of that section.
        QString dragged[2];
        QString target[2];
        QStringList a, b, c; // the stored (or, for the current section, shown) lists afterwards
    };
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    // A chapter dropped on a chapter takes its place. For a1 on a3, a1 is removed (a2 a3) and put
    // before a3, giving a2 a1 a3. For a3 on a1, the result is a3 a1 a2.
    const QList<Case> cases = {
        // Within the current section, downward and upward.
        {{A, "a1"}, {A, "a3"}, {"a2", "a1", "a3"}, {"b1", "b2"}, {"c1"}},
        {{A, "a3"}, {A, "a1"}, {"a3", "a1", "a2"}, {"b1", "b2"}, {"c1"}},
        // Within another section: stored, and the current section stays.
        {{B, "b2"}, {B, "b1"}, {"a1", "a2", "a3"}, {"b2", "b1"}, {"c1"}},
        // To another section's end, to its own section's end.
        {{A, "a1"}, {B, ""}, {"a2", "a3"}, {"b1", "b2", "a1"}, {"c1"}},
        {{A, "a1"}, {A, ""}, {"a2", "a3", "a1"}, {"b1", "b2"}, {"c1"}},
        // The only chapter of a section: its emptied list is stored too.
        {{C, "c1"}, {A, ""}, {"a1", "a2", "a3", "c1"}, {"b1", "b2"}, {""}},
    };
    for (const Case& c : cases) {
        load({A, B, C}, {{"a1", "a2", "a3"}, {"b1", "b2"}, {"c1"}});
        form->TreeView1DragDrop(node(c.dragged[0], c.dragged[1]), node(c.target[0], c.target[1]));
        const std::string what = (c.dragged[1] + " on " + c.target[0] + c.target[1]).toStdString();
        EXPECT_EQ(form->SectionBox->currentText(), A) << what;
        EXPECT_EQ(names(project.Chapters), c.a) << what;
        EXPECT_EQ(storedNames(B), c.b) << what;
        EXPECT_EQ(storedNames(C), c.c) << what;
        // A full rebuild agrees: nothing shows in two sections.
        project.SaveToProject();
        form->SetTree();
        EXPECT_EQ(tree().join(u'|'), (QStringList{A + " " + c.a.join(u' '), B + " " + c.b.join(u' '),
                                                  (C + " " + c.c.join(u' ')).trimmed()})
                                         .join(u'|'))
            << what;
        // Clears the flag so the next case starts without an unsaved section.
        project.SectionModified = false;
    }
}

TEST_F(SectionFormTest, RefusedDropsSayWhyAndChangeNothing)
{
    load({QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("a1")}, {QStringLiteral("b1")}});
    const QStringList before = tree();
    // Only the first two drops say something: a section on a chapter is an error, and a chapter on
    // another section's chapter is information. The drops onto the book, onto the chapter itself
    // and onto nothing are ignored without a dialog.
    dialogs.answer(mbOK).answer(mbOK);
    form->TreeView1DragDrop(node(QStringLiteral("A")), node(QStringLiteral("B"), QStringLiteral("b1")));
    form->TreeView1DragDrop(node(QStringLiteral("A"), QStringLiteral("a1")),
                            node(QStringLiteral("B"), QStringLiteral("b1")));
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dialogs.calls()[0].text,
              QStringLiteral("You cannot place a section within another section (yet!)"));
    EXPECT_EQ(dialogs.calls()[1].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(dialogs.calls()[1].text,
              QStringLiteral("To move a chapter to another section, you must drop it on\r\n"
                             "the intended section before adjusting its placement"));
    QTreeWidgetItem* book = form->TreeView1->topLevelItem(0);
    for (QTreeWidgetItem* target :
         {book, node(QStringLiteral("A"), QStringLiteral("a1")), static_cast<QTreeWidgetItem*>(nullptr)})
        form->TreeView1DragDrop(node(QStringLiteral("A"), QStringLiteral("a1")), target);
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(project.Modified);
    EXPECT_FALSE(project.SectionModified);
    // Neither the book nor a baggage entry can be dragged.
    EXPECT_FALSE(book->flags() & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(node(QStringLiteral("A"))->flags() & Qt::ItemIsDragEnabled);
}

TEST_F(SectionFormTest, APressOrDropThatSwitchesSectionsAsksAboutUnsavedChangesFirst)
{
    load({QStringLiteral("A"), QStringLiteral("B")},
         {{QStringLiteral("a1")}, {QStringLiteral("b1"), QStringLiteral("b2")}});
    // Shown so the tree has item positions for the mouse presses below.
    form->show();
    project.Chapters.first().ChapterName = QStringLiteral("a1 changed");
    project.SectionModified = true;
    // Cancel abandons the drop: nothing moves, the change stays.
    dialogs.answer(mbCancel);
    form->TreeView1DragDrop(node(QStringLiteral("B"), QStringLiteral("b2")),
                            node(QStringLiteral("B"), QStringLiteral("b1")));
    EXPECT_EQ(dialogs.messages(), QStringList({kSectionChanged}));
    EXPECT_THAT(storedNames(QStringLiteral("B")), ElementsAre("b1", "b2"));
    EXPECT_EQ(project.Chapters.first().ChapterName, QStringLiteral("a1 changed"));
    // OK stores the list and carries the drop out.
    dialogs.answer(mbOK);
    form->TreeView1DragDrop(node(QStringLiteral("B"), QStringLiteral("b2")),
                            node(QStringLiteral("B"), QStringLiteral("b1")));
    EXPECT_THAT(storedNames(QStringLiteral("A")), ElementsAre("a1 changed"));
    EXPECT_THAT(storedNames(QStringLiteral("B")), ElementsAre("b2", "b1"));

    // A press on another section's node switches to it, after the same question.
    project.Chapters.first().ChapterName = QStringLiteral("again");
    project.SectionModified = true;
    // The press on B's node asks the same question. OK stores "again" under A and loads B's list,
    // already b2 b1.
    dialogs.answer(mbOK);
    QTreeWidgetItem* b = node(QStringLiteral("B"));
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualItemRect(b).center());
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("B"));
    EXPECT_THAT(names(project.Chapters), ElementsAre("b2", "b1"));
    EXPECT_THAT(storedNames(QStringLiteral("A")), ElementsAre("again"));
    // A press on the current section's node, the book or a chapter changes nothing.
    for (QTreeWidgetItem* item : {node(QStringLiteral("B")), form->TreeView1->topLevelItem(0),
                                  node(QStringLiteral("A"), QStringLiteral("again"))})
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                          form->TreeView1->visualItemRect(item).center());
    EXPECT_EQ(form->SectionBox->currentText(), QStringLiteral("B"));
}

TEST_F(SectionFormTest, ChaptersOfAProjectWithoutSectionsReorderInTheGrid)
{
    // Without sections, chapters reorder directly under the book. x3 on x1 gives x3 x1 x2, and
    // only `SectionModified` is expected.
    load({}, {{QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")}});
    form->TreeView1DragDrop(node(QString(), QStringLiteral("x3")), node(QString(), QStringLiteral("x1")));
    EXPECT_THAT(names(project.Chapters), ElementsAre("x3", "x1", "x2"));
    EXPECT_TRUE(project.SectionModified);
    EXPECT_THAT(tree(), ElementsAre("x3", "x1", "x2"));
}

} // namespace
