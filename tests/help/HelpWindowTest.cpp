#include "help/HelpWindow.h"

#include "organiser/WhichSecForm.h"
#include "platform/Help.h"
#include "project/PrefsForm.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>

namespace {

class HelpWindowTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        help = std::make_unique<THelpSystem>();
    }

    void TearDown() override
    {
        help.reset();
        test::DialogsTest::TearDown();
    }

    THelpWindow* window() { return help->Window(); }

    // Presses F1 in `widget` as the user would, with its window active.
    void pressF1(QWidget* widget)
    {
        QWidget* top = widget->window();
        top->show();
        QApplication::setActiveWindow(top);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
    }

    std::unique_ptr<THelpSystem> help;
};

TEST_F(HelpWindowTest, TheBundledManualIsTheOneInTheSources)
{
    const THelpManual bundled(THelpManual::BundledRoot());
    const THelpManual sources(QStringLiteral(TW_SOURCE_DIR "/manual"));
    ASSERT_TRUE(bundled.IsValid());
    EXPECT_EQ(bundled.Pages(), sources.Pages());
    for (const QString& page : bundled.Pages())
        EXPECT_EQ(bundled.PageSource(page), sources.PageSource(page)) << page.toStdString();
    // "Manual.hlp", the program's help file, stands for the bundled manual.
    EXPECT_EQ(THelpManual::RootFor(QDir::temp().filePath(QStringLiteral("Manual.hlp"))),
              THelpManual::BundledRoot());
    EXPECT_EQ(THelpManual::RootFor(QStringLiteral(TW_SOURCE_DIR "/manual")),
              QStringLiteral(TW_SOURCE_DIR "/manual"));
}

TEST_F(HelpWindowTest, AContextNumberOpensItsTopicAtItsPlace)
{
    struct Case
    {
        int topic;
        const char* target;
        const char* title;
    };
    const Case cases[] = {
        {186, "getting-started.html", "Help - Getting started"},
        {200, "older-projects.html#converting", "Help - Projects of earlier versions"},
        {112, "baggage.html#storage-type", "Help - Baggage and command buttons"},
        {166, "preferences.html#book-size", "Help - Book preferences"},
        {HelpTopicContents, "index.html", "Help - Tarnwick Pro manual"},
        {HelpTopicHelpOnHelp, "help-window.html", "Help - Using help"},
    };
    for (const Case& c : cases) {
        HelpContext(c.topic);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(window()->CurrentTarget().toStdString(), c.target);
        EXPECT_EQ(window()->windowTitle().toStdString(), c.title);
    }
    // A place far down its page is scrolled to.
    HelpContext(201);
    EXPECT_GT(window()->Browser->verticalScrollBar()->value(), 0);
    // The contents follow the page shown.
    ASSERT_NE(window()->ContentsTree->currentItem(), nullptr);
    EXPECT_EQ(window()->ContentsTree->currentItem()->text(0), QStringLiteral("Book preferences"));

    HelpContents();
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("index.html"));
    HelpOnHelp();
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("help-window.html"));

    // A number the manual does not know shows the contents and says so.
    HelpContext(9999);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("index.html"));
    EXPECT_THAT(window()->statusBar()->currentMessage().toStdString(), ::testing::HasSubstr("no topic 9999"));
}

TEST_F(HelpWindowTest, F1OpensThePageOfTheFocusedControlOrOfItsWindowOrMessage)
{
    TPrefsForm prefs;
    pressF1(prefs.Title);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("preferences.html#book-title"));
    pressF1(prefs.BookSize);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("preferences.html#book-size"));
    // The title bar's "?" button, then a click on a control.
    QHelpEvent query(QEvent::QueryWhatsThis, QPoint(2, 2), prefs.URLCb->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(QApplication::sendEvent(prefs.URLCb, &query) && query.isAccepted());
    QHelpEvent click(QEvent::WhatsThis, QPoint(2, 2), prefs.URLCb->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(prefs.URLCb, &click);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("preferences.html#urls"));
    prefs.hide();

    TWhichSecForm which;
    pressF1(&which);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("sections.html#which-section"));
    // A message that is not the program's own (an author's text tried out) opens the page
    // of the window that shows it.
    QMessageBox authors(QMessageBox::Information, QStringLiteral("Tarnwick Pro"),
                        QStringLiteral("Written by the Walking Club."), QMessageBox::Ok, &which);
    pressF1(&authors);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("sections.html#which-section"));
    authors.hide();
    which.hide();

    // F1 on a message looks it up.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarnwick Pro"),
                    QStringLiteral("Compilation has not been completed"), QMessageBox::Ok);
    pressF1(&box);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("troubleshooting.html#not-completed"));
    box.hide();

    // F1 in the help window explains the help window.
    pressF1(window()->Browser);
    EXPECT_EQ(window()->CurrentTarget(), QStringLiteral("help-window.html"));
}

TEST_F(HelpWindowTest, ClosingHelpDoesNotEndTheProgram)
{
    // The program's windows may all be hidden while help is open (the chapter editor
    // hides behind the project window, which belongs to it): closing help must leave the
    // program running.
    HelpContents();
    ASSERT_TRUE(window()->isVisible());
    bool running = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] {
        running = true;
        QApplication::quit();
    });
    QTimer::singleShot(50, window(), [this] { window()->CloseAct->trigger(); });
    later.start(500);
    QApplication::exec();
    EXPECT_TRUE(running);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(HelpWindowTest, SearchBackForwardContentsAndPrint)
{
    THelpWindow& w = *window();
    w.Search(QStringLiteral("does not exist, possibly deleted or moved"));
    ASSERT_GT(w.SearchResults->count(), 0);
    EXPECT_EQ(w.CurrentTarget(), QStringLiteral("troubleshooting.html#project-missing"));
    EXPECT_EQ(w.Browser->textCursor().selectedText(),
              QStringLiteral("does not exist, possibly deleted or moved"));
    w.Search(QStringLiteral("xylophone quasar"));
    EXPECT_EQ(w.SearchResults->count(), 0);
    EXPECT_THAT(w.SearchLbl->text().toStdString(), ::testing::HasSubstr("No part of the manual"));

    w.Open(QStringLiteral("editor.html"));
    w.Open(QStringLiteral("reader.html"));
    ASSERT_TRUE(w.BackAct->isEnabled());
    w.BackAct->trigger();
    EXPECT_EQ(w.CurrentTarget(), QStringLiteral("editor.html"));
    ASSERT_TRUE(w.ForwardAct->isEnabled());
    w.ForwardAct->trigger();
    EXPECT_EQ(w.CurrentTarget(), QStringLiteral("reader.html"));
    EXPECT_FALSE(w.Open(QStringLiteral("nowhere.html")));
    EXPECT_FALSE(w.Open(QStringLiteral("reader.html#nowhere")));

    // A contents entry opens its page; a link in the page follows.
    QTreeWidgetItem* limits =
        w.ContentsTree->findItems(QStringLiteral("Limits"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(limits, nullptr);
    w.ContentsTree->setCurrentItem(limits);
    EXPECT_EQ(w.CurrentTarget(), QStringLiteral("limits.html"));
    w.ContentsAct->trigger();
    EXPECT_EQ(w.CurrentTarget(), QStringLiteral("index.html"));

    const QString pdf = path("page.pdf");
    dialogs.answerPrint(pdf);
    w.PrintAct->trigger();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    dialogs.answerPrint(QString()); // cancelled: nothing printed
    w.PrintAct->trigger();
}

} // namespace

// Help asked for in a modal dialog stands beside it, and both can be used: the dialog does
// not wait for help to close, and help outlives the dialog.
TEST_F(HelpWindowTest, HelpFromAModalDialogStandsBesideItAndOutlivesIt)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Paragraph"));
    auto* edit = new QLineEdit(&dialog);
    dialog.resize(200, 150);
    dialog.move(0, 0);
    bool sawHelp = false;
    bool helpFree = false;
    bool onScreen = false;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1);
        THelpWindow* help = window();
        sawHelp = help->isVisible();
        // A window of the dialog's is not blocked by it; a modal one would block the dialog.
        helpFree = help->parentWidget() == &dialog && help->windowModality() == Qt::NonModal &&
                   QApplication::activeModalWidget() == &dialog;
        const QRect screen = help->screen()->availableGeometry();
        onScreen = screen.contains(help->geometry()) && !help->geometry().intersects(dialog.geometry());
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(sawHelp);
    EXPECT_TRUE(helpFree);
    EXPECT_TRUE(onScreen);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->parentWidget(), nullptr);
}
