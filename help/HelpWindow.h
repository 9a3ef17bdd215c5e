#pragma once

#include "help/HelpManual.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

// The help window: the manual's contents tree and search on the left, the page on the
// right, with back and forward, print and help on the window itself.
class THelpWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit THelpWindow(const QString& root = THelpManual::BundledRoot(), QWidget* parent = nullptr);

    const THelpManual& Manual() const { return m_manual; }

    // Opens a topic: a context number, HelpTopicContents, HelpTopicHelpOnHelp, or
    // HelpTopicActiveWindow with the class of the window that asked. A number without a
    // topic shows the contents and says so in the status line.
    void ShowTopic(int topic, const QString& windowClass = QString());
    // Opens page#anchor of the manual; false when it names nothing in it.
    bool Open(const QString& target);
    // Runs the search as if typed into the search box; returns the number of places found
    // (the best is shown).
    int Search(const QString& query);

    // The page shown, with its anchor when it was opened at one ("page.html#anchor").
    QString CurrentTarget() const;
    QString CurrentPageTitle() const;

    QTextBrowser* Browser = nullptr;
    QTabWidget* Tabs = nullptr;
    QTreeWidget* ContentsTree = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QListWidget* SearchResults = nullptr;
    QLabel* SearchLbl = nullptr;
    QAction* BackAct = nullptr;
    QAction* ForwardAct = nullptr;
    QAction* ContentsAct = nullptr;
    QAction* PrintAct = nullptr;
    QAction* ZoomInAct = nullptr;
    QAction* ZoomOutAct = nullptr;
    QAction* HelpOnHelpAct = nullptr;
    QAction* CloseAct = nullptr;

    void PrintPage();

private:
    QWidget* buildSearchPage();
    void buildActions();
    void buildMenusAndToolBar();
    void connectPages();
    void fillContents(QTreeWidgetItem* parent, const QList<THelpManual::TContentsEntry>& entries);
    void sourceChanged(const QUrl& url);
    void openSearchHit(int row);
    QUrl urlOf(const QString& target) const;
    QString targetOf(const QUrl& url) const;

    THelpManual m_manual;
    QString m_lastQuery;
};

// Installs the help window as the program's help: every help request opens its topic in
// the one help window, and F1 in any window that does not answer it itself opens the
// page of that window (of its focused control when that has a topic). Removes both
// when destroyed.
class THelpSystem : public QObject
{
    Q_OBJECT

public:
    // `root` empty: the manual the program's help file stands for.
    explicit THelpSystem(const QString& root = QString());
    ~THelpSystem() override;

    // The help window, created at the first request.
    THelpWindow* Window();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(int topic);
    // Makes the help window a window of `host` (nothing: of its own), where it stays.
    void attachTo(QWidget* host);
    // Puts a window that is not shown yet beside `other`, wholly on the screen.
    static void placeBeside(const QWidget* other, QWidget& window);

    QString m_root;
    QPointer<THelpWindow> m_window;
    QPointer<QWidget> m_host; // the modal dialog the help window belongs to for now
};
