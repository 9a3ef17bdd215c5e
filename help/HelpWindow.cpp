/*
 * Builds the help window and the application-wide help service on top of a THelpManual.
 * THelpWindow shows pages in a QTextBrowser subclass that rewrites each loaded page so every id
 * becomes a scroll target and the stylesheet is inlined. The window keeps its contents tree and
 * search tab in step with the page shown, and turns manual targets into qrc or file URLs and back.
 * THelpSystem creates one THelpWindow when first needed, installs itself as help handler and
 * application event filter, and turns F1 and What's This clicks into topics. It reparents the
 * window under an open modal dialog so both stay usable, and places it beside the active window
 * when it is first shown.
 */
#include "help/HelpWindow.h"

#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "platform/WidgetHints.h"
#include "richtext/DocumentPrint.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <algorithm>

namespace {

// Contents tree items and search result items both store their page#anchor target under this role.
constexpr int TargetRole = Qt::UserRole;

// The pages mark their places with id attributes; the text browser scrolls to named
// anchors, so every id also gets an anchor of that name.
class THelpBrowser : public QTextBrowser
{
public:
    // Without manual.css, m_style stays empty and the stylesheet links are simply removed from the
    // pages.
    THelpBrowser(const QString& root, QWidget* parent) : QTextBrowser(parent)
    {
        // The pages' style sheet goes into each page: the browser does not read linked ones.
        QFile css(root + QStringLiteral("/manual.css"));
        if (css.open(QIODevice::ReadOnly))
            m_style =
                QStringLiteral("<style>") + QString::fromUtf8(css.readAll()) + QStringLiteral("</style>");
    }

    // Only HTML resources are rewritten. <h2 id="install"> becomes <h2 id="install"><a
    // name="install"></a>. For a table row, the anchor goes after the tag of the row's first cell,
    // so that it lands inside a cell. tr is left out of the second pattern so rows are not
    // anchored twice, and html and body are left out as well.
    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::HtmlResource) return resource;
        // A resource may arrive as raw bytes or as text; either way it becomes a QString here.
        QString html = resource.typeId() == QMetaType::QByteArray ? QString::fromUtf8(resource.toByteArray())
                                                                  : resource.toString();
        static const QRegularExpression row(
            QStringLiteral("(<tr\\b[^>]*\\bid=\"([^\"]+)\"[^>]*>\\s*<t[dh]\\b[^>]*>)"));
        static const QRegularExpression other(
            QStringLiteral("(<(?!tr\\b|html\\b|body\\b)[a-z0-9]+\\b[^>]*\\bid=\"([^\"]+)\"[^>]*>)"));
        html.replace(row, QStringLiteral("\\1<a name=\"\\2\"></a>"));
        html.replace(other, QStringLiteral("\\1<a name=\"\\2\"></a>"));
        static const QRegularExpression link(QStringLiteral("<link rel=\"stylesheet\"[^>]*>"));
        html.replace(link, m_style);
        return html;
    }

private:
    QString m_style;
};

// "Help - Installing" for a page with a title, plain "Help" otherwise.
QString windowTitleFor(const QString& pageTitle)
{
    // The program's name follows every window title.
    return pageTitle.isEmpty() ? QStringLiteral("Help") : QStringLiteral("Help - %1").arg(pageTitle);
}

} // namespace

// The actions connect to Browser, so it must exist before buildActions. The tree is filled before
// connectPages, so filling it opens nothing. The first Open comes after the connections, so
// sourceChanged already selects the matching entry. Clearing the history last keeps Back disabled
// on the first page.
THelpWindow::THelpWindow(const QString& root, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_manual(root)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(windowTitleFor(QString()));
    resize(940, 680);

    // Closing help never ends the program, even when the program's other windows are
    // hidden at that moment (the chapter editor while the project window is open).
    setAttribute(Qt::WA_QuitOnClose, false);

    Browser = new THelpBrowser(m_manual.Root(), this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // Links in schemes other than the manual's open outside the window; links within the manual
    // are followed in place.
    Browser->setOpenExternalLinks(true);
    Browser->setOpenLinks(true);

    ContentsTree = new QTreeWidget(this);
    ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
    ContentsTree->setHeaderHidden(true);
    fillContents(nullptr, m_manual.Contents());
    // Depth 0 expands the top-level entries, so their children show at once.
    ContentsTree->expandToDepth(0);
    QWidget* searchPage = buildSearchPage();

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->addTab(ContentsTree, QStringLiteral("&Contents"));
    Tabs->addTab(searchPage, QStringLiteral("Sea&rch"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(Tabs);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 660});
    setCentralWidget(splitter);

    buildActions();
    buildMenusAndToolBar();
    connectPages();

    // The root is escaped because it is placed inside HTML.
    if (!m_manual.IsValid())
        Browser->setHtml(
            QStringLiteral("<p>The manual cannot be found in %1.</p>").arg(root.toHtmlEscaped()));
    else
        Open(m_manual.ContentsPage());
    Browser->clearHistory();
}

// The search tab: the words to look for, the button and the pages found.
QWidget* THelpWindow::buildSearchPage()
{
    // Both Enter and the button search. Both activation and a single click open a hit, mapped to
    // its row index.
    auto* searchPage = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    auto* searchCaption = new QLabel(QStringLiteral("&Words or a message to look for:"), searchPage);
    SearchEdit = new QLineEdit(searchPage);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setPlaceholderText(QStringLiteral("e.g. does not exist"));
    searchCaption->setBuddy(SearchEdit);
    auto* searchBtn = new QPushButton(QStringLiteral("&Search"), searchPage);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchLbl = new QLabel(searchPage);
    SearchLbl->setObjectName(QStringLiteral("SearchLbl"));
    SearchLbl->setWordWrap(true);
    SearchResults = new QListWidget(searchPage);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    SearchResults->setWordWrap(true);
    SearchResults->setAlternatingRowColors(true);
    searchLayout->addWidget(searchCaption);
    auto* row = new QHBoxLayout;
    row->addWidget(SearchEdit, 1);
    row->addWidget(searchBtn);
    searchLayout->addLayout(row);
    searchLayout->addWidget(SearchLbl);
    searchLayout->addWidget(SearchResults, 1);

    Commands::connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { Search(SearchEdit->text()); });
    Commands::connect(searchBtn, &QPushButton::clicked, this, [this] { Search(SearchEdit->text()); });
    Commands::connect(SearchResults, &QListWidget::itemActivated, this,
                      [this](QListWidgetItem* item) { openSearchHit(SearchResults->row(item)); });
    Commands::connect(SearchResults, &QListWidget::itemClicked, this,
                      [this](QListWidgetItem* item) { openSearchHit(SearchResults->row(item)); });
    return searchPage;
}

// The commands of the menus and the tool bar.
void THelpWindow::buildActions()
{
    // Each action gets a standard style icon and the same text as tooltip and status tip; an empty
    // key sequence leaves it without a shortcut.
    auto action = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                         const QKeySequence& key, const QString& tip) {
        auto* a = new QAction(style()->standardIcon(icon), text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        a->setToolTip(tip);
        a->setStatusTip(tip);
        return a;
    };
    BackAct = action("BackAct", QStringLiteral("&Back"), QStyle::SP_ArrowBack, QKeySequence::Back,
                     QStringLiteral("Go back to the page shown before"));
    ForwardAct = action("ForwardAct", QStringLiteral("&Forward"), QStyle::SP_ArrowForward,
                        QKeySequence::Forward, QStringLiteral("Go forward again"));
    ContentsAct =
        action("ContentsAct", QStringLiteral("&Contents"), QStyle::SP_DirHomeIcon,
               QKeySequence(Qt::ALT | Qt::Key_Home), QStringLiteral("Show the contents of the manual"));
    PrintAct = action("PrintAct", QStringLiteral("&Print..."), QStyle::SP_DialogSaveButton,
                      QKeySequence::Print, QStringLiteral("Print this page, or save it as a PDF file"));
    ZoomInAct = action("ZoomInAct", QStringLiteral("&Larger Text"), QStyle::SP_ArrowUp, QKeySequence::ZoomIn,
                       QStringLiteral("Show the text larger"));
    ZoomOutAct = action("ZoomOutAct", QStringLiteral("&Smaller Text"), QStyle::SP_ArrowDown,
                        QKeySequence::ZoomOut, QStringLiteral("Show the text smaller"));
    HelpOnHelpAct = action("HelpOnHelpAct", QStringLiteral("Help &on Help"), QStyle::SP_MessageBoxQuestion,
                           QKeySequence(Qt::Key_F1), QStringLiteral("How to use this help window"));
    CloseAct = action("CloseAct", QStringLiteral("&Close"), QStyle::SP_DialogCloseButton,
                      QKeySequence(Qt::Key_Escape), QStringLiteral("Close the help window"));
    // Both start disabled and then follow the browser's backwardAvailable and forwardAvailable
    // signals.
    BackAct->setEnabled(false);
    ForwardAct->setEnabled(false);

    connect(BackAct, &QAction::triggered, Browser, &QTextBrowser::backward);
    connect(ForwardAct, &QAction::triggered, Browser, &QTextBrowser::forward);
    // Goes through ShowTopic rather than Open, so the usual fallback and status message apply.
    Commands::connect(ContentsAct, &QAction::triggered, this, [this] { ShowTopic(HelpTopicContents); });
    Commands::connect(PrintAct, &QAction::triggered, this, [this] { PrintPage(); });
    Commands::connect(ZoomInAct, &QAction::triggered, Browser, [this] { Browser->zoomIn(1); });
    Commands::connect(ZoomOutAct, &QAction::triggered, Browser, [this] { Browser->zoomOut(1); });
    Commands::connect(HelpOnHelpAct, &QAction::triggered, this, [this] { ShowTopic(HelpTopicHelpOnHelp); });
    connect(CloseAct, &QAction::triggered, this, &QWidget::close);
}

void THelpWindow::buildMenusAndToolBar()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(PrintAct);
    fileMenu->addSeparator();
    fileMenu->addAction(CloseAct);
    QMenu* goMenu = menuBar()->addMenu(QStringLiteral("&Go"));
    goMenu->addAction(BackAct);
    goMenu->addAction(ForwardAct);
    goMenu->addAction(ContentsAct);
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(ZoomInAct);
    viewMenu->addAction(ZoomOutAct);
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->addAction(HelpOnHelpAct);

    QToolBar* bar = addToolBar(QStringLiteral("Help"));
    bar->setObjectName(QStringLiteral("HelpBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction* a : {BackAct, ForwardAct, ContentsAct, PrintAct})
        bar->addAction(a);
    bar->addSeparator();
    bar->addAction(HelpOnHelpAct);
    // Creating the status bar now gives tips and link targets a place from the start.
    statusBar();
}

// The page shown, the link under the mouse, the contents and the tabs.
void THelpWindow::connectPages()
{
    connect(Browser, &QTextBrowser::backwardAvailable, BackAct, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardAct, &QAction::setEnabled);
    Commands::connect(Browser, &QTextBrowser::sourceChanged, this,
                      [this](const QUrl& url) { sourceChanged(url); });
    Commands::connect(
        Browser, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
        [this](const QUrl& url) { statusBar()->showMessage(url.isEmpty() ? QString() : targetOf(url)); });
    Commands::connect(ContentsTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // sourceChanged selects entries with the tree's signals blocked, so only a user's choice
        // of entry opens a page.
        if (item && !ContentsTree->signalsBlocked()) Open(item->data(0, TargetRole).toString());
    });
    Commands::connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 1 is the search tab, added second in the constructor.
        if (index == 1) SearchEdit->setFocus();
    });
}

// Recursive; a null parent makes top-level items.
void THelpWindow::fillContents(QTreeWidgetItem* parent, const QList<THelpManual::TContentsEntry>& entries)
{
    for (const THelpManual::TContentsEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ContentsTree);
        item->setText(0, entry.Title);
        item->setData(0, TargetRole, entry.Target);
        item->setToolTip(0, entry.Title);
        fillContents(item, entry.Children);
    }
}

// Example: with root ":/manual", "files.html#open" becomes qrc:/manual/files.html with the
// fragment "open"; a folder root gives a file URL instead.
QUrl THelpWindow::urlOf(const QString& target) const
{
    const qsizetype hash = target.indexOf(u'#');
    const QString page = hash < 0 ? target : target.left(hash);
    const QString root = m_manual.Root();
    QUrl url = root.startsWith(u':') ? QUrl(QStringLiteral("qrc") + root + u'/' + page)
                                     : QUrl::fromLocalFile(root + u'/' + page);
    if (hash >= 0) url.setFragment(target.mid(hash + 1));
    return url;
}

// The inverse of urlOf: "qrc:/manual/files.html#open" gives "files.html#open". Any other URL, such
// as a web link, is returned whole. Only the file name of the path is kept.
QString THelpWindow::targetOf(const QUrl& url) const
{
    if (url.scheme() != QLatin1String("qrc") && !url.isLocalFile()) return url.toString();
    const QString page = QFileInfo(url.path()).fileName();
    return url.hasFragment() ? page + u'#' + url.fragment() : page;
}

// An empty or unresolved target leaves the page as it is and returns false, so callers can fall
// back.
bool THelpWindow::Open(const QString& target)
{
    if (target.isEmpty() || !m_manual.Resolves(target)) return false;
    Browser->setSource(urlOf(target));
    return true;
}

// The active-window topic looks up the window class; other topics look up the context number. When
// nothing is found or it does not resolve, the contents page is shown, with a message only for
// positive topic numbers. Success clears any earlier message.
void THelpWindow::ShowTopic(int topic, const QString& windowClass)
{
    QString target;
    if (topic == HelpTopicActiveWindow)
        target = m_manual.WindowTarget(windowClass);
    else
        target = m_manual.TopicTarget(topic);
    if (target.isEmpty() || !Open(target)) {
        Open(m_manual.ContentsPage());
        if (topic > 0)
            statusBar()->showMessage(
                QStringLiteral("This manual has no topic %1; here are its contents.").arg(topic));
        return;
    }
    statusBar()->clearMessage();
}

QString THelpWindow::CurrentTarget() const
{
    return targetOf(Browser->source());
}

QString THelpWindow::CurrentPageTitle() const
{
    return m_manual.PageTitle(QFileInfo(Browser->source().path()).fileName());
}

// An entry with the exact page#anchor wins. Otherwise the first entry naming just the page is
// used: for files.html#open, the entry "files.html#open" beats "files.html". The signal blocker
// keeps this selection from opening the entry's target.
void THelpWindow::sourceChanged(const QUrl& url)
{
    const QString page = QFileInfo(url.path()).fileName();
    setWindowTitle(windowTitleFor(m_manual.PageTitle(page)));
    // The contents follow the page: the entry of this page and anchor, else of the page.
    const QString target = targetOf(url);
    QTreeWidgetItem* best = nullptr;
    for (QTreeWidgetItemIterator it(ContentsTree); *it; ++it) {
        const QString entry = (*it)->data(0, TargetRole).toString();
        if (entry == target) {
            best = *it;
            break;
        }
        if (!best && entry == page) best = *it;
    }
    const QSignalBlocker blocker(ContentsTree);
    ContentsTree->setCurrentItem(best);
    // With no matching entry, best is null and setCurrentItem(nullptr) has already cleared the
    // current item.
    if (best)
        ContentsTree->scrollToItem(best);
    else
        ContentsTree->clearSelection();
}

// Switches to the search tab. The edit is rewritten only when its text differs, which keeps the
// cursor in place while typing. The simplified query is kept in m_lastQuery for openSearchHit's
// highlighting. The first hit is opened at once. The count returned lets THelpSystem::show tell
// whether a message's text was found.
int THelpWindow::Search(const QString& query)
{
    Tabs->setCurrentIndex(1);
    if (SearchEdit->text() != query) SearchEdit->setText(query);
    SearchResults->clear();
    m_lastQuery = query.simplified();
    if (m_lastQuery.isEmpty()) {
        SearchLbl->setText(QStringLiteral("Type words or a message and press Enter."));
        return 0;
    }
    const QList<THelpManual::TSearchHit> hits = m_manual.Search(m_lastQuery);
    for (const THelpManual::TSearchHit& hit : hits) {
        // Page title and heading are both shown unless they are the same, as on a section without
        // a heading of its own.
        const QString heading =
            hit.Heading == hit.PageTitle ? hit.Heading : hit.PageTitle + QStringLiteral(": ") + hit.Heading;
        auto* item = new QListWidgetItem(heading + u'\n' + hit.Snippet, SearchResults);
        item->setData(TargetRole, hit.Target);
        item->setToolTip(hit.Snippet);
    }
    SearchLbl->setText(hits.isEmpty() ? QStringLiteral("No part of the manual holds \"%1\".").arg(m_lastQuery)
                       : hits.size() == 1 ? QStringLiteral("1 place found.")
                                          : QStringLiteral("%1 places found, best first.").arg(hits.size()));
    if (!hits.isEmpty()) {
        SearchResults->setCurrentRow(0);
        openSearchHit(0);
    }
    return int(hits.size());
}

// After opening the hit, the whole query is searched from the top of the visible part, where the
// anchor has scrolled the page. When that fails, the first word that occurs is searched instead;
// the match is selected and scrolled into view.
void THelpWindow::openSearchHit(int row)
{
    QListWidgetItem* item = SearchResults->item(row);
    if (!item) return;
    Open(item->data(TargetRole).toString());
    // Select the first place of the words from the part shown on.
    QTextDocument* document = Browser->document();
    const QTextCursor top = Browser->cursorForPosition(QPoint(0, 0));
    QTextCursor found = document->find(m_lastQuery, top);
    if (found.isNull()) {
        const QStringList words = m_lastQuery.split(u' ', Qt::SkipEmptyParts);
        for (const QString& word : words) {
            found = document->find(word, top);
            if (!found.isNull()) break;
        }
    }
    if (!found.isNull()) {
        Browser->setTextCursor(found);
        Browser->ensureCursorVisible();
    }
}

void THelpWindow::PrintPage()
{
    // With no device returned, nothing is printed.
    std::unique_ptr<QPagedPaintDevice> device = Dialogs().PickPrinter(CurrentPageTitle());
    if (!device) return;
    PrintDocument(*Browser->document(), *device);
}

// An empty root means the manual that the help file setting names, resolved through RootFor. The
// window itself is created only when first needed.
THelpSystem::THelpSystem(const QString& root)
    : m_root(root.isEmpty() ? THelpManual::RootFor(HelpFile()) : root)
{
    SetHelpHandler([this](int topic) { show(topic); });
    qApp->installEventFilter(this);
}

// Removes the filter and the handler before the window goes, so no call reaches a half-destroyed
// object.
THelpSystem::~THelpSystem()
{
    qApp->removeEventFilter(this);
    SetHelpHandler(THelpHandler());
    delete m_window.data();
}

THelpWindow* THelpSystem::Window()
{
    // Created without a parent; attachTo reparents it later.
    if (!m_window) m_window = new THelpWindow(m_root);
    return m_window;
}

// F1 inside the help window itself opens help on help. On a message box, the box's text is
// searched first, and only when that finds nothing does the page of the box's parent window open.
// The window is placed only when it is not yet visible, so a window the user has moved stays where
// it is.
void THelpSystem::show(int topic)
{
    QWidget* active = QApplication::activeWindow();
    THelpWindow* window = Window();
    const QString windowClass = active ? QString::fromLatin1(active->metaObject()->className()) : QString();
    if (topic == HelpTopicActiveWindow && active == window) topic = HelpTopicHelpOnHelp;
    // F1 on a message: its entry in the troubleshooting, or, for a message that is none
    // of the program's own (an author's text being tried out), the page of the window
    // that shows it.
    auto* box = qobject_cast<QMessageBox*>(active);
    if (topic == HelpTopicActiveWindow && box && !box->text().isEmpty() && window->Search(box->text()) > 0)
        ;
    else if (box && box->parentWidget())
        window->ShowTopic(topic,
                          QString::fromLatin1(box->parentWidget()->window()->metaObject()->className()));
    else
        window->ShowTopic(topic, windowClass);
    // Over a modal dialog the help window belongs to the dialog for as long as it is open,
    // so that both can be used: the dialog stays where it is and the help stands beside it.
    QWidget* modal = QApplication::activeModalWidget();
    // When the help window is itself the active modal widget, its parent is used as host instead.
    if (modal == window) modal = window->parentWidget();
    const bool placed = window->isVisible();
    attachTo(modal);
    if (!placed) {
        placeBeside(modal ? modal : active, *window);
        // A narrow window gives the page most of its width.
        if (auto* splitter = window->findChild<QSplitter*>()) {
            const int width = window->width();
            // Example: 600 wide gives 200 and 400; 940 wide gives 280 and 660.
            splitter->setSizes(width < 800 ? QList<int>{width / 3, width - width / 3}
                                           : QList<int>{280, width - 280});
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Changing a widget's parent hides it in Qt, so geometry and visibility are saved and restored.
// Qt::Window keeps it a top-level window, and non-modal keeps it from blocking the dialog. m_host
// is what eventFilter watches for closing.
void THelpSystem::attachTo(QWidget* host)
{
    THelpWindow* window = Window();
    if (window->parentWidget() == host) return;
    const QRect frame = window->geometry();
    const bool visible = window->isVisible();
    window->setParent(host, Qt::Window);
    window->setWindowModality(Qt::NonModal);
    window->setGeometry(frame);
    m_host = host;
    if (visible) window->show();
}

// Example: on a screen with free area 0 to 1919, with the other window's frame at 100 to 899 and
// the help window 940 wide: right = 1919 - 899 - 40 = 980 and left = 100 - 40 = 60. The window
// keeps 940 and starts at x = 899 + 20 = 919, within the clamp range 0 to 959.
void THelpSystem::placeBeside(const QWidget* other, QWidget& window)
{
    const QScreen* screen = other ? other->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // The frame the window manager adds is not known before the first show: leave room.
    constexpr int kFrame = 40;
    QSize size = window.size().boundedTo(free.size() - QSize(kFrame, kFrame));
    QRect place(QPoint(), size);
    if (other && other->isVisible()) {
        // Beside the other window where there is room enough to read, narrower if need be;
        // over its far side when the screen has no room beside it.
        constexpr int kNarrowest = 400;
        const QRect beside = other->frameGeometry();
        const int right = free.right() - beside.right() - kFrame;
        const int left = beside.left() - free.left() - kFrame;
        if (std::max(right, left) >= kNarrowest) {
            place.setWidth(std::min(size.width(), std::max(right, left)));
            if (right >= left)
                place.moveTopLeft(QPoint(beside.right() + kFrame / 2, beside.top()));
            else
                place.moveTopLeft(QPoint(beside.left() - kFrame / 2 - place.width(), beside.top()));
        } else {
            place.moveTopLeft(QPoint(free.right() - size.width() - kFrame / 2, beside.top()));
        }
        size = place.size();
    } else {
        place.moveCenter(free.center());
    }
    // Wholly on the screen, title bar included.
    place.moveLeft(std::clamp(place.left(), free.left(),
                              std::max(free.left(), free.right() - size.width() - kFrame / 2)));
    place.moveTop(std::clamp(place.top(), free.top() + kFrame / 2,
                             std::max(free.top() + kFrame / 2, free.bottom() - size.height() - kFrame / 2)));
    window.setGeometry(place);
}

bool THelpSystem::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, the filter sees every object's events; non-widgets pass
    // untouched.
    if (!watched->isWidgetType()) return false;
    // The dialog the help window belonged to closes: the window stays open on its own.
    if (watched == m_host && (event->type() == QEvent::Hide || event->type() == QEvent::Close) && m_window) {
        // Returns false so the hide or close still reaches the dialog.
        attachTo(nullptr);
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain F1 is taken; Shift+F1 and other combinations pass on to the widget.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        // A control with a topic of its own opens that; any other control the page of
        // its window.
        const int context = Hints::helpContext(widget);
        HelpContext(context > 0 ? context : HelpTopicActiveWindow);
        return true;
    }
    case QEvent::QueryWhatsThis:
        // The title bar's "?" button: a control with a topic takes the click.
        if (Hints::helpContext(widget) > 0 && widget->whatsThis().isEmpty()) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::WhatsThis:
        if (Hints::helpContext(widget) > 0 && widget->whatsThis().isEmpty()) {
            // Leaves the mode before opening the topic, so the cursor returns to normal.
            QWhatsThis::leaveWhatsThisMode();
            HelpContext(Hints::helpContext(widget));
            return true;
        }
        return false;
    default:
        return false;
    }
}
