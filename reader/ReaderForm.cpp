/*
 * Builds and runs the reader's main window for one book. TChapterView is the page: a text browser
 * for reading that can refuse copying and turns Ctrl+wheel into zoom steps. TReaderForm puts the
 * contents tree and the list of files and programs on the left, the chapter with its buttons and a
 * find bar on the right, and a results dock below. Every chapter shown goes through ShowChapter
 * and loadChapter, which load the page, link web addresses and apply the zoom. The place in the
 * book, zoom included, is read through TReaderSettings when the window opens and written back when
 * it closes, and m_updating marks changes the window makes itself, so that the tree's signal does
 * not load a chapter again.
 */
#include "reader/ReaderForm.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/SafeWrite.h"
#include "platform/Win1252.h"
#include "project/ProjectPrefs.h"
#include "reader/BaggageRunner.h"
#include "reader/Book.h"
#include "reader/BookDump.h"
#include "reader/ChapterDocument.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderSettings.h"
#include "richtext/DocumentPrint.h"
#include "richtext/ListMarkDisplay.h"
#include "richtext/NotePopup.h"
#include "richtext/RichTextBuffer.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPagedPaintDevice>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Data roles of the tree and list items: the chapter index a contents item leads to, and the
// baggage index a list item stands for.
constexpr int kChapterRole = Qt::UserRole;
constexpr int kBaggageRole = Qt::UserRole + 1;

// The tooltip of a baggage entry is its description lines, then its action in brackets with a
// capital first letter, e.g. "runs the file with: -x" becomes "(Runs the file with: -x)".
QString descriptionTip(const TBook& book, int index)
{
    const TBookBaggage& item = book.Baggage().at(index);
    QStringList lines = item.Parsed.Description;
    const QString action = BaggageActionText(book, index);
    if (!action.isEmpty()) lines << QStringLiteral("(%1)").arg(action.left(1).toUpper() + action.mid(1));
    return lines.join(u'\n');
}

// A file name made of a chapter title: the characters a file name cannot hold go.
QString fileNameOf(const QString& title)
{
    // E.g. "Part 1/2: Start?" becomes "Part 1_2_ Start_"; a title that is blank once trimmed gives
    // "Chapter".
    QString name = title;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            c = u'_';
    return name.trimmed().isEmpty() ? QStringLiteral("Chapter") : name.trimmed();
}

} // namespace

// --- the chapter page ------------------------------------------------------------------------

TChapterView::TChapterView(QWidget* parent) : QTextBrowser(parent)
{
    // The browser follows no link itself; anchorClicked reaches the window, which chooses between
    // notes, anchors in the page and web addresses.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A page to read, not to type in: no blinking caret.
    setCursorWidth(0);
    setAccessibleName(QStringLiteral("Chapter text"));
    // Copying starts off; the window turns it on when the book allows it.
    SetAllowCopy(false);
    m_listMarks = new TListMarkDisplay(*this);
}

void TChapterView::setExtraSelections(const QList<QTextEdit::ExtraSelection>& selections)
{
    // Every set of extra selections, the search highlight included, passes through
    // m_listMarks->WithCovers before the browser gets it.
    QTextBrowser::setExtraSelections(m_listMarks->WithCovers(selections));
}

void TChapterView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    // The list marks are painted after the text, on top of it.
    m_listMarks->Paint(*event);
}

void TChapterView::UpdateMargins()
{
    const QFontMetricsF metrics(document()->defaultFont());
    // The text column is about 80 average characters wide: a 1000-pixel viewport and 7-pixel
    // characters give a 560-pixel column and 220 on each side, and a narrow window never gets less
    // than 12.
    const qreal line = metrics.averageCharWidth() * 80;
    const qreal side = std::max<qreal>(12, (viewport()->width() - line) / 2);
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    // Setting the frame format lays the document out again, so it is skipped while both margins
    // are already within a pixel of the target.
    if (std::abs(format.leftMargin() - side) < 1 && std::abs(format.rightMargin() - side) < 1) return;
    format.setLeftMargin(side);
    format.setRightMargin(side);
    document()->rootFrame()->setFrameFormat(format);
}

void TChapterView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One zoom step per wheel event, whatever the size of the turn; the event is taken so that
        // the page does not scroll.
        const int delta = event->angleDelta().y();
        if (delta != 0) emit ZoomRequested(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void TChapterView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    UpdateMargins();
}

void TChapterView::SetAllowCopy(bool allow)
{
    m_allowCopy = allow;
    // Links stay usable by mouse and keyboard either way; only selection and the context menu
    // depend on copying being allowed.
    Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    if (allow) flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    setTextInteractionFlags(flags);
    setContextMenuPolicy(allow ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void TChapterView::keyPressEvent(QKeyEvent* event)
{
    // The text control selects and copies on these keys whatever its flags say.
    if (!m_allowCopy && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll) ||
                         event->matches(QKeySequence::Cut))) {
        // Taken and dropped, so the text control never sees these keys.
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

QMimeData* TChapterView::createMimeDataFromSelection() const
{
    // With copying refused, a copy or a drag gets empty data instead of the selection.
    if (!m_allowCopy) return new QMimeData;
    return QTextBrowser::createMimeDataFromSelection();
}

// --- the about box ---------------------------------------------------------------------------

TAboutBookForm::TAboutBookForm(const QString& title, const QString& authorText, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBookForm"));
    setWindowTitle(QStringLiteral("About %1").arg(title));
    auto* layout = new QVBoxLayout(this);
    auto* titleLbl = new QLabel(title, this);
    titleLbl->setObjectName(QStringLiteral("TitleLbl"));
    QFont font = titleLbl->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    titleLbl->setFont(font);
    titleLbl->setWordWrap(true);
    layout->addWidget(titleLbl);
    auto* authorLbl =
        new QLabel(QString(authorText).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
    authorLbl->setObjectName(QStringLiteral("AuthorLbl"));
    authorLbl->setTextFormat(Qt::PlainText);
    authorLbl->setWordWrap(true);
    layout->addWidget(authorLbl);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

// --- the window ------------------------------------------------------------------------------

TReaderForm::TReaderForm(TBook& book, TBaggageRunner& runner, QWidget* parent)
    : QMainWindow(parent), m_book(book), m_runner(runner)
{
    setObjectName(QStringLiteral("ReaderForm"));
    setWindowTitle(book.Settings().Title);
    // The book's own icon, when it carries one.
    QPixmap icon;
    // Only an ICO image is tried; when it does not load, the window keeps the application's icon.
    if (!book.IconBytes().isEmpty() && icon.loadFromData(book.IconBytes(), "ICO")) setWindowIcon(QIcon(icon));
    resize(980, 680);

    // The panes come first because the actions, the contents and the baggage list built below all
    // reach into widgets these calls create.
    QWidget* left = buildContentsPane();
    QWidget* right = buildChapterPane();
    buildResultsDock();
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("ReaderSplitter"));
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 700});
    setCentralWidget(splitter);

    PositionLbl = new QLabel(this);
    PositionLbl->setObjectName(QStringLiteral("PositionLbl"));
    statusBar()->addPermanentWidget(PositionLbl);

    // Copy rights and the page colour are set before the first chapter is loaded.
    ChapterView->SetAllowCopy(book.Settings().AllowCopy);
    setPageColour();
    // The key must be known before the stored place is read, and the zoom is clamped before
    // buildActions, which enables the zoom actions from m_zoom.
    m_bookKey = TReaderSettings::BookKey(book);
    const TReaderSettings::TPlace place = TReaderSettings::Place(m_bookKey);
    m_zoom = std::clamp(place.Zoom, MinZoom, MaxZoom);
    // The order matters: buildMenus places the actions and reads HelpMi's visibility,
    // buildBaggageList updates its buttons itself because no signal is connected yet, and openAt
    // comes last so that ShowChapter finds the tree filled and the actions made.
    buildActions();
    buildMenus();
    buildContents();
    buildBaggageList();
    connectControls();
    openAt(place);
    // Tab goes from the contents to the page and on to the list of files and programs.
    setTabOrder(ContentsTree, ChapterView);
    setTabOrder(ChapterView, BaggageList);
}

// Left: the contents, and the book's files and programs beneath them.
QWidget* TReaderForm::buildContentsPane()
{
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* contentsLbl = new QLabel(QStringLiteral("Contents"), left);
    QFont bold = contentsLbl->font();
    bold.setBold(true);
    contentsLbl->setFont(bold);
    leftLayout->addWidget(contentsLbl);
    ContentsTree = new QTreeWidget(left);
    ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
    ContentsTree->setHeaderHidden(true);
    ContentsTree->setRootIsDecorated(true);
    ContentsTree->setAccessibleName(QStringLiteral("Contents"));
    contentsLbl->setBuddy(ContentsTree);
    // The contents take three parts of the height, the files and programs two.
    leftLayout->addWidget(ContentsTree, 3);

    BaggageBox = new QGroupBox(QStringLiteral("Files and Programs"), left);
    BaggageBox->setObjectName(QStringLiteral("BaggageBox"));
    auto* baggageLayout = new QVBoxLayout(BaggageBox);
    BaggageList = new QListWidget(BaggageBox);
    BaggageList->setObjectName(QStringLiteral("BaggageList"));
    BaggageList->setAccessibleName(QStringLiteral("Files and programs"));
    baggageLayout->addWidget(BaggageList);
    auto* baggageButtons = new QHBoxLayout;
    RunBaggageBtn = new QPushButton(QStringLiteral("&Open"), BaggageBox);
    RunBaggageBtn->setObjectName(QStringLiteral("RunBaggageBtn"));
    RunBaggageBtn->setToolTip(QStringLiteral("Open or run the selected file"));
    SaveBaggageBtn = new QPushButton(QStringLiteral("Save to &Disk..."), BaggageBox);
    SaveBaggageBtn->setObjectName(QStringLiteral("SaveBaggageBtn"));
    SaveBaggageBtn->setToolTip(QStringLiteral("Save the selected file to disk"));
    ShowChapterBtn = new QPushButton(QStringLiteral("Show &Chapter"), BaggageBox);
    ShowChapterBtn->setObjectName(QStringLiteral("ShowChapterBtn"));
    ShowChapterBtn->setToolTip(QStringLiteral("Show the chapter that refers to the selected file"));
    baggageButtons->addWidget(RunBaggageBtn);
    baggageButtons->addWidget(SaveBaggageBtn);
    baggageButtons->addWidget(ShowChapterBtn);
    baggageLayout->addLayout(baggageButtons);
    leftLayout->addWidget(BaggageBox, 2);
    return left;
}

// Right: the chapter, its buttons and the find bar.
QWidget* TReaderForm::buildChapterPane()
{
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ChapterTitleLbl = new QLabel(right);
    ChapterTitleLbl->setObjectName(QStringLiteral("ChapterTitleLbl"));
    // Rich text, so that ShowChapter can set the section in grey above a bold title.
    ChapterTitleLbl->setTextFormat(Qt::RichText);
    ChapterTitleLbl->setContentsMargins(4, 2, 4, 2);
    rightLayout->addWidget(ChapterTitleLbl);
    ChapterView = new TChapterView(right);
    ChapterView->setObjectName(QStringLiteral("ChapterView"));
    rightLayout->addWidget(ChapterView, 1);
    ChapterButtons = new QWidget(right);
    ChapterButtons->setObjectName(QStringLiteral("ChapterButtons"));
    ChapterButtonsLayout = new QHBoxLayout(ChapterButtons);
    ChapterButtonsLayout->setContentsMargins(4, 2, 4, 2);
    rightLayout->addWidget(ChapterButtons);
    buildFindBar(right);
    rightLayout->addWidget(FindBar);
    // The find bar stays hidden until Find is chosen.
    FindBar->hide();
    return right;
}

// The find bar beneath the chapter: the words, Next, Previous and the case.
void TReaderForm::buildFindBar(QWidget* right)
{
    FindBar = new QWidget(right);
    FindBar->setObjectName(QStringLiteral("FindBar"));
    auto* findLayout = new QHBoxLayout(FindBar);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(new QLabel(QStringLiteral("Find:"), FindBar));
    FindEdit = new QLineEdit(FindBar);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setAccessibleName(QStringLiteral("Find in the book"));
    FindEdit->setPlaceholderText(QStringLiteral("Find in the whole book"));
    findLayout->addWidget(FindEdit, 1);
    auto* findNextBtn = new QPushButton(QStringLiteral("&Next"), FindBar);
    findNextBtn->setObjectName(QStringLiteral("FindNextBtn"));
    auto* findPrevBtn = new QPushButton(QStringLiteral("&Previous"), FindBar);
    findPrevBtn->setObjectName(QStringLiteral("FindPreviousBtn"));
    MatchCaseCB = new QCheckBox(QStringLiteral("&Match case"), FindBar);
    MatchCaseCB->setObjectName(QStringLiteral("MatchCaseCB"));
    FindResultLbl = new QLabel(FindBar);
    FindResultLbl->setObjectName(QStringLiteral("FindResultLbl"));
    findLayout->addWidget(findNextBtn);
    findLayout->addWidget(findPrevBtn);
    findLayout->addWidget(MatchCaseCB);
    findLayout->addWidget(FindResultLbl);
    ConnectReaderCommand(FindEdit, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    // Editing the words clears the count and the highlight, but the matches are kept until
    // FindText sees that the words differ from m_searchedText.
    ConnectReaderCommand(FindEdit, &QLineEdit::textChanged, this, [this] {
        FindResultLbl->clear();
        ChapterView->setExtraSelections({});
    });
    // Clearing m_searchedText makes the next search run again with the new case setting.
    ConnectReaderCommand(MatchCaseCB, &QCheckBox::toggled, this, [this] { m_searchedText.clear(); });
    ConnectReaderCommand(findNextBtn, &QPushButton::clicked, this, [this] { findNext(false); });
    ConnectReaderCommand(findPrevBtn, &QPushButton::clicked, this, [this] { findNext(true); });
    auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), FindBar);
    // Escape closes the find bar only while the focus is in it, so it does not act on the page or
    // the other controls.
    closeFind->setContext(Qt::WidgetWithChildrenShortcut);
    ConnectReaderCommand(closeFind, &QShortcut::activated, this, [this] {
        FindBar->hide();
        ResultsDock->hide();
        ChapterView->setExtraSelections({});
        ChapterView->setFocus();
    });
}

// The matches of a search in the whole book, one line each.
void TReaderForm::buildResultsDock()
{
    ResultsDock = new QDockWidget(QStringLiteral("Search Results"), this);
    ResultsDock->setObjectName(QStringLiteral("ResultsDock"));
    ResultsDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    ResultsList = new QTreeWidget(ResultsDock);
    ResultsList->setObjectName(QStringLiteral("ResultsList"));
    ResultsList->setAccessibleName(QStringLiteral("Search results"));
    ResultsList->setHeaderLabels({QStringLiteral("Chapter"), QStringLiteral("Text")});
    ResultsList->setRootIsDecorated(false);
    ResultsList->setUniformRowHeights(true);
    ResultsList->header()->setStretchLastSection(true);
    ResultsList->setColumnWidth(0, 220);
    ResultsDock->setWidget(ResultsList);
    addDockWidget(Qt::BottomDockWidgetArea, ResultsDock);
    ResultsDock->hide();
    // Rows are added in the order of m_matches, so a row's index is its match's index.
    ConnectReaderCommand(ResultsList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        GoToMatch(ResultsList->indexOfTopLevelItem(item));
        ChapterView->setFocus();
    });
}

// The page, the contents and the list of files and programs.
void TReaderForm::connectControls()
{
    // Ctrl+wheel on the page moves the zoom by one step.
    ConnectReaderCommand(ChapterView, &TChapterView::ZoomRequested, this,
                         [this](int steps) { SetZoom(m_zoom + steps); });
    ConnectReaderCommand(ContentsTree, &QTreeWidget::currentItemChanged, this,
                         [this](QTreeWidgetItem* item) { contentsTreeCurrentChanged(item); });
    ConnectReaderCommand(ChapterView, &QTextBrowser::anchorClicked, this,
                         [this](const QUrl& url) { anchorClicked(url); });
    ConnectReaderCommand(BaggageList, &QListWidget::currentRowChanged, this,
                         [this] { baggageListChanged(); });
    // Hidden entries have no row, so an item carries the book's baggage index and the row number
    // is not used.
    ConnectReaderCommand(BaggageList, &QListWidget::itemActivated, this,
                         [this](QListWidgetItem* item) { RunBaggage(item->data(kBaggageRole).toInt()); });
    ConnectReaderCommand(RunBaggageBtn, &QPushButton::clicked, this,
                         [this] { RunBaggage(selectedBaggage()); });
    ConnectReaderCommand(SaveBaggageBtn, &QPushButton::clicked, this,
                         [this] { SaveBaggage(selectedBaggage()); });
    ConnectReaderCommand(ShowChapterBtn, &QPushButton::clicked, this,
                         [this] { ShowBaggageChapter(selectedBaggage()); });
}

// Shows the chapter where the book was left, or the first.
void TReaderForm::openAt(const TReaderSettings::TPlace& place)
{
    // A book without chapters shows a note in place of a page and turns chapter navigation off;
    // the position label stays empty.
    if (m_book.Chapters().isEmpty()) {
        ChapterTitleLbl->setText(QStringLiteral("<b>%1</b>").arg(m_book.Settings().Title.toHtmlEscaped()));
        ChapterView->setPlainText(QStringLiteral("This book has no chapters."));
        ChapterButtons->hide();
        PreviousMi->setEnabled(false);
        NextMi->setEnabled(false);
    } else {
        // The book opens where it was left.
        const bool known = place.Chapter >= 0 && place.Chapter < m_book.Chapters().size();
        ShowChapter(known ? place.Chapter : 0);
        // The scroll waits in m_pendingScroll until showEvent, because before the window is shown
        // the page has no layout and so no scroll range.
        if (known && place.Scroll > 0) m_pendingScroll = place.Scroll;
    }
}

TReaderForm::~TReaderForm()
{
    // The place is saved here as well as on close, so a window destroyed without a close event
    // keeps it too.
    SavePlace();
}

void TReaderForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_pendingScroll < 0) return;
    // The page has its size, and so its scroll range, once it is laid out.
    QTimer::singleShot(0, this, [this] {
        // Each show queues a call; the first to run clears m_pendingScroll, so any later one does
        // nothing.
        if (m_pendingScroll < 0) return;
        // Asking for the size forces the layout, so the scroll bar's range is known before its
        // value is set.
        ChapterView->document()->documentLayout()->documentSize();
        ChapterView->verticalScrollBar()->setValue(m_pendingScroll);
        m_pendingScroll = -1;
    });
}

void TReaderForm::closeEvent(QCloseEvent* event)
{
    SavePlace();
    QMainWindow::closeEvent(event);
}

void TReaderForm::SavePlace()
{
    // Without a key no place is stored.
    if (m_bookKey.isEmpty()) return;
    TReaderSettings::TPlace place;
    place.Chapter = m_current;
    // A scroll not yet applied is saved as it was read, rather than the page's 0.
    place.Scroll = m_pendingScroll >= 0 ? m_pendingScroll : ChapterView->verticalScrollBar()->value();
    place.Zoom = m_zoom;
    TReaderSettings::SetPlace(m_bookKey, place);
}

double TReaderForm::ZoomFactor(int step)
{
    // E.g. step 2 gives 1.15 squared, 1.3225, shown as 132%; step -1 gives about 0.87. The step is
    // clamped first.
    return std::pow(1.15, std::clamp(step, MinZoom, MaxZoom));
}

void TReaderForm::SetZoom(int step)
{
    step = std::clamp(step, MinZoom, MaxZoom);
    if (step == m_zoom) return;
    QScrollBar* bar = ChapterView->verticalScrollBar();
    // The scroll is kept as a share of its range: 300 of 1200 is 0.25, and if the reloaded page
    // has a maximum of 1500 the bar goes to 375.
    const double at = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
    m_zoom = step;
    if (m_current >= 0) {
        // The chapter is loaded again from its bytes and scaled afresh, not rescaled by the ratio
        // of the steps; the layout is then forced so that the new maximum is known.
        loadChapter();
        ChapterView->document()->documentLayout()->documentSize();
        bar->setValue(int(std::lround(at * bar->maximum())));
    }
    ZoomInMi->setEnabled(m_zoom < MaxZoom);
    ZoomOutMi->setEnabled(m_zoom > MinZoom);
    ZoomResetMi->setEnabled(m_zoom != 0);
    // Only the part of the label before the bullet separator is kept and the new zoom appended; at
    // step 0 no percentage is shown.
    PositionLbl->setText(PositionLbl->text().section(QStringLiteral("  \u2022  "), 0, 0) +
                         (m_zoom == 0
                              ? QString()
                              : QStringLiteral("  \u2022  %1%").arg(std::lround(ZoomFactor(m_zoom) * 100))));
}

void TReaderForm::FixedWidthMiClick()
{
    TReaderSettings::SetFixedWidthPlainText(FixedWidthMi->isChecked());
    // Only a plain-text chapter changes with this setting, so only then is the page reloaded.
    if (m_current >= 0 && !TBook::IsRtf(m_book.ChapterData(m_current))) loadChapter();
}

void TReaderForm::buildActions()
{
    const TBookSettingsRecord& s = m_book.Settings();
    // Each action is made here: hidden and disabled when the book does not allow it, so its
    // shortcut does nothing either; a null handler means the caller connects it itself.
    auto action = [this](const QString& name, const QString& text, const QKeySequence& key, bool allowed,
                         void (TReaderForm::*handler)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setVisible(allowed);
        a->setEnabled(allowed);
        if (handler)
            ConnectReaderCommand(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QStyle* st = style();
    PreviousMi = action(QStringLiteral("PreviousMi"), QStringLiteral("&Previous Chapter"),
                        QKeySequence(Qt::ALT | Qt::Key_Left), true, &TReaderForm::PreviousMiClick);
    PreviousMi->setIcon(st->standardIcon(QStyle::SP_ArrowBack));
    NextMi = action(QStringLiteral("NextMi"), QStringLiteral("&Next Chapter"),
                    QKeySequence(Qt::ALT | Qt::Key_Right), true, &TReaderForm::NextMiClick);
    NextMi->setIcon(st->standardIcon(QStyle::SP_ArrowForward));
    SaveChapterMi = action(QStringLiteral("SaveChapterMi"), QStringLiteral("&Save Chapter As..."),
                           QKeySequence::Save, s.AllowSave, &TReaderForm::SaveChapterMiClick);
    SaveChapterMi->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    PrintMi = action(QStringLiteral("PrintMi"), QStringLiteral("&Print Chapter..."), QKeySequence::Print,
                     s.AllowPrint, &TReaderForm::PrintMiClick);
    CloseMi = action(QStringLiteral("CloseMi"), QStringLiteral("&Close"), QKeySequence::Quit, true, nullptr);
    // Close goes through QWidget::close, so closeEvent saves the place.
    connect(CloseMi, &QAction::triggered, this, &QWidget::close);
    CopyMi = action(QStringLiteral("CopyMi"), QStringLiteral("&Copy"), QKeySequence::Copy, s.AllowCopy,
                    &TReaderForm::CopyMiClick);
    SelectAllMi = action(QStringLiteral("SelectAllMi"), QStringLiteral("Select &All"),
                         QKeySequence::SelectAll, s.AllowCopy, nullptr);
    connect(SelectAllMi, &QAction::triggered, ChapterView, &QTextEdit::selectAll);
    FindMi = action(QStringLiteral("FindMi"), QStringLiteral("&Find..."), QKeySequence::Find, s.AllowFind,
                    &TReaderForm::FindMiClick);
    FindMi->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    FindNextMi = action(QStringLiteral("FindNextMi"), QStringLiteral("Find &Next"), QKeySequence::FindNext,
                        s.AllowFind, nullptr);
    ConnectReaderCommand(FindNextMi, &QAction::triggered, this, [this] { findNext(false); });
    FindPreviousMi = action(QStringLiteral("FindPreviousMi"), QStringLiteral("Find Pre&vious"),
                            QKeySequence::FindPrevious, s.AllowFind, nullptr);
    ConnectReaderCommand(FindPreviousMi, &QAction::triggered, this, [this] { findNext(true); });
    ZoomInMi =
        action(QStringLiteral("ZoomInMi"), QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, true, nullptr);
    ZoomInMi->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ConnectReaderCommand(ZoomInMi, &QAction::triggered, this, [this] { SetZoom(m_zoom + 1); });
    ZoomOutMi = action(QStringLiteral("ZoomOutMi"), QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, true,
                       nullptr);
    ConnectReaderCommand(ZoomOutMi, &QAction::triggered, this, [this] { SetZoom(m_zoom - 1); });
    ZoomResetMi = action(QStringLiteral("ZoomResetMi"), QStringLiteral("&Actual Size"),
                         QKeySequence(Qt::CTRL | Qt::Key_0), true, nullptr);
    ConnectReaderCommand(ZoomResetMi, &QAction::triggered, this, [this] { SetZoom(0); });
    // The zoom actions start in the state m_zoom calls for; SetZoom keeps them so afterwards.
    ZoomInMi->setEnabled(m_zoom < MaxZoom);
    ZoomOutMi->setEnabled(m_zoom > MinZoom);
    ZoomResetMi->setEnabled(m_zoom != 0);
    FixedWidthMi = action(QStringLiteral("FixedWidthMi"), QStringLiteral("&Fixed-Width Font for Plain Text"),
                          QKeySequence(), true, &TReaderForm::FixedWidthMiClick);
    FixedWidthMi->setCheckable(true);
    FixedWidthMi->setChecked(TReaderSettings::FixedWidthPlainText());
    // helpIndex ends as the last help chapter, and HelpMi is shown only when the book has one.
    int helpIndex = -1;
    for (int i = 0; i < m_book.Chapters().size(); ++i)
        if (m_book.Chapters()[i].IsHelp) helpIndex = i;
    HelpMi = action(QStringLiteral("HelpMi"), QStringLiteral("&How to Use This Book"),
                    QKeySequence::HelpContents, helpIndex >= 0, &TReaderForm::HelpMiClick);
    AboutMi = action(QStringLiteral("AboutMi"), QStringLiteral("&About This Book..."), QKeySequence(),
                     s.HasAbout, &TReaderForm::AboutMiClick);
}

// The menus and the tool bar hold what the book allows.
void TReaderForm::buildMenus()
{
    const TBookSettingsRecord& s = m_book.Settings();
    // HelpMi's visibility, set in buildActions, tells whether the book has a help chapter.
    const bool hasHelp = HelpMi->isVisible();
    QMenu* bookMenu = menuBar()->addMenu(QStringLiteral("&Book"));
    bookMenu->setObjectName(QStringLiteral("BookMenu"));
    if (s.AllowSave) bookMenu->addAction(SaveChapterMi);
    if (s.AllowPrint) bookMenu->addAction(PrintMi);
    if (s.AllowSave || s.AllowPrint) bookMenu->addSeparator();
    bookMenu->addAction(CloseMi);
    // The Edit menu exists only when the book allows copying or finding, with a separator between
    // the two groups only when both are there.
    if (s.AllowCopy || s.AllowFind) {
        QMenu* editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
        editMenu->setObjectName(QStringLiteral("EditMenu"));
        if (s.AllowCopy) {
            editMenu->addAction(CopyMi);
            editMenu->addAction(SelectAllMi);
        }
        if (s.AllowCopy && s.AllowFind) editMenu->addSeparator();
        if (s.AllowFind) {
            editMenu->addAction(FindMi);
            editMenu->addAction(FindNextMi);
            editMenu->addAction(FindPreviousMi);
        }
    }
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    viewMenu->addAction(ZoomInMi);
    viewMenu->addAction(ZoomOutMi);
    viewMenu->addAction(ZoomResetMi);
    viewMenu->addSeparator();
    viewMenu->addAction(FixedWidthMi);
    QMenu* goMenu = menuBar()->addMenu(QStringLiteral("&Go"));
    goMenu->setObjectName(QStringLiteral("GoMenu"));
    goMenu->addAction(PreviousMi);
    goMenu->addAction(NextMi);
    // The Help menu likewise exists only when there is a help chapter or an about box.
    if (hasHelp || s.HasAbout) {
        QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
        helpMenu->setObjectName(QStringLiteral("HelpMenu"));
        if (hasHelp) helpMenu->addAction(HelpMi);
        if (s.HasAbout) helpMenu->addAction(AboutMi);
    }

    QToolBar* bar = addToolBar(QStringLiteral("Reading"));
    bar->setObjectName(QStringLiteral("ReaderToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(PreviousMi);
    bar->addAction(NextMi);
    if (s.AllowFind || s.AllowPrint || s.AllowSave) bar->addSeparator();
    if (s.AllowFind) bar->addAction(FindMi);
    if (s.AllowPrint) bar->addAction(PrintMi);
    if (s.AllowSave) bar->addAction(SaveChapterMi);
    // The window's own actions keep their shortcuts even when they are in no menu.
    addActions({PreviousMi, NextMi, ZoomInMi, ZoomOutMi, ZoomResetMi});
}

void TReaderForm::buildContents()
{
    // m_updating keeps the tree's current-item signal from loading chapters while items are added.
    m_updating = true;
    // A book without sections is a plain list of chapters.
    ContentsTree->setRootIsDecorated(std::any_of(m_book.Contents().begin(), m_book.Contents().end(),
                                                 [](const TContentsNode& node) { return node.IsSection(); }));
    for (const TContentsNode& node : m_book.Contents()) {
        auto* top = new QTreeWidgetItem(ContentsTree, {node.Text});
        if (node.IsSection()) {
            QFont font = top->font(0);
            font.setBold(true);
            top->setFont(0, font);
            // A section leads to its first chapter, or to -1 when it has none, which
            // contentsTreeCurrentChanged ignores.
            top->setData(0, kChapterRole, node.Children.isEmpty() ? -1 : node.Children.first());
            for (int c : node.Children) {
                auto* child = new QTreeWidgetItem(top, {m_book.Chapters().at(c).Title});
                child->setData(0, kChapterRole, c);
            }
            top->setExpanded(true);
        } else {
            top->setData(0, kChapterRole, node.Chapter);
            // A help chapter that stands on its own gets a question-mark icon.
            if (m_book.Chapters().at(node.Chapter).IsHelp)
                top->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxQuestion));
        }
    }
    m_updating = false;
}

void TReaderForm::buildBaggageList()
{
    const QList<TBookBaggage>& baggage = m_book.Baggage();
    for (int i = 0; i < baggage.size(); ++i) {
        // Hidden entries get no row, and each shown row keeps its index in the book's list.
        if (baggage[i].Hidden()) continue;
        auto* item = new QListWidgetItem(baggage[i].Caption(), BaggageList);
        item->setData(kBaggageRole, i);
        item->setToolTip(descriptionTip(m_book, i));
        item->setIcon(style()->standardIcon(
            baggage[i].StorageType() == stCommandString ? QStyle::SP_CommandLink : QStyle::SP_FileIcon));
    }
    // With no entry shown, the whole group is hidden.
    BaggageBox->setVisible(BaggageList->count() > 0);
    if (BaggageList->count() > 0) BaggageList->setCurrentRow(0);
    // Called directly: the list's signals are connected only later, in connectControls, so the
    // buttons would otherwise keep their first state.
    baggageListChanged();
}

void TReaderForm::setPageColour()
{
    const qint32 value = m_book.Settings().PaperColour;
    QPalette palette = ChapterView->palette();
    // The page colour is the book's paper colour, read against the application palette.
    const QColor page = PageColour(value, QApplication::palette());
    palette.setColor(QPalette::Base, page);
    // A system colour comes with its desktop text colour; a colour of the author's own gets
    // text that can be read on it.
    if (!IsSystemColour(value))
        palette.setColor(QPalette::Text, page.lightness() < 128 ? Qt::white : Qt::black);
    ChapterView->setPalette(palette);
}

void TReaderForm::ShowChapter(int index)
{
    // Indices out of range are ignored, which is how Previous on the first chapter and Next on the
    // last do nothing.
    if (index < 0 || index >= m_book.Chapters().size()) return;
    m_current = index;
    const TBookChapter& chapter = m_book.Chapters()[index];
    QString heading = QStringLiteral("<span style=\"font-size:large; font-weight:bold\">%1</span>")
                          .arg(chapter.Title.toHtmlEscaped());
    // With a section, its name goes in grey on a line above the title; both are HTML-escaped
    // because the label shows rich text.
    if (!chapter.Section.isEmpty())
        heading =
            QStringLiteral("<span style=\"color:gray\">%1</span><br>").arg(chapter.Section.toHtmlEscaped()) +
            heading;
    ChapterTitleLbl->setText(heading);

    // The new page starts at the top, without a search highlight, and a later search in it starts
    // from its beginning.
    loadChapter();
    ChapterView->moveCursor(QTextCursor::Start);
    ChapterView->verticalScrollBar()->setValue(0);
    ChapterView->setExtraSelections({});
    m_findFrom = 0;
    m_matchIndex = -1;
    FindResultLbl->clear();

    m_updating = true;
    // Only a leaf item with this chapter is made current, because a section carries its first
    // chapter's index too; m_updating keeps that choice from loading the chapter again.
    for (QTreeWidgetItemIterator it(ContentsTree); *it; ++it) {
        if ((*it)->data(0, kChapterRole).toInt() == index && ((*it)->childCount() == 0)) {
            ContentsTree->setCurrentItem(*it);
            break;
        }
    }
    m_updating = false;

    showChapterButtons(index);
    // E.g. the third of twelve chapters at zoom step 1 reads "Chapter 3 of 12  •  115%".
    PositionLbl->setText(QStringLiteral("Chapter %1 of %2").arg(index + 1).arg(m_book.Chapters().size()) +
                         (m_zoom == 0
                              ? QString()
                              : QStringLiteral("  \u2022  %1%").arg(std::lround(ZoomFactor(m_zoom) * 100))));
    PreviousMi->setEnabled(index > 0);
    NextMi->setEnabled(index + 1 < m_book.Chapters().size());
}

void TReaderForm::loadChapter()
{
    QTextDocument& document = *ChapterView->document();
    try {
        // ChapterData may throw; a chapter that cannot be read or parsed shows a message on the
        // page in its place, and the steps after the catch still run.
        const QByteArray data = m_book.ChapterData(m_current);
        // Text without fonts of its own reads in a book face at the size rich text uses;
        // plain text in a fixed-width face when the reader asks for it.
        QFont face = !TBook::IsRtf(data) && TReaderSettings::FixedWidthPlainText()
                         ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                         : QFont(QStringLiteral("DejaVu Serif"));
        // When the chosen face is not fixed-width, the serif hint lets the font system fall back
        // to a serif face.
        if (face.fixedPitch() == false) face.setStyleHint(QFont::Serif);
        face.setPointSizeF(12);
        document.setDefaultFont(face);
        // m_notes holds the notes in the order LoadChapterPage numbered their links, so a "note:N"
        // link indexes it directly.
        m_notes = LoadChapterPage(document, data);
        // Web addresses are linked only when the book asks for it, and after the note links, which
        // MarkWebAddresses then leaves alone.
        if (m_book.Settings().RecogniseURLs) MarkWebAddresses(document);
    } catch (const TError& error) {
        m_notes.clear();
        ChapterView->setPlainText(QStringLiteral("This chapter cannot be shown.\n\n") + error.text());
    }
    // The zoom is applied last, to whatever the page holds, the error message included.
    ScaleDocument(document, ZoomFactor(m_zoom));
    ChapterView->UpdateMargins();
    // A new document: the highlighted match, if any, is drawn again by the search.
    if (m_matchIndex >= 0 && m_matchIndex < m_matches.size() &&
        m_matches[m_matchIndex].Chapter == m_current) {
        // This is how a reload for the zoom or the fixed-width setting keeps the highlight on the
        // match.
        const TBookMatch& match = m_matches[m_matchIndex];
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(&document);
        selection.cursor.setPosition(match.Position);
        selection.cursor.setPosition(match.Position + match.Length, QTextCursor::KeepAnchor);
        selection.format.setBackground(ChapterView->palette().color(QPalette::Highlight));
        selection.format.setForeground(ChapterView->palette().color(QPalette::HighlightedText));
        ChapterView->setExtraSelections({selection});
    }
}

void TReaderForm::showChapterButtons(int chapter)
{
    // The buttons of the chapter shown before are deleted together with their layout items before
    // the new ones are made.
    while (QLayoutItem* item = ChapterButtonsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // LinkedBaggage gives baggage indices; with none, the row of buttons is hidden.
    const QList<int> linked = m_book.LinkedBaggage(chapter);
    if (linked.isEmpty()) {
        ChapterButtons->hide();
        return;
    }
    ChapterButtonsLayout->addWidget(new QLabel(QStringLiteral("With this chapter:"), ChapterButtons));
    for (int i : linked) {
        auto* button = new QPushButton(m_book.Baggage().at(i).Caption(), ChapterButtons);
        button->setObjectName(QStringLiteral("LinkBtn%1").arg(i));
        button->setToolTip(descriptionTip(m_book, i));
        button->setAccessibleName(m_book.Baggage().at(i).Caption());
        button->setAccessibleDescription(descriptionTip(m_book, i));
        // Each button keeps its own baggage index and runs that entry.
        ConnectReaderCommand(button, &QPushButton::clicked, this, [this, i] { RunBaggage(i); });
        ChapterButtonsLayout->addWidget(button);
    }
    ChapterButtonsLayout->addStretch();
    ChapterButtons->show();
}

void TReaderForm::contentsTreeCurrentChanged(QTreeWidgetItem* item)
{
    // Changes the window makes itself, and the current item being cleared, are ignored.
    if (m_updating || !item) return;
    const int chapter = item->data(0, kChapterRole).toInt();
    // Empty sections carry -1, and choosing the chapter already shown does not reload it.
    if (chapter >= 0 && chapter != m_current) ShowChapter(chapter);
}

void TReaderForm::PreviousMiClick()
{
    ShowChapter(m_current - 1);
}

void TReaderForm::NextMiClick()
{
    ShowChapter(m_current + 1);
}

void TReaderForm::SaveChapterMiClick()
{
    // The setting is checked here as well, so the command does nothing in a book that forbids
    // saving, however it is reached.
    if (!m_book.Settings().AllowSave || m_current < 0) return;
    const QByteArray data = m_book.ChapterData(m_current);
    const bool rtf = TBook::IsRtf(data);
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Save Chapter As");
    // The chapter's own format comes first in the filter and gives the default extension, e.g.
    // "Part 1.rtf" for a rich-text chapter titled "Part 1".
    dialog.Filter = rtf ? QStringLiteral("Rich Text File (*.rtf)|*.rtf|Text File (*.txt)|*.txt")
                        : QStringLiteral("Text File (*.txt)|*.txt|Rich Text File (*.rtf)|*.rtf");
    dialog.DefaultExt = rtf ? QStringLiteral("rtf") : QStringLiteral("txt");
    dialog.FileName = fileNameOf(m_book.Chapters()[m_current].Title) + u'.' + dialog.DefaultExt;
    dialog.Options = ofOverwritePrompt | ofPathMustExist;
    if (!Dialogs().Execute(dialog, TFileDialogKind::Save)) return;
    // Only a rich-text chapter saved under a ".txt" name takes this path.
    if (rtf && dialog.FileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        // A rich-text chapter as text: its visible text and its notes, as the Windows reader
        // writes it (Windows-1252 when it can hold every character, else UTF-8 with its mark).
        const QString text = ChapterPlainText(data).replace(u'\n', QLatin1String("\r\n"));
        const QByteArray bytes = Win1252::canEncode(text) ? Win1252::encodeLossy(text)
                                                          : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // QSaveFile replaces the target only on commit, so a failed write leaves any old file as
        // it was; the failure is thrown and shown through the command guard.
        QSaveFile file(dialog.FileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw TFileError(QStringLiteral("The file \"%1\" cannot be written: %2.")
                                 .arg(QDir::toNativeSeparators(dialog.FileName), WriteErrorText(file)));
        return;
    }
    // The chapter as the book holds it, in the format the name asks for.
    TRichTextBuffer buffer;
    // The file is made from the stored bytes, not from the page, so the page's notes list, links
    // and zoom do not go into it.
    buffer.SetPlainText(!rtf);
    QByteArray copy = data;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);
    buffer.SaveToFile(dialog.FileName);
}

void TReaderForm::PrintMiClick()
{
    if (!m_book.Settings().AllowPrint) return;
    const std::unique_ptr<QPagedPaintDevice> device = Dialogs().PickPrinter(m_book.Settings().Title);
    // What is printed is the page's own document: hidden text gone, notes appended and sizes
    // scaled by the zoom.
    if (device) PrintDocument(*ChapterView->document(), *device);
}

void TReaderForm::CopyMiClick()
{
    if (m_book.Settings().AllowCopy) ChapterView->copy();
}

void TReaderForm::FindMiClick()
{
    if (!m_book.Settings().AllowFind) return;
    FindBar->show();
    FindEdit->setFocus();
    // The words already there are selected, so typing replaces them.
    FindEdit->selectAll();
}

void TReaderForm::findNext(bool backward)
{
    // Nothing happens in a book that does not allow finding.
    if (!m_book.Settings().AllowFind) return;
    // F3 and Shift+F3 go on with the last search, in the whole book.
    if (FindBar->isVisible() && !FindEdit->text().isEmpty())
        FindText(FindEdit->text(), backward);
    else if (!m_searchedText.isEmpty())
        FindText(m_searchedText, backward);
    else
        FindMiClick();
}

bool TReaderForm::FindText(const QString& text, bool backward)
{
    const bool matchCase = MatchCaseCB->isChecked();
    // The whole book is searched only when the words or the case change; otherwise the kept
    // matches are stepped through.
    if (text != m_searchedText || matchCase != m_searchedCase) {
        m_matches = SearchBook(m_book, text, matchCase);
        m_searchedText = text;
        m_searchedCase = matchCase;
        m_matchIndex = -1;
        ResultsList->clear();
        for (const TBookMatch& match : m_matches) {
            auto* item =
                new QTreeWidgetItem(ResultsList, {m_book.Chapters().at(match.Chapter).Title, match.Line});
            item->setToolTip(1, match.Line);
        }
        ResultsDock->setWindowTitle(
            m_matches.isEmpty() ? QStringLiteral("Search Results")
                                : QStringLiteral("Search Results: %1 in the book").arg(m_matches.size()));
        // The dock opens when there are matches and closes when there are none.
        ResultsDock->setVisible(!m_matches.isEmpty());
    }
    if (m_matches.isEmpty()) {
        FindResultLbl->setText(QStringLiteral("Not found"));
        ChapterView->setExtraSelections({});
        return false;
    }
    // From the match shown, or from where the reader is in the book.
    int next = -1;
    bool wrapped = false;
    // A match counts as showing only while its chapter is on the page; once the reader moves
    // elsewhere, the search goes on from where the page is.
    const bool showing = m_matchIndex >= 0 && m_matches[m_matchIndex].Chapter == m_current;
    if (showing) {
        next = m_matchIndex + (backward ? -1 : 1);
    } else {
        // E.g. on chapter 3 with m_findFrom 0, forward takes the first match in chapter 3 or
        // later, and backward the last match in chapters 0 to 2.
        const auto before = [&](const TBookMatch& m) {
            return m.Chapter < m_current || (m.Chapter == m_current && m.Position < m_findFrom);
        };
        if (backward) {
            for (int i = int(m_matches.size()) - 1; i >= 0 && next < 0; --i)
                if (before(m_matches[i])) next = i;
            if (next < 0) next = -1;
        } else {
            next = int(std::find_if_not(m_matches.begin(), m_matches.end(), before) - m_matches.begin());
        }
    }
    // Past either end, the search wraps round, to the last match going back or the first going
    // forward.
    if (next < 0 || next >= m_matches.size()) {
        next = backward ? int(m_matches.size()) - 1 : 0;
        wrapped = true;
    }
    GoToMatch(next);
    // Set after GoToMatch, which writes the count, so the wrap note replaces it; it shows only
    // when stepping on from a match already shown.
    if (wrapped && showing)
        FindResultLbl->setText(QStringLiteral("Searched from the %1")
                                   .arg(backward ? QStringLiteral("end") : QStringLiteral("beginning")));
    return true;
}

void TReaderForm::GoToMatch(int index)
{
    if (index < 0 || index >= m_matches.size()) return;
    m_matchIndex = index;
    const TBookMatch& match = m_matches[index];
    if (match.Chapter != m_current) {
        // ShowChapter resets m_matchIndex, so it is set again after the chapter is loaded.
        ShowChapter(match.Chapter);
        m_matchIndex = index;
    }
    QTextDocument* document = ChapterView->document();
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(match.Position);
    selection.cursor.setPosition(match.Position + match.Length, QTextCursor::KeepAnchor);
    selection.format.setBackground(ChapterView->palette().color(QPalette::Highlight));
    selection.format.setForeground(ChapterView->palette().color(QPalette::HighlightedText));
    ChapterView->setExtraSelections({selection});
    // The caret, drawn with no width, is moved to the match so that ensureCursorVisible scrolls
    // the match into view.
    QTextCursor caret(document);
    caret.setPosition(match.Position);
    ChapterView->setTextCursor(caret);
    ChapterView->ensureCursorVisible();
    // The next search from the page starts after this match.
    m_findFrom = match.Position + match.Length;
    // The results row is made current under m_updating, marking it as the window's own change.
    m_updating = true;
    ResultsList->setCurrentItem(ResultsList->topLevelItem(index));
    m_updating = false;
    FindResultLbl->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(m_matches.size()));
}

void TReaderForm::AboutMiClick()
{
    if (!m_book.Settings().HasAbout) return;
    TAboutBookForm about(m_book.Settings().Title, m_book.Settings().AuthorText, this);
    about.exec();
}

void TReaderForm::HelpMiClick()
{
    // Each help chapter is shown in turn, so the last one stays on the page.
    for (int i = 0; i < m_book.Chapters().size(); ++i)
        if (m_book.Chapters()[i].IsHelp) ShowChapter(i);
}

void TReaderForm::anchorClicked(const QUrl& url)
{
    // A note link opens a popup; a link with only a fragment scrolls to that anchor in the page;
    // any other goes out through the system, with its errors shown by ReportReaderError.
    if (const int note = NoteLinkIndex(url); note >= 0) {
        ShowNote(note);
        return;
    }
    if (url.scheme().isEmpty() && !url.fragment().isEmpty()) {
        ChapterView->scrollToAnchor(url.fragment());
        return;
    }
    GuardedWith(ReportReaderError, [&] {
        // Only http, https, ftp and mailto links leave the book; any other raises an error the
        // reader sees.
        if (!IsWebLink(url))
            throw TError(QStringLiteral("The link %1 does not lead to a web page; the book cannot follow it.")
                             .arg(url.toDisplayString()));
        if (!QDesktopServices::openUrl(url))
            throw TError(
                QStringLiteral("No web browser could be started for %1.").arg(url.toDisplayString()));
    });
}

void TReaderForm::ShowNote(int index)
{
    if (index < 0 || index >= m_notes.size()) return;
    const RichText::TDocumentNote& note = m_notes[index];
    QTextCursor cursor(ChapterView->document());
    cursor.setPosition(note.Position);
    // The mark's rectangle runs from the cursor before its first character to the cursor after its
    // last, then is mapped to screen coordinates for the popup.
    QRect mark = ChapterView->cursorRect(cursor);
    cursor.setPosition(note.Position + note.Length);
    mark = mark.united(ChapterView->cursorRect(cursor));
    mark.moveTopLeft(ChapterView->viewport()->mapToGlobal(mark.topLeft()));
    // Copying in the popup follows the book's AllowCopy setting.
    TNotePopup::ShowNote(this, mark, RichText::noteTitle(note.Mark, note.Endnote), note.Text,
                         m_book.Settings().AllowCopy);
}

int TReaderForm::selectedBaggage() const
{
    const QListWidgetItem* item = BaggageList->currentItem();
    // The book's index of the selected entry, not its row; -1 without a selection.
    return item ? item->data(kBaggageRole).toInt() : -1;
}

void TReaderForm::baggageListChanged()
{
    const int i = selectedBaggage();
    RunBaggageBtn->setEnabled(i >= 0);
    // Saving needs the entry's SaveToDisk flag and a stored file; a command string can never be
    // saved.
    SaveBaggageBtn->setEnabled(i >= 0 && m_book.Baggage().at(i).Parsed.SaveToDisk &&
                               m_book.Baggage().at(i).StorageType() != stCommandString);
    ShowChapterBtn->setEnabled(i >= 0 && !m_book.LinkedChapters(i).isEmpty());
    // A button that cannot be used says why.
    SaveBaggageBtn->setToolTip(SaveBaggageBtn->isEnabled() || i < 0
                                   ? QStringLiteral("Save the selected file to disk")
                               : m_book.Baggage().at(i).StorageType() == stCommandString
                                   ? QStringLiteral("A command cannot be saved to disk")
                                   : QStringLiteral("The book does not let this file be saved"));
    ShowChapterBtn->setToolTip(ShowChapterBtn->isEnabled() || i < 0
                                   ? QStringLiteral("Show the chapter that refers to the selected file")
                                   : QStringLiteral("No chapter of the book refers to this file"));
    RunBaggageBtn->setToolTip(i < 0 ? QStringLiteral("Choose a file or program in the list first")
                                    : QStringLiteral("Open or run the selected file"));
}

void TReaderForm::RunBaggage(int index)
{
    if (index < 0 || index >= m_book.Baggage().size()) return;
    GuardedWith(ReportReaderError, [&] {
        // The wait cursor is put back by Restore's destructor however the lambda ends: normally,
        // by return, or by an error.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore
        {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        const TBaggageLaunch launch = m_runner.Prepare(index);
        if (AskBeforePrograms && launch.Kind == TBaggageLaunch::lkProgram &&
            !TReaderSettings::ProgramsAllowed(m_bookKey)) {
            // Unless this book has already been allowed, the reader sees the full command line
            // first; only Yes starts it and remembers the permission under the book's key.
            QStringList command{launch.Program};
            command += launch.Arguments;
            if (Dialogs().MessageDlg(
                    QStringLiteral("The button \"%1\" of this book starts a program on your computer:\n\n"
                                   "%2\n\nStart it, and let this book start programs from now on? "
                                   "Answer No unless you trust whoever gave you the book.")
                        .arg(m_book.Baggage().at(index).Caption(), command.join(u' ')),
                    TMsgDlgType::mtConfirmation, mbYes | mbNo) != mbYes)
                return;
            TReaderSettings::SetProgramsAllowed(m_bookKey, true);
        }
        // Files and permitted programs alike start through the runner, with what Prepare produced.
        m_runner.Start(launch);
    });
}

void TReaderForm::SaveBaggage(int index)
{
    if (index < 0 || index >= m_book.Baggage().size()) return;
    GuardedWith(ReportReaderError, [&] {
        const TBookBaggage& item = m_book.Baggage().at(index);
        TFileDialog dialog;
        dialog.Title = QStringLiteral("Save File As");
        dialog.Filter = QStringLiteral("All Files (*)|*");
        // The entry's caption is offered as the file name.
        dialog.FileName = item.Caption();
        dialog.Options = ofOverwritePrompt | ofPathMustExist;
        // The runner saves only when the dialog is confirmed; its errors are reported through the
        // guard.
        if (Dialogs().Execute(dialog, TFileDialogKind::Save)) m_runner.Save(index, dialog.FileName);
    });
}

void TReaderForm::ShowBaggageChapter(int index)
{
    if (index < 0 || index >= m_book.Baggage().size()) return;
    const QList<int> chapters = m_book.LinkedChapters(index);
    if (chapters.isEmpty()) return;
    // Each click shows the next linked chapter after the one shown, then the first again.
    int next = chapters.first();
    // E.g. with linked chapters 2, 5 and 9 in that order, chapter 5 on the page leads to 9, and
    // chapter 9 leads back to 2.
    for (int c : chapters)
        if (c > m_current) {
            next = c;
            break;
        }
    ShowChapter(next);
}
