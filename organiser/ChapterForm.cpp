/*
 * Runs the organiser window that arranges a book project's chapters. Its top bar shows the project
 * name, a section box and three buttons; an overview tree of book, sections, chapters and baggage
 * sits on the left and the chapter grid on the right. Every menu command and button handler goes
 * through committing(), so an edit still open in the grid is committed before the handler acts.
 * The constructor makes the form the project's view and takes over the compiler's open-project
 * command, and the destructor gives both back. rebuildTree remakes the whole tree from the
 * project, while ResetSection and ResetBaggage patch parts of it after grid edits, loads and
 * drops.
 */
#include "organiser/ChapterForm.h"

#include "compiler/BookCompiler.h"
#include "compiler/EpubExport.h"
#include "organiser/ChapterGrid.h"
#include "organiser/OrganiserImages.h"
#include "organiser/OverviewTree.h"
#include "organiser/SectionForm.h"
#include "organiser/TXTPreviewForm.h"
#include "organiser/WhichSecForm.h"
#include "organiser/WordCountDialog.h"
#include "platform/Commands.h"
#include "platform/FormStorage.h"
#include "platform/Help.h"
#include "platform/TextLines.h"
#include "platform/ToolIcons.h"
#include "platform/WidgetHints.h"
#include "project/BookProject.h"
#include "project/BookTargetMenu.h"
#include "project/PrefsForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Asked by AskToSaveSection, SaveFirstQuestions and LoadSectionMiClick before the section's
// unsaved list is left or replaced; OK saves it into the project.
const QString kSectionChanged =
    QStringLiteral("This current section has changed, do you wish to save it first?");
// SaveFirstQuestions puts the project's name in front of this, or "The current project" when the
// project has no file yet.
const QString kProjectChanged = QStringLiteral(" has changed, do you wish to save it first ?");
const QString kUntitledBook = QStringLiteral("Untitled");
const QString kUntitledChapter = QStringLiteral("Untitled Chapter");
const QString kBaggageNode = QStringLiteral("Baggage");
// Written as caption|pattern pairs, so both the .twk and the .twc project kinds can be chosen in
// the open and save dialogs.
const QString kProjectFilter =
    QStringLiteral("Tarnwick Pro Project (*.twk)|*.twk|Tarnwick Project (*.twc)|*.twc");
// Put into the open or save dialog only for one section load or save; a local Reset object puts
// the project settings back afterwards.
const QString kSectionFilter = QStringLiteral("Chapters (*.twc)|*.twc");

// A menu of the window's menu bar.
QMenu* addMenu(QMenuBar* bar, const QString& name, const QString& caption)
{
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(name);
    m->setToolTipsVisible(true);
    return m;
}

// Returns the same action so that a call can wrap command() in place; the keys are parsed as
// portable text such as "Shift+Ctrl+E".
QAction* withShortcut(QAction* a, const char* keys)
{
    a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    return a;
}

// The absolute folder of a chosen file; callers store it as the dialog's InitialDir so that the
// next dialog opens there.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Rows of a list that the tree shows: those whose file cell is longer than `bound`.
bool showsInTree(const TChapterEntry& row, int bound)
{
    // Only rows whose file cell is longer than the bound get a node. With bound 3, a row whose
    // file is "a.rt" (4 characters) shows; with bound 4 it does not. A row with an empty file cell
    // never shows.
    return row.ChapterFile.size() > bound;
}

// A tree node with its text and picture; the picture also tells the node's kind. Only
// sections and chapters can be dragged.
QTreeWidgetItem* makeNode(const QString& text, TTreeImage image)
{
    // Created without a parent; it belongs to whichever node or tree it is added to.
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, TreeImage(image));
    // Qt::UserRole holds the TTreeImage kind as an int, and isNode compares against it, so a
    // node's kind never depends on its text.
    node->setData(0, Qt::UserRole, int(image));
    // Every node accepts drops, so TreeView1DragDrop decides which drops mean something and which
    // only show a message.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (image == TTreeImage::Section || image == TTreeImage::Chapter) flags |= Qt::ItemIsDragEnabled;
    node->setFlags(flags);
    if (image == TTreeImage::Baggage) node->setToolTip(0, QStringLiteral("Click to edit the baggage"));
    return node;
}

// The list row a chapter node was made from.
constexpr int RowRole = Qt::UserRole + 1;

bool isNode(const QTreeWidgetItem* node, TTreeImage image)
{
    return node->data(0, Qt::UserRole).toInt() == int(image);
}

} // namespace

// m_next keeps the view the project had before this form, so the form can pass on view calls and
// put that view back when destroyed. The settings storage is keyed by the form's class name in the
// given ini file.
TChapterForm::TChapterForm(const TOrganiserLinks& links, TBookProject& project, TRegistry& registry,
                           const QString& iniPath, QWidget* parent)
    : QMainWindow(parent), m_links(links), m_project(project), m_registry(registry), m_next(project.Views()),
      m_storage(std::make_unique<TFormStorage>(QStringLiteral("TChapterForm"), iniPath))
{
    setObjectName(QStringLiteral("ChapterForm"));
    setWindowTitle(QStringLiteral("Arrange Chapters"));
    // A top-level window with maximise and close buttons but no minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Closing the organiser does not end the program, even when it is the last window on screen.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(500, 200);
    resize(600, 306);

    // The project settings of the two dialogs. The section commands change Filter, Title and
    // DefaultExt for a single run and put them back when they finish.
    OpenDlg.Title = QStringLiteral("Open Tarnwick Pro Project");
    OpenDlg.Filter = kProjectFilter;
    OpenDlg.DefaultExt = QStringLiteral("twk");
    OpenDlg.Options = ofPathMustExist | ofFileMustExist;
    SaveDlg.Title = QStringLiteral("Save Tarnwick Project");
    SaveDlg.Filter = kProjectFilter;
    SaveDlg.DefaultExt = QStringLiteral("twk");
    SaveDlg.Options = ofOverwritePrompt | ofPathMustExist;

    // The order matters: buildTopBar places its widgets in Panel4, which buildViews creates, and
    // the menu handlers built afterwards commit edits in StringGrid1.
    buildViews();
    buildTopBar();
    buildMenus();

    // From here on the project's view calls come to this form, which forwards those it does not
    // handle to m_next.
    m_project.SetViews(this);
    // The compiler's open-project command is replaced so that it runs this form's open, with its
    // save questions; the destructor restores the kept command.
    m_previousOpenCommand = m_links.Compiler.OpenProjectCommand;
    m_links.Compiler.OpenProjectCommand = [this] { OpenMiClick(); };

    // The recent-project list is loaded first because RebuildReOpen fills the ReOpen menu from it.
    ChapterFiles.Load(m_registry);
    RebuildReOpen();
    // Restoring the layout needs the splitter and the tree that buildViews made.
    RestoreStored();
    SectionBoxChanged();
    ShowProjectName(m_project.ProjectName());
    SetTree();
    // Row 1, column 1 is the first chapter: grid row r shows Chapters[r - 1], as PopupRow - 1 and
    // AddChapter's row + 1 show below.
    StringGrid1->SetCurrentCell(1, 1);
    StringGrid1->setFocus();
    // The first layout of the top bar and of grid column 1, done before the window is ever shown.
    FormResize();
}

TChapterForm::~TChapterForm()
{
    // Nothing may leave a destructor, so a failed settings write is reported with qWarning only.
    try {
        ChapterFiles.Save(m_registry);
        SaveStored();
    } catch (const std::exception& error) {
        // The program is ending: nowhere left to show it.
        qWarning("Tarnwick Pro: the organiser's settings were not saved: %s", error.what());
    }
    // Gives back the compiler's open command. The previous view comes back only while this form is
    // still the project's view; a view put in front later is left in place.
    m_links.Compiler.OpenProjectCommand = m_previousOpenCommand;
    if (m_project.Views() == this) m_project.SetViews(m_next);
}

// --- building -----------------------------------------------------------------------------

template <typename Handler> auto TChapterForm::committing(Handler handler)
{
    // The lambda commits the grid's open edit, then runs the handler with whatever arguments the
    // signal passes. Its requires clause admits only arguments the handler can take, so connecting
    // it to a signal of the wrong shape does not compile.
    return [ this, handler ]<typename... A>(A && ... args) requires std::invocable<Handler&, A...>
    {
        StringGrid1->CommitEdit();
        handler(std::forward<A>(args)...);
    };
}

template <typename Handler>
QAction* TChapterForm::command(const QString& name, const QString& caption, Handler handler)
{
    // Every menu command is made through here, so each one commits the grid's edit before it acts.
    return Commands::action(this, name, caption, committing(std::move(handler)));
}

void TChapterForm::buildViews()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel4 = new QWidget(central);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // 29 pixels tall; FormResize centres the 25-pixel buttons in it, which leaves 2 pixels above
    // each button.
    Panel4->setFixedHeight(29);
    Panel4->setAutoFillBackground(true);
    layout->addWidget(Panel4);

    RxSplitter1 = new QSplitter(Qt::Horizontal, central);
    RxSplitter1->setObjectName(QStringLiteral("RxSplitter1"));
    RxSplitter1->setHandleWidth(3);
    // Neither pane can be dragged down to nothing.
    RxSplitter1->setChildrenCollapsible(false);
    layout->addWidget(RxSplitter1, 1);

    auto* tree = new TOverviewTree(RxSplitter1);
    TreeView1 = tree;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // No expand arrows and no folding on double click: rebuildTree keeps the tree fully expanded
    // instead.
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    // Chapter names are edited in the grid, never in the tree.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setMinimumWidth(40);
    // The selection stays visible when the tree has no focus.
    QPalette colours = TreeView1->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(colours);

    m_model = new TChapterGridModel(m_project, this);
    StringGrid1 = new TChapterGrid(m_model, RxSplitter1);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    RxSplitter1->addWidget(TreeView1);
    RxSplitter1->addWidget(StringGrid1);
    // Only the grid grows when the window widens; the tree keeps its width.
    RxSplitter1->setStretchFactor(0, 0);
    RxSplitter1->setStretchFactor(1, 1);
    // 160 + 437 plus the 3-pixel handle makes 600, the window's first width.
    RxSplitter1->setSizes({160, 437});
    // Moving the splitter changes the grid's width, and FormResize derives the width of grid
    // column 1 from it.
    Commands::connect(RxSplitter1, &QSplitter::splitterMoved, this, [this] { FormResize(); });

    Commands::connect(TreeView1, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* node) {
        // The right button does nothing.
        if (!(QApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton))) return;
        // The edit is committed before a press that may switch the section shown in the grid.
        StringGrid1->CommitEdit();
        TreeView1MouseDown(node);
    });
    // The drop is committed like a command, because moving a chapter rewrites the lists the grid
    // shows.
    Commands::connect(tree, &TOverviewTree::nodeDropped, this,
                      committing([this](QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
                          TreeView1DragDrop(dragged, target);
                      }));
    Commands::connect(StringGrid1, &TChapterGrid::mouseReleased, this,
                      [this](Qt::MouseButton button, int row, int column, const QPoint& globalPos) {
                          StringGrid1MouseUp(button, row, column, globalPos);
                      });
    Commands::connect(StringGrid1, &TChapterGrid::rowMoved, this,
                      [this](int from, int to) { StringGrid1RowMoved(from, to); });
    Commands::connect(StringGrid1, &TChapterGrid::keyReleased, this,
                      [this](int key, int column) { StringGrid1KeyUp(key, column); });
    setCentralWidget(central);
    // Focus given to the form goes on to the grid.
    setFocusProxy(StringGrid1);
    // Resizes of the top bar and of the grid reach eventFilter, which lays them out again.
    Panel4->installEventFilter(this);
    StringGrid1->installEventFilter(this);
}

void TChapterForm::buildTopBar()
{
    // Shows UntitledProjectName until ShowProjectName puts in the project's name.
    NameLbl = new QLabel(UntitledProjectName, Panel4);
    NameLbl->setObjectName(QStringLiteral("NameLbl"));
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPixelSize(13);
    bold.setBold(true);
    NameLbl->setFont(bold);
    // Black text on Panel4's filled background, whatever colours the style uses.
    NameLbl->setStyleSheet(QStringLiteral("color: black;"));
    NameLbl->move(6, 6);

    SectionLbl = new QLabel(QStringLiteral("Section :"), Panel4);
    SectionLbl->setObjectName(QStringLiteral("SectionLbl"));
    SectionLbl->setFont(bold);

    SectionBox = new QComboBox(Panel4);
    SectionBox->setObjectName(QStringLiteral("SectionBox"));
    // The width is fixed at 183 pixels because FormResize counts this width when it places the
    // label, the box and the buttons.
    SectionBox->setFixedWidth(183);
    SectionBox->setStyleSheet(QStringLiteral("QComboBox { color: red; background: palette(button); }"));
    Hints::set(SectionBox, QStringLiteral("Book sections\r\navailable|Sections containing various chapters"));
    // Stays disabled until SectionBoxChanged finds that the project has sections.
    SectionBox->setEnabled(false);
    // activated is emitted only when the user picks an item, never on setCurrentIndex, so
    // refilling the box never switches sections.
    Commands::connect(SectionBox, &QComboBox::activated, this,
                      committing([this](int index) { ChangeSectionByHand(index); }));

    // Each button is 25 x 25 with a 20-pixel icon; FormResize sets their places.
    auto button = [this](const QString& name, const QIcon& icon, const QString& hint) {
        auto* b = new QToolButton(Panel4);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFixedSize(25, 25);
        b->setIcon(icon);
        b->setIconSize(QSize(20, 20));
        Hints::set(b, hint);
        return b;
    };
    SectionBtn = button(
        QStringLiteral("SectionBtn"), ToolIcon(TToolIcon::ArrangeChapters),
        QStringLiteral("Edit available\r\nsections|Set or modify available sections for compiled book"));
    BookPrefsBtn = button(QStringLiteral("BookPrefsBtn"), ToolIcon(TToolIcon::BookPrefs),
                          QStringLiteral("Book preferences|Set book preferences"));
    CreateBookBtn = button(QStringLiteral("CreateBookBtn"), ToolIcon(TToolIcon::CreateBook),
                           QStringLiteral("Create the book|Create the book"));
    // All three buttons commit the grid's edit before they open their dialogs.
    Commands::connect(CreateBookBtn, &QToolButton::clicked, this,
                      committing([this] { CreateBookMiClick(); }));
    Commands::connect(SectionBtn, &QToolButton::clicked, this, committing([this] { EditSectionsMiClick(); }));
    Commands::connect(BookPrefsBtn, &QToolButton::clicked, this, committing([this] { PrefsMiClick(); }));
}

// The menus appear in the order they are built: Project, Section, Chapters, Tools, Help.
void TChapterForm::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("ChapterMenu"));
    buildProjectMenu();
    buildSectionMenu();
    buildChaptersMenu();
    ToolsMi = addMenu(menuBar(), QStringLiteral("ToolsMi"), QStringLiteral("&Tools"));
    // Each time the menu opens, the Display Overview tick is set from whether the tree is shown.
    Commands::connect(ToolsMi, &QMenu::aboutToShow, this, [this] { ToolsMiPopup(); });
    DisplayOverviewMi =
        withShortcut(command(QStringLiteral("DisplayOverviewMi"), QStringLiteral("&Display Overview"),
                             [this] { DisplayOverviewMiClick(); }),
                     "F12");
    // The tick starts on; ToolsMiPopup and DisplayOverviewMiClick keep it matched to the tree.
    DisplayOverviewMi->setCheckable(true);
    DisplayOverviewMi->setChecked(true);
    ToolsMi->addAction(DisplayOverviewMi);
    ToolsMi->addAction(withShortcut(command(QStringLiteral("WordCountMi"), QStringLiteral("&Word Count..."),
                                            [this] { ShowWordCount(this, m_project, {}); }),
                                    "Ctrl+Shift+G"));

    buildHelpMenu();

    // The chapter pop-up menu: opened by the grid, never by itself.
    SGpop = new QMenu(this);
    // Tooltips are shown, as in the menu-bar menus that addMenu makes.
    SGpop->setObjectName(QStringLiteral("SGpop"));
    SGpop->setToolTipsVisible(true);
    BrowseMi =
        command(QStringLiteral("BrowseMi"), QStringLiteral("&Browse For File"), [this] { BrowseMiClick(); });
    PreviewChapterMi = command(QStringLiteral("PreviewChapterMi"), QStringLiteral("&Preview This Chapter"),
                               [this] { PreviewChapterMiClick(); });
    DeleteChapterMi = command(QStringLiteral("DeleteChapterMi"), QStringLiteral("&Delete This Chapter"),
                              [this] { DeleteChapterMiClick(); });
    EditChapterMi = command(QStringLiteral("EditChapterMi"), QStringLiteral("&Edit This Chapter"),
                            [this] { EditChapterMiClick(); });
    // StringGrid1MouseUp hides Preview, Delete and Edit for a row without a file; Browse always
    // shows.
    SGpop->addActions({BrowseMi, PreviewChapterMi, DeleteChapterMi, EditChapterMi});
}

void TChapterForm::buildProjectMenu()
{
    ProjectMi = addMenu(menuBar(), QStringLiteral("ProjectMi"), QStringLiteral("&Project"));
    OpenMi = withShortcut(
        command(QStringLiteral("OpenMi"), QStringLiteral("&Open"), [this] { OpenMiClick(); }), "Ctrl+O");
    NewMi = withShortcut(command(QStringLiteral("NewMi"), QStringLiteral("&New"), [this] { NewMiClick(); }),
                         "Ctrl+N");
    SaveMi = withShortcut(
        command(QStringLiteral("SaveMi"), QStringLiteral("&Save"), [this] { SaveMiClick(); }), "Ctrl+S");
    SaveAsMi = withShortcut(
        command(QStringLiteral("SaveAsMi"), QStringLiteral("Save &As"), [this] { SaveAsMiClick(); }),
        "Ctrl+A");
    CreateBookMi = withShortcut(command(QStringLiteral("CreateBookMi"), QStringLiteral("&Create Book"),
                                        [this] { CreateBookMiClick(); }),
                                "Ctrl+K");
    // Close goes through close(), so closeEvent asks its questions whichever way the window is
    // closed.
    CloseMi = withShortcut(
        command(QStringLiteral("CloseMi"), QStringLiteral("&Close"), [this] { CloseMiClick(); }), "Alt+F4");
    ProjectMi->addActions({OpenMi, NewMi, SaveMi, SaveAsMi});
    ProjectMi->addSeparator();
    ProjectMi->addAction(CreateBookMi);
    // The target submenu gets SupportArchive through a lambda, so the value is read each time the
    // lambda is called.
    BookForMi = AddBookTargetMenu(ProjectMi, m_project, [this] { return m_links.Compiler.SupportArchive; });
    ExportEpubMi = command(QStringLiteral("ExportEpubMi"), QStringLiteral("Export &EPUB..."),
                           [this] { ExportEpubMiClick(); });
    ExportEpubMi->setStatusTip(QStringLiteral("Export the project as an EPUB book for e-readers"));
    ProjectMi->addAction(ExportEpubMi);
    ProjectMi->addSeparator();
    // Filled and refilled by RebuildReOpen from ChapterFiles.
    ReOpenMi = ProjectMi->addMenu(QStringLiteral("&ReOpen"));
    ReOpenMi->setObjectName(QStringLiteral("ReOpenMi"));
    ProjectMi->addSeparator();
    ProjectMi->addAction(CloseMi);
}

void TChapterForm::buildSectionMenu()
{
    SectionMi = addMenu(menuBar(), QStringLiteral("SectionMi"), QStringLiteral("&Section"));
    // Just before the menu shows, SectionMiPopup hides Compile This Section when the project holds
    // no chapter.
    Commands::connect(SectionMi, &QMenu::aboutToShow, this, [this] { SectionMiPopup(); });
    EditSectionsMi =
        withShortcut(command(QStringLiteral("EditSectionsMi"), QStringLiteral("&Edit Available Sections"),
                             [this] { EditSectionsMiClick(); }),
                     "Shift+Ctrl+E");
    SaveToProjectMi =
        withShortcut(command(QStringLiteral("SaveToProjectMi"), QStringLiteral("&Save To Project"),
                             [this] { SaveToProjectMiClick(); }),
                     "Shift+Ctrl+S");
    LoadSectionMi = withShortcut(command(QStringLiteral("LoadSectionMi"), QStringLiteral("&Load From File"),
                                         [this] { LoadSectionMiClick(); }),
                                 "Shift+Ctrl+O");
    LoadSectionMi->setToolTip(QStringLiteral("Load a saved section"));
    LoadSectionMi->setStatusTip(QStringLiteral("Load a saved section"));
    SaveAsSectionMi = withShortcut(command(QStringLiteral("SaveAsSectionMi"), QStringLiteral("Save &As File"),
                                           [this] { SaveAsSectionMiClick(); }),
                                   "Shift+Ctrl+A");
    SaveAsSectionMi->setToolTip(QStringLiteral("Save current section as seperate file"));
    SaveAsSectionMi->setStatusTip(QStringLiteral("Save current section as seperate file"));
    CompileSectionMi =
        withShortcut(command(QStringLiteral("CompileSectionMi"), QStringLiteral("&Compile This Section"),
                             [this] { CompileSectionMiClick(); }),
                     "Shift+Ctrl+K");
    EditBaggageMi =
        withShortcut(command(QStringLiteral("EditBaggageMi"), QStringLiteral("Edit &Baggage Section"),
                             [this] { EditBaggageMiClick(); }),
                     "Shift+Ctrl+B");
    SectionMi->addAction(EditSectionsMi);
    SectionMi->addAction(SaveToProjectMi);
    SectionMi->addSeparator();
    SectionMi->addActions({LoadSectionMi, SaveAsSectionMi});
    // Bar1 is kept so that SectionMiPopup can hide it together with Compile This Section, and no
    // two separators end up next to each other.
    Bar1 = SectionMi->addSeparator();
    Bar1->setObjectName(QStringLiteral("Bar1"));
    SectionMi->addAction(CompileSectionMi);
    SectionMi->addSeparator();
    SectionMi->addAction(EditBaggageMi);
    EditSectionsMi->setStatusTip(QStringLiteral("Edit or modify available sections"));
}

void TChapterForm::buildChaptersMenu()
{
    ChaptersMi = addMenu(menuBar(), QStringLiteral("ChaptersMi"), QStringLiteral("&Chapters"));
    NewChapterMi = withShortcut(command(QStringLiteral("NewChapterMi"), QStringLiteral("&New Chapter"),
                                        [this] { NewChapterMiClick(); }),
                                "Shift+Alt+N");
    PreviewSelectedMi =
        withShortcut(command(QStringLiteral("PreviewSelectedMi"), QStringLiteral("&Preview Selected"),
                             [this] { PreviewSelectedMiClick(); }),
                     "Shift+Alt+P");
    DeleteSelectedMi =
        withShortcut(command(QStringLiteral("DeleteSelectedMi"), QStringLiteral("&Delete Selected"),
                             [this] { DeleteSelectedMiClick(); }),
                     "Shift+Alt+D");
    EditSelectedMi = withShortcut(command(QStringLiteral("EditSelectedMi"), QStringLiteral("&Edit Selected"),
                                          [this] { EditSelectedMiClick(); }),
                                  "Shift+Alt+E");
    SetBookPrefsMi = withShortcut(command(QStringLiteral("SetBookPrefsMi"), QStringLiteral("&Set Book Prefs"),
                                          [this] { PrefsMiClick(); }),
                                  "Shift+Alt+S");
    ChaptersMi->addActions({NewChapterMi, PreviewSelectedMi, DeleteSelectedMi, EditSelectedMi});
    ChaptersMi->addSeparator();
    ChaptersMi->addAction(SetBookPrefsMi);
}

void TChapterForm::buildHelpMenu()
{
    HelpMi = addMenu(menuBar(), QStringLiteral("HelpMi"), QStringLiteral("&Help"));
    // Each help item passes its own fixed context number to HelpContext when triggered.
    auto help = [this](const QString& name, const QString& caption, int topic) {
        return command(name, caption, [topic] { HelpContext(topic); });
    };
    CreatingProjectHelpMi =
        help(QStringLiteral("CreatingProjectHelpMi"), QStringLiteral("&Creating A Project"), 186);
    AddingBaggageHelpMi =
        help(QStringLiteral("AddingBaggageHelpMi"), QStringLiteral("&Adding A Baggage Section"), 189);
    HelpMi->addActions({CreatingProjectHelpMi, AddingBaggageHelpMi});
    // The doubled ampersand shows as one "&" in the caption instead of marking a shortcut letter.
    TarnwickProjectsMi = HelpMi->addMenu(QStringLiteral("&Tarnwick Projects (v1.01 && v1.2)"));
    TarnwickProjectsMi->setObjectName(QStringLiteral("TarnwickProjectsMi"));
    CreatingCompatibleHelpMi = help(QStringLiteral("CreatingCompatibleHelpMi"),
                                    QStringLiteral("Creating a Tarn&wick Compatible Project"), 101);
    CompilingProjectHelpMi =
        help(QStringLiteral("CompilingProjectHelpMi"), QStringLiteral("Co&mpiling a Tarnwick Project"), 199);
    IncorporatingProjectHelpMi = help(QStringLiteral("IncorporatingProjectHelpMi"),
                                      QStringLiteral("&Incorporating a Tarnwick Project"), 188);
    ConvertingProjectHelpMi = help(QStringLiteral("ConvertingProjectHelpMi"),
                                   QStringLiteral("Con&verting a Tarnwick Project"), 200);
    TarnwickProjectsMi->addActions({CreatingCompatibleHelpMi, CompilingProjectHelpMi,
                                    IncorporatingProjectHelpMi, ConvertingProjectHelpMi});
}

// --- stored layout and recent projects --------------------------------------------------

void TChapterForm::RestoreStored()
{
    const QByteArray placement =
        QByteArray::fromBase64(m_storage->ReadString(QStringLiteral("Placement")).toLatin1());
    // An empty stored placement, or one restoreGeometry cannot use, keeps the 600 x 306 size and
    // centres the window instead.
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        // Centred on the screen the first time.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    OpenDlg.InitialDir = m_storage->ReadString(QStringLiteral("OpenDlg.InitialDir"));
    SaveDlg.InitialDir = m_storage->ReadString(QStringLiteral("SaveDlg.InitialDir"));
    // The tree shows only when both stored flags are true; each defaults to shown, and SaveStored
    // always writes them together.
    const bool treeShown = m_storage->Read(QStringLiteral("TreeView1.Visible"), true).toBool() &&
                           m_storage->Read(QStringLiteral("RxSplitter1.Visible"), true).toBool();
    // The stored width is raised to at least 40, the tree's minimum. The grid gets the rest of at
    // least 500 pixels: a stored 160 in a 600-pixel window gives 160 and 440.
    const int treeWidth = std::max(m_storage->ReadInteger(QStringLiteral("TreeView1.Width"), 160), 40);
    RxSplitter1->setSizes({treeWidth, std::max(width(), 500) - treeWidth});
    // Hidden only after the sizes are set, so a tree shown again later comes back at the stored
    // width.
    TreeView1->setVisible(treeShown);
}

void TChapterForm::SaveStored()
{
    // The geometry is stored as Base64 text so it fits in a string entry.
    m_storage->Write(QStringLiteral("Placement"), QString::fromLatin1(saveGeometry().toBase64()));
    m_storage->Write(QStringLiteral("OpenDlg.InitialDir"), OpenDlg.InitialDir);
    m_storage->Write(QStringLiteral("SaveDlg.InitialDir"), SaveDlg.InitialDir);
    // isHidden is used, not isVisible: the flag must be right even when the window itself was
    // never shown.
    const bool treeShown = !TreeView1->isHidden();
    m_storage->Write(QStringLiteral("RxSplitter1.Visible"), treeShown);
    m_storage->Write(QStringLiteral("TreeView1.Visible"), treeShown);
    // The splitter has sizes of its own only once the window was on screen: a run that never
    // showed the organiser keeps the width stored before.
    const int treeWidth = treeShown && m_laidOut
                              ? RxSplitter1->sizes().value(0, 160)
                              : m_storage->ReadInteger(QStringLiteral("TreeView1.Width"), 160);
    // A width of zero or less is stored as 160.
    m_storage->Write(QStringLiteral("TreeView1.Width"), treeWidth > 0 ? treeWidth : 160);
    // Writes the entries to the ini file now, since the destructor is the last chance.
    m_storage->Save();
}

void TChapterForm::RebuildReOpen()
{
    // The old entries and their connections go with the cleared actions.
    ReOpenMi->clear();
    const QStringList files = ChapterFiles.Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // Entries are numbered from 1 in the order ChapterFiles returns them.
        QAction* a = ReOpenMi->addAction(TRecentFiles::Caption(i + 1, file));
        a->setObjectName(QStringLiteral("ReOpen%1").arg(i + 1));
        // Each entry captures its own copy of the path and commits the grid's edit before opening
        // it.
        Commands::connect(a, &QAction::triggered, this, committing([this, file] { ReOpenClick(file); }));
    }
    // With no recent projects the submenu is disabled, and its tooltip says why.
    ReOpenMi->setEnabled(!files.isEmpty());
    ReOpenMi->menuAction()->setToolTip(
        files.isEmpty() ? QStringLiteral("No project has been opened or saved yet.") : QString());
    // Needed for the ReOpen item's tooltip to show in the Project menu.
    ProjectMi->setToolTipsVisible(true);
}

// --- the views ----------------------------------------------------------------------------

QString TChapterForm::CurrentSectionName() const
{
    // Without sections the name is empty; ResetSection and SetTreeViewSelected take an empty name
    // to mean the chapters hang directly under the book.
    return m_project.Sections.isEmpty() ? QString() : SectionBox->currentText();
}

// The column layout follows the reload because FormResize sizes column 1 from the grid's current
// width.
void TChapterForm::RefreshGrid()
{
    StringGrid1->Reload();
    FormResize();
}

// Refills the box from the project's sections and selects CurrentSection; the blocker keeps the
// refill from emitting the box's signals.
void TChapterForm::SectionBoxChanged()
{
    const QSignalBlocker quiet(SectionBox);
    SectionBox->clear();
    for (const TSectionEntry& section : m_project.Sections)
        SectionBox->addItem(section.Name);
    // An index of -1 leaves nothing selected in an empty box.
    SectionBox->setCurrentIndex(m_project.Sections.isEmpty() ? -1 : m_project.CurrentSection);
    SectionBox->setEnabled(!m_project.Sections.isEmpty());
    SectionBox->setToolTip(
        m_project.Sections.isEmpty()
            ? QStringLiteral("The project has no sections yet: make them with Edit Available Sections.")
            : QStringLiteral("Book sections\r\navailable"));
}

// Takes the box's index into the project without asking about unsaved changes. Callers that may
// leave a modified list ask AskToSaveSection first.
void TChapterForm::SectionBoxChange()
{
    const int index = m_project.Sections.isEmpty() ? -1 : SectionBox->currentIndex();
    m_project.SelectSection(index);
    showCurrentList();
}

void TChapterForm::showCurrentList()
{
    RefreshGrid();
    SetTreeViewSelected(CurrentSectionName());
}

// Reached from the section box and from a press on a section node; out-of-range indexes and the
// section already shown do nothing.
void TChapterForm::ChangeSectionByHand(int index)
{
    if (index < 0 || index >= m_project.Sections.size()) return;
    if (index == m_project.CurrentSection) return;
    // Cancel here does not stop the change: the section still switches and its unsaved edits are
    // let go.
    const bool dropped = !AskToSaveSection();
    {
        // Needed when the change comes from the tree; the blocker keeps the box from signalling
        // the change again.
        const QSignalBlocker quiet(SectionBox);
        SectionBox->setCurrentIndex(index);
    }
    m_project.ChangeSection(index);
    showCurrentList();
    if (dropped) {
        // The tree still shows the edits that were let go: it is made again from what is
        // stored, so that tree, grid and archive agree.
        SetTree();
        SetTreeViewSelected(CurrentSectionName());
    }
}

// Returns true when nothing was unsaved or the list was saved into the project, and false when
// Cancel left it unsaved. Some callers stop on false; CreateBook, ExportEpub and CompileSection go
// on regardless.
bool TChapterForm::AskToSaveSection()
{
    if (!m_project.SectionModified) return true;
    if (Dialogs().MessageDlg(kSectionChanged, TMsgDlgType::mtConfirmation, mbOKCancel) != mbOK) return false;
    m_project.SaveToProject();
    return true;
}

QTreeWidgetItem* TChapterForm::bookNode() const
{
    // Null when the tree is empty; callers check before use.
    return TreeView1->topLevelItem(0);
}

// m_nodeRow is the calling loop's index. It is stored in RowRole so that rowOf can find the row
// the node was made from. With no position the node is appended; otherwise it goes in at that
// index.
QTreeWidgetItem* TChapterForm::addChapterNode(QTreeWidgetItem* parent, const TChapterEntry& row, int before)
{
    QTreeWidgetItem* node =
        makeNode(row.ChapterName.isEmpty() ? kUntitledChapter : row.ChapterName, TTreeImage::Chapter);
    node->setData(0, RowRole, m_nodeRow);
    if (before < 0)
        parent->addChild(node);
    else
        parent->insertChild(before, node);
    return node;
}

// Rebuilds the whole tree from the project, keeping the list in memory where the archive could not
// give it back.
void TChapterForm::SetTree()
{
    // The list in memory is kept when it holds what the archive does not: unsaved
    // changes, or any list of an untitled project.
    rebuildTree(m_project.CurrentSection >= 0 && (m_project.SectionModified || m_project.FileName.isEmpty()));
}

// Selecting each section in turn loads that section's stored list into m_project.Chapters, so the
// current list is copied first. With keep, the remembered section's nodes come from that copy, and
// the copy is put back at the end. Without it, the remembered section is loaded again.
void TChapterForm::rebuildTree(bool keep)
{
    const int remembered = m_project.CurrentSection;
    // Without a current section there is no list to keep.
    keep = keep && remembered >= 0;
    // Copied before the section loop below overwrites Chapters and ColumnTitles.
    const QList<TChapterEntry> keptRows = m_project.Chapters;
    const QStringList keptTitles = m_project.ColumnTitles;

    // Painting is off during the rebuild; the catch turns it back on before rethrowing, so a
    // failed load does not leave the tree frozen.
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    QTreeWidgetItem* book = makeNode(
        m_project.Prefs.BookTitle.isEmpty() ? kUntitledBook : m_project.Prefs.BookTitle, TTreeImage::Book);
    TreeView1->addTopLevelItem(book);
    TreeView1->setCurrentItem(book);

    // A project without sections hangs its chapters straight under the book, and the section loop
    // below then does nothing.
    if (m_project.Sections.isEmpty()) {
        for (m_nodeRow = 0; m_nodeRow < m_project.Chapters.size(); ++m_nodeRow)
            if (showsInTree(m_project.Chapters[m_nodeRow], 4))
                addChapterNode(book, m_project.Chapters[m_nodeRow]);
    }
    try {
        for (int i = 0; i < m_project.Sections.size(); ++i) {
            QTreeWidgetItem* section = makeNode(m_project.Sections[i].Name, TTreeImage::Section);
            book->addChild(section);
            // Starts as the kept copy and is replaced with the stored list for every section
            // except the kept one.
            QList<TChapterEntry> rows = keptRows;
            if (!(keep && i == remembered)) {
                m_project.SelectSection(i);
                rows = m_project.Chapters;
            }
            for (m_nodeRow = 0; m_nodeRow < rows.size(); ++m_nodeRow)
                if (showsInTree(rows[m_nodeRow], 3)) addChapterNode(section, rows[m_nodeRow]);
        }
    } catch (...) {
        TreeView1->setUpdatesEnabled(true);
        throw;
    }
    // The Baggage node is made only when baggage exists; ResetBaggage adds it later when needed.
    if (!m_project.Baggage.isEmpty()) {
        QTreeWidgetItem* baggage = makeNode(kBaggageNode, TTreeImage::Baggage);
        book->addChild(baggage);
        for (const TBaggageEntry& entry : m_project.Baggage)
            baggage->addChild(makeNode(EntryFileNamePart(entry.Name), TTreeImage::BaggageFile));
    }
    TreeView1->expandAll();
    TreeView1->setUpdatesEnabled(true);

    // The project ends on the section it started on. A project that had no current section (-1)
    // ends on the first one, since std::max(-1, 0) gives 0.
    if (!m_project.Sections.isEmpty()) {
        if (keep) {
            m_project.RestoreList(remembered, keptRows, keptTitles);
        } else {
            m_project.SelectSection(std::max(remembered, 0));
        }
    }
    // The box, grid and tree selection follow whichever list is now current.
    SectionBoxChanged();
    RefreshGrid();
    SetTreeViewSelected(CurrentSectionName());
}

// Remakes only the chapter nodes of one section, or of the book when the name is empty, from
// m_project.Chapters, which must hold that section's list. Sections, baggage and the other
// sections' nodes stay as they are.
void TChapterForm::ResetSection(const QString& name)
{
    RefreshGrid();
    QTreeWidgetItem* book = bookNode();
    if (!book) return;
    if (!name.isEmpty()) {
        QTreeWidgetItem* section = nullptr;
        for (int i = 0; i < book->childCount(); ++i)
            if (book->child(i)->text(0) == name && isNode(book->child(i), TTreeImage::Section))
                section = book->child(i);
        // For an unknown name the grid is refreshed but the tree is left alone.
        if (!section) return;
        // The section's expanded state is kept across the rebuild of its children.
        const bool expanded = section->isExpanded();
        qDeleteAll(section->takeChildren());
        for (m_nodeRow = 0; m_nodeRow < m_project.Chapters.size(); ++m_nodeRow)
            if (showsInTree(m_project.Chapters[m_nodeRow], 4))
                addChapterNode(section, m_project.Chapters[m_nodeRow]);
        section->setExpanded(expanded);
        return;
    }
    // A project without sections: its chapters stand before the baggage.
    for (int i = book->childCount() - 1; i >= 0; --i)
        if (isNode(book->child(i), TTreeImage::Chapter)) delete book->takeChild(i);
    int at = 0;
    for (m_nodeRow = 0; m_nodeRow < m_project.Chapters.size(); ++m_nodeRow)
        if (showsInTree(m_project.Chapters[m_nodeRow], 4))
            addChapterNode(book, m_project.Chapters[m_nodeRow], at++);
    book->setExpanded(true);
}

// Finds or makes the Baggage node and remakes its file nodes from the project. A new node opens
// expanded, an existing one keeps its state, and emptied baggage leaves an empty node.
void TChapterForm::ResetBaggage()
{
    QTreeWidgetItem* book = bookNode();
    if (!book) return;
    QTreeWidgetItem* baggage = nullptr;
    for (int i = 0; i < book->childCount(); ++i)
        if (isNode(book->child(i), TTreeImage::Baggage)) baggage = book->child(i);
    bool expand = true;
    if (!baggage) {
        baggage = makeNode(kBaggageNode, TTreeImage::Baggage);
        book->addChild(baggage);
    } else {
        expand = baggage->isExpanded();
    }
    qDeleteAll(baggage->takeChildren());
    for (const TBaggageEntry& entry : m_project.Baggage)
        baggage->addChild(makeNode(EntryFileNamePart(entry.Name), TTreeImage::BaggageFile));
    baggage->setExpanded(expand);
}

void TChapterForm::SetTreeViewSelected(const QString& name)
{
    QTreeWidgetItem* book = bookNode();
    if (name.isEmpty() || !book) return;
    for (int i = 0; i < book->childCount(); ++i) {
        if (book->child(i)->text(0) == name && isNode(book->child(i), TTreeImage::Section)) {
            TreeView1->setCurrentItem(book->child(i));
            // The tree takes focus only while the organiser is the active window, so another
            // window keeps its focus.
            if (isActiveWindow()) TreeView1->setFocus();
            return;
        }
    }
}

QString TChapterForm::GetNewEntry(const QString& oldName) const
{
    return m_project.PendingNewName(oldName);
}

// When the central panel is wider than 420 pixels, column 1 takes the grid's width less 266, but
// never under 40; otherwise it is 266. Example: a 600-pixel panel with a 437-pixel grid gives 600
// - 220 = 380 > 200, so column 1 is max(437 - 266, 40) = 171.
void TChapterForm::FormResize()
{
    // The window keeps at least 500 x 200 (its minimum size).
    const int panelWidth = centralWidget() ? centralWidget()->contentsRect().width() : width();
    const int gridWidth = StringGrid1->width();
    StringGrid1->SetGridColumnWidth(1, panelWidth - 220 > 200 ? std::max(gridWidth - 266, 40) : 266);
    const int barWidth = Panel4->contentsRect().width();
    // (29 - 25) / 2 = 2 pixels from the top for each button.
    const int top = (Panel4->height() - 25) / 2;
    SectionLbl->adjustSize();
    // 320 pixels from the right edge, or further left when the label is wider than the
    // design's font made it, so that the last button stays inside the bar.
    const int group = SectionLbl->width() + 4 + 183 + 4 + 3 * 25;
    SectionLbl->move(std::min(barWidth - 320, barWidth - group - 2),
                     (Panel4->height() - SectionLbl->height()) / 2);
    SectionBox->move(SectionLbl->x() + SectionLbl->width() + 4,
                     (Panel4->height() - SectionBox->sizeHint().height()) / 2);
    SectionBox->resize(183, SectionBox->sizeHint().height());
    SectionBtn->move(SectionBox->x() + SectionBox->width() + 4, top);
    BookPrefsBtn->move(SectionBtn->x() + SectionBtn->width(), top);
    CreateBookBtn->move(BookPrefsBtn->x() + BookPrefsBtn->width(), top);
    // The name label is sized to its text and centred vertically at the left edge.
    NameLbl->adjustSize();
    NameLbl->move(6, (Panel4->height() - NameLbl->height()) / 2);
}

// --- TProjectViews -----------------------------------------------------------------------

bool TChapterForm::NewCommand(TBookProject& project)
{
    // The questions get OK and Cancel, so SaveFirstQuestions never stops here: Cancel goes on to
    // the new project without saving. The method always returns true.
    SaveFirstQuestions(mbOKCancel);
    project.NewProject();
    RefreshGrid();
    return true;
}

bool TChapterForm::SaveAsCommand(TBookProject& project)
{
    // Returns false only when the save dialog is cancelled; moveChapterToSection stops on that.
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return false;
    const QString path = SaveDlg.FileName;
    project.SaveProjectAs(path);
    // The folder of the saved file becomes where the next save dialog opens.
    SaveDlg.InitialDir = folderOf(path);
    return true;
}

void TChapterForm::ShowProjectName(const QString& name)
{
    NameLbl->setText(name);
    NameLbl->adjustSize();
    // Each view call is passed on to the view that was the project's before this form, so both
    // show the same state.
    if (m_next) m_next->ShowProjectName(name);
}

void TChapterForm::AddRecentProject(const QString& path)
{
    // The ReOpen menu is rebuilt at once so that the new path appears in it.
    ChapterFiles.Add(path);
    RebuildReOpen();
}

void TChapterForm::SetEditorColour(qint32 colour)
{
    // This form shows no editor colour; the call is only passed on, like the baggage, action, icon
    // and busy calls below.
    if (m_next) m_next->SetEditorColour(colour);
}

void TChapterForm::ClearBaggageSelection()
{
    if (m_next) m_next->ClearBaggageSelection();
}

void TChapterForm::ClearActionValue()
{
    if (m_next) m_next->ClearActionValue();
}

void TChapterForm::ShowPrefsIcon(const QByteArray& iconBytes)
{
    if (m_next) m_next->ShowPrefsIcon(iconBytes);
}

void TChapterForm::BusyShow(const QString& label)
{
    if (m_next) m_next->BusyShow(label);
}

void TChapterForm::BusyProgress(int percent)
{
    if (m_next) m_next->BusyProgress(percent);
}

void TChapterForm::BusyClose()
{
    if (m_next) m_next->BusyClose();
}

// --- project commands --------------------------------------------------------------------

bool TChapterForm::SaveFirstQuestions(TMsgDlgButtons buttons)
{
    // Cancel stops only where it stands beside No (the program's end); elsewhere it goes on
    // without saving. A save that OK begins and the author cancels stops there too.
    const bool canStop = (buttons & mbNo) && (buttons & mbCancel);
    // The project is asked about first, then the section. Example with OK, No and Cancel: Cancel
    // returns false at once, and OK runs Save. If the project is still modified afterwards (Save
    // As was cancelled), the method also returns false.
    if (m_project.Modified) {
        const QString name =
            m_project.FileName.isEmpty() ? QStringLiteral("The current project") : m_project.ProjectName();
        const TMsgDlgBtn answer =
            Dialogs().MessageDlg(name + kProjectChanged, TMsgDlgType::mtConfirmation, buttons);
        if (canStop && answer == mbCancel) return false;
        if (answer == mbOK) {
            SaveMiClick();
            if (canStop && m_project.Modified) return false;
        }
    }
    // The section is asked about in its own turn, even after the project was saved.
    if (m_project.SectionModified) {
        const TMsgDlgBtn answer = Dialogs().MessageDlg(kSectionChanged, TMsgDlgType::mtConfirmation, buttons);
        if (canStop && answer == mbCancel) return false;
        if (answer == mbOK) {
            m_project.SaveToProject();
            if (canStop && m_project.SectionModified) return false;
        }
    }
    // true means the caller may go on.
    return true;
}

bool TChapterForm::ExitQuestions()
{
    // Commits first so that an edit still open in a cell is in the list before the questions look
    // at it.
    StringGrid1->CommitEdit();
    // The full set of buttons: only here can Cancel stop what follows.
    return SaveFirstQuestions(mbOK | mbNo | mbCancel);
}

void TChapterForm::OpenMiClick()
{
    // OK and Cancel never stop the open; the open dialog's own Cancel is the only way out.
    SaveFirstQuestions(mbOKCancel);
    if (!Dialogs().Execute(OpenDlg, TFileDialogKind::Open)) return;
    // The folder is remembered before the load, so it stays even when the load fails.
    OpenDlg.InitialDir = folderOf(OpenDlg.FileName);
    m_project.LoadProject(OpenDlg.FileName);
    RefreshGrid();
}

void TChapterForm::NewMiClick()
{
    NewCommand(m_project);
}

void TChapterForm::SaveMiClick()
{
    if (m_project.FileName.isEmpty()) {
        SaveAsMiClick();
        return;
    }
    m_project.SaveProject(m_project.FileName);
}

void TChapterForm::SaveAsMiClick()
{
    SaveAsCommand(m_project);
}

// Copies the current list, runs the task, then puts the copy back. This happens only if the list
// was unsaved before and still is, and the file and section are unchanged. The box and grid are
// refreshed in every case, and the restore also runs before an exception is rethrown.
void TChapterForm::keepingUnsavedList(const std::function<void()>& run)
{
    const QString file = m_project.FileName;
    const int section = m_project.CurrentSection;
    const bool unsaved = m_project.SectionModified;
    const QList<TChapterEntry> rows = m_project.Chapters;
    const QStringList titles = m_project.ColumnTitles;
    // Captures locals by reference, which is fine because restore is only called inside this
    // method.
    auto restore = [&] {
        if (unsaved && m_project.SectionModified && m_project.FileName == file &&
            m_project.CurrentSection == section)
            m_project.RestoreList(section, rows, titles);
        SectionBoxChanged();
        RefreshGrid();
    };
    try {
        run();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TChapterForm::CreateBookMiClick()
{
    // The answer is ignored: the book is made either way, and keepingUnsavedList keeps an unsaved
    // list in memory.
    AskToSaveSection();
    keepingUnsavedList([this] { m_links.Compiler.CreateBook(); });
}

void TChapterForm::ExportEpubMiClick()
{
    AskToSaveSection();
    keepingUnsavedList([this] { m_links.EpubExporter.ExportBook(); });
}

void TChapterForm::ReOpenClick(const QString& path)
{
    // The path comes off the recent list before the load, and the menu is rebuilt to match.
    ChapterFiles.Remove(path);
    RebuildReOpen();
    m_project.LoadProject(path);
    RefreshGrid();
}

void TChapterForm::CloseMiClick()
{
    close();
}

void TChapterForm::FormCloseQuery()
{
    // OK and No only: with no Cancel the questions cannot stop the close.
    SaveFirstQuestions(mbOK | mbNo);
}

void TChapterForm::closeEvent(QCloseEvent* event)
{
    // Closing cannot be cancelled: the questions, then the main window comes back.
    Guarded([this] {
        StringGrid1->CommitEdit();
        FormCloseQuery();
    });
    // The close is accepted whatever the questions led to.
    event->accept();
    // The link is optional; when set, it brings the editor forward.
    if (m_links.BringEditorForward) m_links.BringEditorForward();
}

void TChapterForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Read by SaveStored: only once the window has been on screen does the splitter have sizes
    // worth storing.
    m_laidOut = true;
}

void TChapterForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Run through Guarded, like the layout calls in eventFilter.
    Guarded([this] { FormResize(); });
}

bool TChapterForm::eventFilter(QObject* watched, QEvent* event)
{
    // The top bar and the grid are laid out after the window: the layout rule follows them.
    if (event->type() == QEvent::Resize && (watched == Panel4 || watched == StringGrid1))
        Guarded([this] { FormResize(); });
    // The event goes on to its widget; the filter only adds a layout pass.
    return QMainWindow::eventFilter(watched, event);
}

// --- section commands ----------------------------------------------------------------------

void TChapterForm::SectionMiPopup()
{
    // Asked each time the Section menu opens, so the menu matches the current list.
    const bool empty = m_project.HoldsNoChapter();
    CompileSectionMi->setVisible(!empty);
    Bar1->setVisible(!empty);
}

void TChapterForm::SaveToProjectMiClick()
{
    m_project.SaveToProject();
}

void TChapterForm::LoadSectionMiClick()
{
    // Unlike AskToSaveSection, Cancel does not stop anything here: the load dialog follows either
    // way.
    if (m_project.SectionModified &&
        Dialogs().MessageDlg(kSectionChanged, TMsgDlgType::mtConfirmation, mbOKCancel) == mbOK)
        m_project.SaveToProject();
    OpenDlg.Filter = kSectionFilter;
    OpenDlg.Title = QStringLiteral("Load Section of Chapters");
    OpenDlg.DefaultExt = QStringLiteral("twc");
    // Its destructor puts the project filter, title and extension back on every way out, whether
    // the dialog is cancelled or the load throws.
    struct Reset
    {
        TFileDialog& d;
        ~Reset()
        {
            d.Filter = kProjectFilter;
            d.Title = QStringLiteral("Open Tarnwick Pro Project");
            d.DefaultExt = QStringLiteral("twk");
        }
    } reset{OpenDlg};
    if (!Dialogs().Execute(OpenDlg, TFileDialogKind::Open)) return;
    const QString path = OpenDlg.FileName;
    m_project.LoadSectionFile(path);
    OpenDlg.InitialDir = folderOf(path);
    // The loaded list exists only in memory, so it counts as an unsaved change of the section.
    m_project.SectionModified = true;
    // The current section's nodes are remade from the loaded list.
    ResetSection(CurrentSectionName());
}

void TChapterForm::SaveAsSectionMiClick()
{
    SaveDlg.Filter = kSectionFilter;
    SaveDlg.Title = QStringLiteral("Save Section of Chapters");
    SaveDlg.DefaultExt = QStringLiteral("twc");
    // Its destructor puts the save dialog's project settings back on every way out of this method.
    struct Reset
    {
        TFileDialog& d;
        ~Reset()
        {
            d.Filter = QStringLiteral("Tarnwick Pro Project (*.twk)|*.twk");
            d.Title = QStringLiteral("Save Tarnwick Pro Project");
            d.DefaultExt = QStringLiteral("twk");
        }
    } reset{SaveDlg};
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return;
    // Writes the current list to the chosen file; the project's own section list is not saved by
    // this.
    m_project.SaveChapters(SaveDlg.FileName);
    SaveDlg.InitialDir = folderOf(SaveDlg.FileName);
}

void TChapterForm::CompileSectionMiClick()
{
    AskToSaveSection();
    // As with Create Book, the task runs even when the author declined to save, and
    // keepingUnsavedList puts that list back afterwards.
    keepingUnsavedList([this] { m_links.Compiler.CompileSection(); });
}

// --- chapter commands ----------------------------------------------------------------------

void TChapterForm::NewChapterMiClick()
{
    // AddChapter returns the list index, so the grid's row is one more.
    const int row = m_project.AddChapter();
    RefreshGrid();
    StringGrid1->SetCurrentCell(row + 1, 1);
}

// Preferences: the dialog over the project; when accepted, the editor takes the paper
// colour and the tree's book node the title.
void TChapterForm::PrefsMiClick()
{
    // Nothing happens when no preferences form was supplied.
    if (!PrefsForm) return;
    if (PrefsForm->Execute(m_project)) {
        SetEditorColour(m_project.Prefs.PaperColour);
        // The book node takes the title exactly as entered.
        if (QTreeWidgetItem* book = bookNode()) book->setText(0, m_project.Prefs.BookTitle);
    }
}

// Edit baggage: the baggage editor over the project's list, not modal; the organiser hides
// until it closes. Its OK rebuilds the tree's "Baggage" node.
void TChapterForm::EditBaggageMiClick()
{
    // Without an EditBaggage link the command does nothing; the grid's edit is committed before
    // the baggage editor opens.
    if (!m_links.EditBaggage) return;
    StringGrid1->CommitEdit();
    m_links.EditBaggage(m_project, TreeView1, this);
}

void TChapterForm::PreviewSelectedMiClick()
{
    // PopupRow is a grid row (chapter PopupRow - 1) shared by the pop-up and the Selected
    // commands, so the pop-up actions can be reused here.
    PopupRow = StringGrid1->CurrentRow();
    if (!m_project.HasChapter(PopupRow - 1)) {
        ShowError(QStringLiteral("You have not selected a chapter to preview"));
        return;
    }
    PreviewChapterMiClick();
}

// Preview This Chapter: ".txt" files in the plain-text preview, any other in the rich-text one.
void TChapterForm::PreviewChapterMiClick()
{
    // The pop-up actions check again because PopupRow may point past a list that has since shrunk.
    if (!m_project.HasChapter(PopupRow - 1)) return;
    const QString path = m_project.Chapters[PopupRow - 1].ChapterFile;
    // A chapter with no file has nothing to preview.
    if (!path.isEmpty()) PreviewChapterFile(path, this);
}

void TChapterForm::DeleteSelectedMiClick()
{
    PopupRow = StringGrid1->CurrentRow();
    if (!m_project.HasChapter(PopupRow - 1)) {
        ShowError(QStringLiteral("You have not selected a chapter to delete"));
        return;
    }
    DeleteChapterMiClick();
}

void TChapterForm::EditSelectedMiClick()
{
    PopupRow = StringGrid1->CurrentRow();
    if (!m_project.HasChapter(PopupRow - 1)) {
        ShowError(QStringLiteral("You have not selected a chapter to edit"));
        return;
    }
    EditChapterMiClick();
}

void TChapterForm::BrowseMiClick()
{
    if (!m_project.HasChapter(PopupRow - 1)) return;
    // The chapter open dialog comes through the links, so the folder it remembers is shared with
    // whoever else uses it.
    TFileDialog& open = m_links.ChapterOpenDialog;
    if (!Dialogs().Execute(open, TFileDialogKind::Open)) return;
    const QString path = open.FileName;
    open.InitialDir = folderOf(path);
    // The chosen path is checked as column 1 text would be; on a problem the message shows and the
    // chapter keeps its file.
    const QString problem = ChapterCellTextProblem(1, path);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    m_project.SetChapterFile(PopupRow - 1, path);
    ResetSection(CurrentSectionName());
}

void TChapterForm::DeleteChapterMiClick()
{
    if (!m_project.HasChapter(PopupRow - 1)) return;
    if (Dialogs().MessageDlg(QStringLiteral("Are you sure you want to delete this chapter ?"),
                             TMsgDlgType::mtConfirmation, mbOKCancel) != mbOK)
        return;
    // Taken before the delete. With the only chapter gone, no cell is selected afterwards.
    const bool several = m_project.Chapters.size() > 1;
    m_project.DeleteChapter(PopupRow - 1);
    RefreshGrid();
    if (several)
        StringGrid1->SetCurrentCell(std::max(PopupRow - 1, 1), std::max(StringGrid1->CurrentColumn(), 1));
    ResetSection(CurrentSectionName());
}

void TChapterForm::EditChapterMiClick()
{
    if (!m_project.HasChapter(PopupRow - 1)) return;
    const QString path = m_project.Chapters[PopupRow - 1].ChapterFile;
    // The chapter editor's own question comes first: its document is about to be replaced.
    if (m_links.CheckEditorSave && !m_links.CheckEditorSave()) return;
    if (m_links.ShowEditor) m_links.ShowEditor();
    if (m_links.LoadIntoEditor) m_links.LoadIntoEditor(path);
    // The organiser closes so that the editor is in front; closeEvent still asks its own save
    // questions.
    close();
}

// --- tools ---------------------------------------------------------------------------------

void TChapterForm::ToolsMiPopup()
{
    DisplayOverviewMi->setChecked(!TreeView1->isHidden());
}

void TChapterForm::DisplayOverviewMiClick()
{
    // Toggles the tree; the tick and the grid column then follow.
    TreeView1->setVisible(TreeView1->isHidden());
    DisplayOverviewMi->setChecked(!TreeView1->isHidden());
    FormResize();
}

// --- grid events ---------------------------------------------------------------------------

void TChapterForm::StringGrid1MouseUp(Qt::MouseButton button, int row, int column, const QPoint& globalPos)
{
    // A row drag ends with a mouse release, and the flag set by StringGrid1RowMoved swallows that
    // release so that no pop-up opens.
    if (RowMoved) {
        RowMoved = false;
        return;
    }
    // Only a right click in column 0 on a row that holds a chapter opens the pop-up.
    if (button != Qt::RightButton || column != 0 || !m_project.HasChapter(row - 1)) return;
    PopupRow = row;
    const bool hasFile = !m_project.Chapters[row - 1].ChapterFile.isEmpty();
    PreviewChapterMi->setVisible(hasFile);
    DeleteChapterMi->setVisible(hasFile);
    EditChapterMi->setVisible(hasFile);
    SGpop->popup(globalPos);
}

void TChapterForm::StringGrid1RowMoved(int, int)
{
    RowMoved = true;
    // A moved row changes the section's order, which counts as an unsaved change.
    m_project.SectionModified = true;
    ResetSection(CurrentSectionName());
}

void TChapterForm::StringGrid1KeyUp(int key, int column)
{
    // Enter in column 2 remakes the current section's nodes, whose texts come from the list.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && column == 2) ResetSection(CurrentSectionName());
}

TWhichSecForm& TChapterForm::whichSecForm()
{
    // A form supplied from outside is used when set; otherwise this form makes its own on first
    // use and keeps it.
    if (WhichSecForm) return *WhichSecForm;
    if (!m_ownWhichSecForm) m_ownWhichSecForm = std::make_unique<TWhichSecForm>(this);
    return *m_ownWhichSecForm;
}

TSectionForm& TChapterForm::sectionForm()
{
    // Same rule as whichSecForm: the supplied form if set, else one owned by this form and made
    // once.
    if (SectionForm) return *SectionForm;
    if (!m_ownSectionForm) m_ownSectionForm = std::make_unique<TSectionForm>(m_project, this);
    return *m_ownSectionForm;
}

// --- the section editor ---------------------------------------------------------------------

void TChapterForm::EditSectionsMiClick()
{
    const QString oldName = CurrentSectionName();
    const bool hadSections = !m_project.Sections.isEmpty();
    QStringList names;
    for (const TSectionEntry& section : m_project.Sections)
        names << section.Name;
    // The dialog edits names in place and returns false when cancelled, leaving the project as it
    // was.
    if (!sectionForm().Execute(names)) return;

    // The list in memory stays with its section when that section is still there (under
    // its own or a new name), or goes to the section that takes over the chapters of a
    // project that had none.
    int current = names.isEmpty() ? -1 : 0;
    // keep decides whether the list in memory survives the apply and the tree rebuild.
    bool keep = false;
    if (!names.isEmpty() && !oldName.isEmpty()) {
        // Finds where the old current section ended up in the edited names, under its old name or
        // a new one; -1 when it was removed.
        const int at = m_project.EditedSectionIndex(names, oldName);
        keep = at >= 0;
        // A removed section leaves current at 0 and the list is not kept.
        current = std::max(at, 0);
    } else if (!names.isEmpty() && !hadSections && !m_project.Chapters.first().ChapterFile.isEmpty()) {
        const int chosen = whichSecForm().ChooseSection(names);
        // With no section chosen, current stays 0 and the list is not kept.
        if (chosen >= 0) {
            current = chosen;
            keep = true;
            m_project.HandAnonymousTo(names[chosen]);
        }
    }
    m_project.ApplyEditedSections(names, current, keep);
    SectionBoxChanged();
    // The same keep rule as SetTree, applied only when the list was kept with its section.
    rebuildTree(keep && (m_project.SectionModified || m_project.FileName.isEmpty()));
}

// --- the tree's press and drop -----------------------------------------------------------------

void TChapterForm::TreeView1MouseDown(QTreeWidgetItem* node)
{
    // Presses on the book and on baggage files do nothing.
    if (!node || node == bookNode() || isNode(node, TTreeImage::BaggageFile)) return;
    // Pressing the section already shown does nothing.
    if (node->text(0) == SectionBox->currentText() && !m_project.Sections.isEmpty()) return;
    if (isNode(node, TTreeImage::Baggage)) {
        EditBaggageMiClick();
        return;
    }
    if (!isNode(node, TTreeImage::Section)) return;
    const int index = m_project.SectionIndex(node->text(0));
    // Sections are found by name, so the press switches sections through the same path as the
    // section box.
    if (index >= 0) ChangeSectionByHand(index);
}

// Sets the box quietly, then loads the list through SectionBoxChange without asking about unsaved
// changes; callers ask first.
void TChapterForm::selectSection(int index)
{
    {
        const QSignalBlocker quiet(SectionBox);
        SectionBox->setCurrentIndex(index);
    }
    SectionBoxChange();
}

// First tries the row stored in RowRole, if that row still has the node's name or is nameless
// under an "Untitled Chapter" node. Otherwise it searches by name, taking the last match when last
// is set and the first otherwise. Example: rows A, B, A and a stale node "A" give 2 or 0; no match
// gives -1.
int TChapterForm::rowOf(const QTreeWidgetItem* node, bool last) const
{
    const QString text = node->text(0);
    const int made = node->data(0, RowRole).toInt();
    // The row the node was made from, while it still is that chapter.
    if (made >= 0 && made < m_project.Chapters.size()) {
        const TChapterEntry& row = m_project.Chapters[made];
        if (row.ChapterName == text || (row.ChapterName.isEmpty() && text == kUntitledChapter)) return made;
    }
    int found = -1;
    for (int i = 0; i < m_project.Chapters.size(); ++i)
        if (m_project.Chapters[i].ChapterName == text) {
            found = i;
            if (!last) break;
        }
    return found;
}

void TChapterForm::TreeView1DragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    QTreeWidgetItem* book = bookNode();
    // Drops on the node itself, the book or anything of baggage mean nothing.
    if (!dragged || !target || target == dragged || target == book || isNode(target, TTreeImage::Baggage) ||
        isNode(target, TTreeImage::BaggageFile))
        return;
    const QString draggedParent = dragged->parent() ? dragged->parent()->text(0) : QString();
    const QString targetParent = target->parent() ? target->parent()->text(0) : QString();
    // Same parent: section on section reorders sections, and chapter on chapter reorders a section
    // or the chapters under the book. The parent checks keep the book node out.
    if (draggedParent == targetParent && dragged->parent() && target->parent()) {
        if (isNode(dragged, TTreeImage::Section) && isNode(target, TTreeImage::Section)) {
            moveSection(dragged, target);
        } else if (isNode(dragged, TTreeImage::Chapter) && isNode(target, TTreeImage::Chapter)) {
            moveChapterWithinSection(dragged, target);
        }
        return;
    }
    // A chapter dropped on another section moves into it; other nodes dropped on a section do
    // nothing.
    if (target->parent() == book && isNode(target, TTreeImage::Section)) {
        if (isNode(dragged, TTreeImage::Chapter)) moveChapterToSection(dragged, target);
        return;
    }
    // Other drops on a chapter only explain why nothing happened.
    if (isNode(target, TTreeImage::Chapter)) {
        if (dragged == book)
            ShowError(QStringLiteral("You cannot add your book to one of its own chapters!"));
        else if (isNode(dragged, TTreeImage::Section))
            ShowError(QStringLiteral("You cannot place a section within another section (yet!)"));
        else
            ShowInformation(QStringLiteral("To move a chapter to another section, you must drop it on\r\n"
                                           "the intended section before adjusting its placement"));
    }
}

void TChapterForm::moveSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    // Indexes are found by name, so the tree and Sections must hold the same names.
    const int to = m_project.SectionIndex(target->text(0));
    // The section takes the place the target had: before it when moved up, after it when
    // moved down. The tree shows the new order at once.
    if (!m_project.MoveSection(m_project.SectionIndex(dragged->text(0)), to)) return;
    QTreeWidgetItem* book = bookNode();
    QTreeWidgetItem* node = book->takeChild(book->indexOfChild(dragged));
    // The node is put back at the section's new index in Sections, so the tree's section order
    // follows the project's.
    book->insertChild(to, node);
    node->setExpanded(true);
    // The box is refilled in the new order.
    SectionBoxChanged();
    TreeView1->setCurrentItem(node);
}

void TChapterForm::moveChapterWithinSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    // A chapter directly under the book belongs to a project without sections.
    const bool anonymous = dragged->parent() == bookNode();
    const QString section = anonymous ? QString() : dragged->parent()->text(0);
    const int remembered = m_project.CurrentSection;
    const int index = anonymous ? -1 : m_project.SectionIndex(section);
    // switched is true when the chapter's section is not the one loaded in the grid.
    const bool switched = !anonymous && index != remembered;
    if (switched) {
        // Cancel on the save question, or an unknown section, stops the move before anything
        // changes.
        if (index < 0 || !AskToSaveSection()) return;
        selectSection(index);
    }
    // Both rows are looked up from the end of the list when the stored row no longer matches.
    const int from = rowOf(dragged, true);
    const int before = rowOf(target, true);
    m_project.MoveChapterBefore(from, before);
    ResetSection(section);
    if (switched) {
        // The other section's reordered list is saved into the project before the form goes back,
        // since only the current section's list is kept in memory.
        m_project.SaveToProject();
        selectSection(remembered);
    }
}

void TChapterForm::moveChapterToSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    const int remembered = m_project.CurrentSection;
    const int source = m_project.SectionIndex(dragged->parent()->text(0));
    const int destination = m_project.SectionIndex(target->text(0));
    // Both sections must be found by name before anything changes.
    if (source < 0 || destination < 0) return;
    // Both lists are stored: an untitled project needs its file first.
    if (m_project.FileName.isEmpty() && !SaveAsCommand(m_project)) return;
    // Leaving the current list for the source section asks about its changes first.
    if (source != remembered && !AskToSaveSection()) return;
    if (source != m_project.CurrentSection) selectSection(source);
    // The first row with the name is taken when the stored row no longer matches.
    const int at = rowOf(dragged, false);
    if (at < 0) {
        // With no matching row, the form goes back to the section it started on and nothing moves.
        if (remembered != m_project.CurrentSection) selectSection(remembered);
        return;
    }
    const TChapterEntry moved = m_project.TakeChapterOut(at);
    // The source list, less the chapter, is saved into the project before switching, since
    // switching loads the destination's list.
    m_project.SaveToProject();
    ResetSection(m_project.Sections[source].Name);

    selectSection(destination);
    // The chapter is appended to the destination's list, which is saved into the project before
    // the form returns to its first section.
    m_project.AppendMovedChapter(moved);
    m_project.SaveToProject();
    ResetSection(m_project.Sections[destination].Name);
    // The form ends on the section it started on; ResetSection has already remade the nodes of
    // both changed sections.
    selectSection(remembered);
}
