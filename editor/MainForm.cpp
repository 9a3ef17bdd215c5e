/*
 * The chapter editor's main window builds its menus, tool bar and status panels around a
 * TRichEdit, and runs the file commands: new, open, save, save as plain text with a warning about
 * what is lost, insert a file, print, recent files and dropped files. Each command that would
 * replace the text passes through CheckFileSave first. The window also owns the book compiler and
 * the EPUB exporter, and forwards the project's busy, progress and report calls to its other
 * windows when they exist. Stored settings are read by FormShow, which is queued after the first
 * show, and written on close. An unattended /COMPILE run on the command line ends through
 * closeEvent with the compile's exit code.
 */
#include "editor/MainForm.h"

#include "archive/ArchivePasswords.h"
#include "baggage/BaggageForm.h"
#include "compiler/CompilerSupport.h"
#include "compiler/ConsoleDialogs.h"
#include "compiler/EpubDetailsForm.h"
#include "compiler/PrintForm.h"
#include "compiler/ProgressForm.h"
#include "editor/EditorDisplay.h"
#include "editor/MenuPictures.h"
#include "editor/Spelling.h"
#include "organiser/ChapterForm.h"
#include "platform/Commands.h"
#include "platform/Errors.h"
#include "platform/FormStorage.h"
#include "platform/Help.h"
#include "platform/TextLines.h"
#include "platform/ToolIcons.h"
#include "platform/WidgetHints.h"
#include "project/BookProject.h"
#include "project/BookTargetMenu.h"
#include "project/PrefsForm.h"
#include "project/UnpackForm.h"
#include "richtext/DocumentPrint.h"
#include "richtext/RichEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPagedPaintDevice>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

namespace {

// The window-title suffix, shown after the file name.
const QString kAppTitle = QStringLiteral("Tarnwick Pro");
// The name of a document that was never saved. FileSave and AddToChaptersMiClick compare
// m_fileName with it to choose Save As; a real path is always longer, so only this bare string
// matches.
const QString kUntitled = QStringLiteral("Untitled");
// Pairs of description|pattern, used by both the Open and the Save dialog.
const QString kChapterFilter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");

// RTF by its opening, or text: no NUL byte in its first 64 KiB (archives, programs and
// pictures all have them early).
bool IsChapterContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true; // the load reports why it cannot read the file
    const QByteArray head = file.read(64 * 1024);
    // A file that opens with "{\rtf" passes even when NUL bytes follow; any other file is refused
    // only for a NUL in the bytes read.
    if (head.startsWith("{\\rtf")) return true;
    return !head.contains('\0');
}

} // namespace

// The order of the build calls matters: the editor exists before them, buildMenus makes InsertMi
// and ToolsMi for later calls, buildFormatting makes Format for buildBars, and buildMenuPictures
// needs every button and item built before it.
TMainForm::TMainForm(const TMainFormContext& context, QWidget* parent)
    : QMainWindow(parent), m_context(context),
      m_storage(std::make_unique<TFormStorage>(QStringLiteral("TMainForm"), context.IniPath))
{
    // The editor with its document "Untitled", menus, tool bar and status line.
    setObjectName(QStringLiteral("MainForm"));
    Editor = new TRichEdit(this);
    setCentralWidget(Editor);
    OpenDialog.Filter = kChapterFilter;
    OpenDialog.Options = ofPathMustExist | ofFileMustExist;
    SaveDialog.Filter = kChapterFilter;
    SaveDialog.DefaultExt = QStringLiteral("rtf");
    SaveDialog.Options = ofOverwritePrompt | ofPathMustExist;
    buildMenus();
    buildToolBar();
    buildStatusBar();
    buildEditing();
    buildFormatting();
    buildViewMenu();
    buildBars();
    buildMenuPictures();
    buildLinkCommands();
    buildWordCount();
    // The default font is set after the build calls; FileNew later reads it back for the typing
    // format.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    Editor->document()->setDefaultFont(font);
    new TEditorDisplay(*this); // View > Hidden Text and Zoom
    // Gives the window title and the document title before any file is loaded.
    SetFileName(kUntitled);
    // A caret move and a selection change both refresh the format bar and the commands through
    // SelectionChange.
    Commands::connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChange(); });
    Commands::connect(Editor, &QTextEdit::selectionChanged, this, [this] { SelectionChange(); });
    Commands::connect(Editor->document(), &QTextDocument::modificationChanged, this,
                      [this] { UpdateModified(); });
    setAcceptDrops(true);
    Editor->setAcceptDrops(false); // files dropped anywhere on the window open in the editor
    resize(760, 560);

    // Each compilation makes its own working folder. The current folder is left alone:
    // the program finds its own files by their absolute paths, and the file dialogs start
    // in their last folder or the user's documents.
    // The book compiler with the support archive.
    Compiler = std::make_unique<TBookCompiler>(*m_context.Project, this);
    // The support archive is looked for in the program's own folder, not in the current folder.
    Compiler->SupportArchive =
        QFileInfo(m_context.ProgramPath).absoluteDir().filePath(QStringLiteral("kivarune.dll"));
    Compiler->OpenProjectCommand = [this] { OpenProjectCommand(); };
    // The compiler's unzip, the compiler and the exporter all use the same archive path.
    Compiler->VCLUnZip.SetZipName(Compiler->SupportArchive);
    EpubExporter = std::make_unique<TEpubExport>(*m_context.Project, this);
    EpubExporter->SupportArchive = Compiler->SupportArchive;
    EpubExporter->OpenProjectCommand = [this] { OpenProjectCommand(); };
    // The EPUB details dialog opens with this window as its parent.
    EpubExporter->AskDetails = [this](const QString& project, TEpubExport::TDetails& details) {
        return AskEpubDetails(this, project, details);
    };
    ATShell1 = std::make_unique<TATShell>(*m_context.Registry, m_context.DataFolder, m_context.ConfigFolder);
    // The window registers as the project's views; the destructor undoes this only while it is
    // still the registered one.
    m_context.Project->SetViews(this);
    // Spelling as the author types, and the Spelling commands of the Tools menu.
    new TSpelling(*this, {m_context.Project, m_context.IniPath, m_context.DataFolder});
    // The first enabling of the commands: there is no selection yet, so cut, copy and Save
    // Selected start disabled with their reason.
    UpdateCommands();
}

TMainForm::~TMainForm()
{
    // A later window that registered itself is left registered.
    if (m_context.Project->Views() == this) m_context.Project->SetViews(nullptr);
}

void TMainForm::buildMenus()
{
    FileMi = menuBar()->addMenu(QStringLiteral("&File"));
    FileMi->setObjectName(QStringLiteral("FileMi"));
    FileNewItem =
        Commands::action(this, QStringLiteral("FileNewItem"), QStringLiteral("&New"), [this] { FileNew(); });
    FileNewItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    FileNewItem->setStatusTip(QStringLiteral("Create a new file"));
    FileOpenItem = Commands::action(this, QStringLiteral("FileOpenItem"), QStringLiteral("&Open..."),
                                    [this] { FileOpen(); });
    FileOpenItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    FileOpenItem->setStatusTip(QStringLiteral("Open an existing file"));
    FileSaveItem = Commands::action(this, QStringLiteral("FileSaveItem"), QStringLiteral("&Save"),
                                    [this] { FileSave(); });
    FileSaveItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    FileSaveItem->setStatusTip(QStringLiteral("Save current file"));
    FileSaveAsItem = Commands::action(this, QStringLiteral("FileSaveAsItem"), QStringLiteral("Save &As..."),
                                      [this] { FileSaveAs(); });
    FileSaveAsItem->setStatusTip(QStringLiteral("Save current file under a new name"));
    FileSaveSelItem = Commands::action(this, QStringLiteral("FileSaveSelItem"),
                                       QStringLiteral("Save Selec&ted..."), [this] { FileSaveSelected(); });
    AddToChaptersMi =
        Commands::action(this, QStringLiteral("AddToChaptersMi"), QStringLiteral("Add To &Chapters"),
                         [this] { AddToChaptersMiClick(); });
    FilePrintItem = Commands::action(this, QStringLiteral("FilePrintItem"), QStringLiteral("&Print"),
                                     [this] { FilePrint(); });
    FilePrintItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    FilePrintItem->setStatusTip(QStringLiteral("Print current file"));
    FileExitItem = Commands::action(this, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                                    [this] { FileExit(); });
    FileExitItem->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    FileExitItem->setStatusTip(QStringLiteral("Exit this application"));
    FileMi->addActions({FileNewItem, FileOpenItem, FileSaveItem, FileSaveAsItem, FileSaveSelItem});
    FileMi->addSeparator();
    FileMi->addAction(AddToChaptersMi);
    FileMi->addSeparator();
    FileMi->addAction(FilePrintItem);
    FileMi->addSeparator();
    // The ReOpen submenu is filled by RebuildRecentMenu and disabled while the list is empty.
    ReOpenMi = FileMi->addMenu(QStringLiteral("&ReOpen"));
    ReOpenMi->setObjectName(QStringLiteral("ReOpenMi"));
    FileMi->addSeparator();
    FileMi->addAction(FileExitItem);
    // Menus show their items' tool tips here, so the reason that UpdateCommands puts on a disabled
    // item can be seen.
    FileMi->setToolTipsVisible(true);

    InsertMi = menuBar()->addMenu(QStringLiteral("&Insert"));
    InsertMi->setObjectName(QStringLiteral("InsertMi"));
    InsertTextMi = Commands::action(this, QStringLiteral("InsertTextMi"), QStringLiteral("&Text..."),
                                    [this] { InsertTextMiClick(); });
    InsertMi->addAction(InsertTextMi);
    DateTimeMenuItem = InsertMi->addMenu(QStringLiteral("&Date / Time"));
    DateTimeMenuItem->setObjectName(QStringLiteral("DateTimeMenuItem"));
    DateTimeMi = Commands::action(this, QStringLiteral("DateTimeMi"), QStringLiteral("Date && &Time"),
                                  [this] { DateTimeMiClick(); });
    DateMi =
        Commands::action(this, QStringLiteral("DateMi"), QStringLiteral("D&ate"), [this] { DateMiClick(); });
    TimeMi =
        Commands::action(this, QStringLiteral("TimeMi"), QStringLiteral("Ti&me"), [this] { TimeMiClick(); });
    DateTimeMenuItem->addActions({DateTimeMi, DateMi, TimeMi});

    ToolsMi = menuBar()->addMenu(QStringLiteral("&Tools"));
    ToolsMi->setObjectName(QStringLiteral("ToolsMi"));
    // CheckAss runs each time the Tools menu opens, so the Associate item can appear before the
    // menu is drawn.
    Commands::connect(ToolsMi, &QMenu::aboutToShow, this, [this] { ToolsMiClick(); });
    ArrangeChaptersMi =
        Commands::action(this, QStringLiteral("ArrangeChaptersMi"), QStringLiteral("&Arrange Chapters"),
                         [this] { ArrangeChaptersMiClick(); });
    EditBaggageMi = Commands::action(this, QStringLiteral("EditBaggageMi"), QStringLiteral("Edit &Baggage"),
                                     [this] { EditBaggageMiClick(); });
    SetBookPrefsMi = Commands::action(this, QStringLiteral("SetBookPrefsMi"),
                                      QStringLiteral("&Set Book Prefs"), [this] { SetBookPrefsMiClick(); });
    CreateBookMi = Commands::action(this, QStringLiteral("CreateBookMi"), QStringLiteral("&Create Book"),
                                    [this] { CreateBookMiClick(); });
    ToolsMi->addActions({ArrangeChaptersMi, EditBaggageMi, SetBookPrefsMi});
    ToolsMi->addSeparator();
    ToolsMi->addAction(CreateBookMi);
    // The lambda reads Compiler only when it is called; Compiler is still null at this point in
    // the constructor.
    BookForMi = AddBookTargetMenu(ToolsMi, *m_context.Project, [this] { return Compiler->SupportArchive; });
    ExportEpubMi = Commands::action(this, QStringLiteral("ExportEpubMi"), QStringLiteral("Export &EPUB..."),
                                    [this] { ExportEpubMiClick(); });
    ExportEpubMi->setStatusTip(QStringLiteral("Export the project as an EPUB book for e-readers"));
    ToolsMi->addAction(ExportEpubMi);
    // N10 is the anchor before which buildBars inserts the bar-editing commands.
    N10 = ToolsMi->addSeparator();
    N10->setObjectName(QStringLiteral("N10"));
    FileAssMi = Commands::action(this, QStringLiteral("FileAssMi"), QStringLiteral("Associate &Projects"),
                                 [this] { FileAssMiClick(); });
    ToolsMi->addAction(FileAssMi);
    // Both are hidden until the association is found missing or pointing elsewhere.
    N10->setVisible(false);
    // Only CheckAss shows these two, and FileAssMiClick hides them again.
    FileAssMi->setVisible(false);

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMi = Commands::action(this, QStringLiteral("HelpMi"), QStringLiteral("Help &Topics"),
                              [this] { HelpMiClick(); });
    HelpMi->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works anywhere in this window, not only in the menu.
    HelpMi->setShortcutContext(Qt::WindowShortcut);
    HelponHelpMi = Commands::action(this, QStringLiteral("HelponHelpMi"), QStringLiteral("Help &on Help"),
                                    [this] { HelponHelpMiClick(); });
    HelpAboutItem = Commands::action(this, QStringLiteral("HelpAboutItem"), QStringLiteral("&About..."),
                                     [this] { HelpAbout(); });
    HelpAboutItem->setStatusTip(QStringLiteral("Show program information"));
    HelpMenu->addActions({HelpMi, HelponHelpMi});
    HelpMenu->addSeparator();
    HelpMenu->addAction(HelpAboutItem);
    // F1 anywhere in the window that has no topic of its own opens the editor's.
    setProperty("HelpContext", HelpContentsContext);
}

void TMainForm::buildToolBar()
{
    SpeedBar = addToolBar(QStringLiteral("SpeedBar"));
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->setIconSize(QSize(24, 24));
    // The hint reads "short|long": the item's text is the part before the bar, so "New|Create a
    // new document" gives "New", while Hints::set receives the whole hint.
    auto button = [this](const QString& name, TToolIcon icon, const QString& hint, auto handler) {
        QAction* a = Commands::action(this, name, hint.section(u'|', 0, 0), handler);
        a->setIcon(ToolIcon(icon));
        Hints::set(a, hint);
        SpeedBar->addAction(a);
        return a;
    };
    NewBtn = button(QStringLiteral("NewBtn"), TToolIcon::New, QStringLiteral("New|Create a new document"),
                    [this] { FileNew(); });
    OpenBtn = button(QStringLiteral("OpenBtn"), TToolIcon::Open,
                     QStringLiteral("Open|Open an existing file (rich text format or ascii)"),
                     [this] { FileOpen(); });
    SaveBtn = button(QStringLiteral("SaveBtn"), TToolIcon::Save, QStringLiteral("Save|Save the current file"),
                     [this] { FileSave(); });
    PrintBtn = button(QStringLiteral("PrintBtn"), TToolIcon::Print,
                      QStringLiteral("Print|Send current file to printer"), [this] { FilePrint(); });
    SpeedBar->addSeparator();
    TextBtn = button(QStringLiteral("TextBtn"), TToolIcon::InsertText,
                     QStringLiteral("Insert text|Insert text at the cursor position"),
                     [this] { InsertTextMiClick(); });
    SpeedBar->addSeparator();
    ArrangeChaptersBtn =
        button(QStringLiteral("ArrangeChaptersBtn"), TToolIcon::ArrangeChapters,
               QStringLiteral("Arrange chapters|Arrange chapters"), [this] { ArrangeChaptersMiClick(); });
    EditBaggageBtn =
        button(QStringLiteral("EditBaggageBtn"), TToolIcon::EditBaggage,
               QStringLiteral("Edit baggage section|Edit baggage section (best to load project first)"),
               [this] { EditBaggageMiClick(); });
    SetBookPrefsBtn = button(QStringLiteral("SetBookPrefsBtn"), TToolIcon::BookPrefs,
                             QStringLiteral("Set book preferences|Set book preferences"),
                             [this] { SetBookPrefsMiClick(); });
    CreateBookBtn = button(QStringLiteral("CreateBookBtn"), TToolIcon::CreateBook,
                           QStringLiteral("Create book|Create book"), [this] { CreateBookMiClick(); });
    SpeedBar->addSeparator();
    HelpBtn = button(QStringLiteral("HelpBtn"), TToolIcon::Help,
                     QStringLiteral("Help|Fetch help for Tarnwick Pro"), [this] { HelpMiClick(); });
}

void TMainForm::buildStatusBar()
{
    // A panel is as wide as the design has it, or as its widest text needs in the font the
    // desktop gives it (a caret in line 10,000 and beyond, say).
    auto panel = [this](const QString& name, int width, Qt::Alignment align, const QString& widest) {
        // Each panel is fixed in width: its frame and margin on both sides plus 10, added to the
        // advance of its widest text, or the design width if that is larger.
        auto* label = new QLabel(this);
        label->setObjectName(name);
        const int margins = 2 * label->frameWidth() + 2 * label->margin() + 10;
        label->setFixedWidth(std::max(width, label->fontMetrics().horizontalAdvance(widest) + margins));
        label->setAlignment(align | Qt::AlignVCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(label);
        return label;
    };
    CaretPanel =
        panel(QStringLiteral("CaretPanel"), 120, Qt::AlignLeft, QStringLiteral("Line: 999999  Col: 99999"));
    ModifiedPanel = panel(QStringLiteral("ModifiedPanel"), 60, Qt::AlignHCenter, QStringLiteral("Modified"));
    // With no sample text, the advance is 0, so this panel keeps its design width of 50.
    ThirdPanel = panel(QStringLiteral("ThirdPanel"), 50, Qt::AlignLeft, QString());
    ProjectPanel = new QLabel(this);
    ProjectPanel->setObjectName(QStringLiteral("ProjectPanel"));
    ProjectPanel->setToolTip(QStringLiteral("The open project"));
    statusBar()->addPermanentWidget(ProjectPanel);
    // Until a project is loaded, the project panel shows the untitled name.
    ShowProjectName(UntitledProjectName);
    UpdateCursorPos();
}

// --- the document --------------------------------------------------------------------

void TMainForm::SetFileName(const QString& path)
{
    // m_fileName keeps the whole path; the title bar and the document title show the file name
    // alone.
    m_fileName = path;
    const QString shortName = QFileInfo(path).fileName();
    Editor->document()->setMetaInformation(QTextDocument::DocumentTitle, shortName);
    setWindowTitle(QStringLiteral("%1 - %2").arg(shortName, kAppTitle));
}

void TMainForm::FocusEditor()
{
    // A hidden editor (the window is hidden while the chapters are arranged) or a disabled one
    // does not take the focus.
    if (Editor->isVisible() && Editor->isEnabled()) Editor->setFocus();
}

void TMainForm::UpdateCursorPos()
{
    CaretPanel->setText(QString::asprintf("Line: %3d  Col: %3d", Editor->CaretLine(), Editor->CaretColumn()));
}

void TMainForm::UpdateModified()
{
    ModifiedPanel->setText(Editor->Modified() ? QStringLiteral("Modified") : QString());
}

void TMainForm::UpdateCommands()
{
    const bool selected = Editor->textCursor().hasSelection();
    // A disabled command's tool tip says why.
    auto enable = [](QAction* a, bool enabled, const QString& why) {
        // The item's own tool tip is stored once in BaseToolTip before the first change, so
        // enabling the item again restores it rather than keeping the reason.
        if (!a->property("BaseToolTip").isValid()) a->setProperty("BaseToolTip", a->toolTip());
        a->setEnabled(enabled);
        a->setToolTip(enabled ? a->property("BaseToolTip").toString() : why);
    };
    for (QAction* a : {FileSaveSelItem, EditCutItem, CutBtn, CutItm, EditCopyItem, CopyBtn, CopyItm})
        enable(a, selected, QStringLiteral("Select some text first"));
    // Object properties need a single selected picture or object, not merely a selection.
    enable(EditObjPropsItem, Editor->SelectedObject().has_value(),
           QStringLiteral("Select a single picture or object first"));
}

bool TMainForm::CheckFileSave()
{
    // Yes saves, which for an untitled document is Save As. No goes on and drops the changes.
    // Cancel, or closing the question, stops the command. The editor is refocused in every case.
    bool go = true;
    if (Editor->Modified()) {
        switch (Dialogs().MessageDlg(QStringLiteral("Save changes to\r\n") + m_fileName,
                                     TMsgDlgType::mtConfirmation, mbYesNoCancel)) {
        case mbYes:
            FileSave();
            go = !Editor->Modified(); // a cancelled Save As keeps the changes and stops
            break;
        case mbNo:
            break;
        default:
            go = false;
        }
    }
    FocusEditor();
    return go;
}

void TMainForm::LoadFile(const QString& path)
{
    // A project never enters the editor: one keystroke and Save would write RTF over it.
    if (QFileInfo(path).suffix().compare(QLatin1String("twk"), Qt::CaseInsensitive) == 0) {
        // A project file goes to the project, not to the editor; the extension test ignores case.
        m_context.Project->LoadProject(path);
        return;
    }
    // A file that is neither RTF nor text is reported and left unopened, so the editor's current
    // text and name stay as they were.
    if (!IsChapterContent(path)) {
        ShowError(QStringLiteral(
                      "%1 is neither a rich-text (RTF) nor a plain-text file, so it is not opened in the "
                      "editor (saving it from there would destroy it).")
                      .arg(QDir::toNativeSeparators(path)));
        return;
    }
    Editor->LoadFromFile(path);
    // Only a file that reached the editor joins the recent list.
    RecentFiles.Add(path);
    RebuildRecentMenu();
    SetFileName(path);
    FocusEditor();
    // Cleared after the load, so the freshly loaded text does not count as changed.
    Editor->SetModified(false);
    UpdateModified();
    UpdateCursorPos();
}

bool TMainForm::RestoreDocument(const QByteArray& rtf, const QString& fileName)
{
    // When the author cancels the save question, nothing is restored and the result is false.
    if (!CheckFileSave()) return false;
    QBuffer stream;
    stream.setData(rtf);
    stream.open(QIODevice::ReadOnly);
    TRichTextBuffer& buffer = Editor->Buffer();
    const bool plain = buffer.PlainText();
    // The destructor restores the buffer's plain-text mode on every way out, an exception from
    // LoadFromStream included.
    struct Reset
    {
        TRichTextBuffer& b;
        bool plain;
        ~Reset() { b.SetPlainText(plain); }
    } reset{buffer, plain};
    // Whole-document, rich-text mode, so the stream replaces all the text and is read as RTF.
    buffer.SetSelectionOnly(false);
    buffer.SetPlainText(false);
    buffer.LoadFromStream(stream);
    // The caret goes to the start of the restored text.
    Editor->setTextCursor(QTextCursor(Editor->document()));
    SetFileName(fileName.isEmpty() ? kUntitled : fileName);
    // The restored text is marked changed, so closing or opening another file asks for it to be
    // saved.
    Editor->SetModified(true);
    UpdateModified();
    UpdateCursorPos();
    FocusEditor();
    return true;
}

void TMainForm::SaveTo(const QString& path)
{
    // The loss is measured before the save, while the buffer still has what plain text cannot
    // keep.
    const bool lossy = IsPlainTextName(path) && Editor->Buffer().PlainTextLoss().Any();
    Editor->SaveToFile(path);
    if (!lossy) return;
    // The window shows what the file now holds, not what it no longer has.
    const int caret = Editor->textCursor().position();
    Editor->LoadFromFile(path);
    QTextCursor cursor = Editor->textCursor();
    // The caret is kept where it was, if it still fits. characterCount includes the final
    // paragraph separator, so the last valid position is count - 1: a caret at 500 in a reloaded
    // text of 300 characters goes to 300.
    cursor.setPosition(std::min(caret, Editor->document()->characterCount() - 1));
    Editor->setTextCursor(cursor);
}

bool TMainForm::IsPlainTextName(const QString& path)
{
    // Only the .txt extension, in any case, counts as plain text.
    return QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

QString TMainForm::PlainTextLossText(const RichText::TPlainTextLoss& loss, const QString& fileName)
{
    QStringList lost;
    // One lost character has its own wording; for 3, the text reads "3 characters … (such as …)".
    if (loss.LostCharacters == 1)
        lost << QStringLiteral("1 character that plain text cannot hold (%1) will become \"?\".")
                    .arg(loss.Examples);
    else if (loss.LostCharacters > 1)
        lost << QStringLiteral("%1 characters that plain text cannot hold (such as %2) will become \"?\".")
                    .arg(loss.LostCharacters)
                    .arg(loss.Examples);
    if (loss.Formatting)
        lost << QStringLiteral("The formatting (fonts, styles, colours, paragraphs) will be lost.");
    if (loss.Pictures) lost << QStringLiteral("The pictures and objects will be left out.");
    if (loss.HiddenText) lost << QStringLiteral("Hidden text will be left out.");
    // The file's name alone is shown, followed by one line for each kind of loss.
    return QStringLiteral(
               "%1 is a plain-text file, which keeps only the words.\n\n%2\n\nThe editor will then "
               "show the text as it was saved. Save as plain text?")
        .arg(QFileInfo(fileName).fileName(), lost.join(u'\n'));
}

bool TMainForm::ConfirmPlainTextSave(const QString& path)
{
    if (!IsPlainTextName(path)) return true;
    const RichText::TPlainTextLoss loss = Editor->Buffer().PlainTextLoss();
    if (!loss.Any()) return true;
    // An answer of 0, Save, is the only one that saves; closing the question gives no choice and
    // saves nothing.
    const std::optional<int> choice =
        Dialogs().AskChoice(QStringLiteral("Save as Plain Text"), PlainTextLossText(loss, path),
                            {QStringLiteral("&Save"), QStringLiteral("Cancel")});
    return choice && *choice == 0;
}

void TMainForm::FileNew()
{
    if (!CheckFileSave()) return;
    SetFileName(kUntitled);
    // The text is cleared before the typing format is set, so new typing starts in the document's
    // default font in black.
    Editor->clear();
    Editor->setReadOnly(false);
    QTextCharFormat format;
    format.setFont(Editor->document()->defaultFont());
    format.setForeground(Qt::black);
    Editor->setCurrentCharFormat(format);
    Editor->SetModified(false);
    UpdateModified();
    // Refreshes whatever follows a change of text and of selection, as a user's edit would.
    RichEditChange();
    SelectionChange();
}

void TMainForm::FileOpen()
{
    if (!CheckFileSave()) return;
    if (!Dialogs().Execute(OpenDialog, TFileDialogKind::Open)) return;
    // The Open dialog starts in the folder of the last opened file, and SaveStored keeps that
    // folder.
    OpenDialog.InitialDir = QFileInfo(OpenDialog.FileName).absolutePath();
    LoadFile(OpenDialog.FileName);
}

void TMainForm::FileSave()
{
    // An untitled document has no path to write to, so Save becomes Save As.
    if (m_fileName == kUntitled) {
        FileSaveAs();
        return;
    }
    // Declining the plain-text warning saves nothing and leaves the document marked changed.
    if (!ConfirmPlainTextSave(m_fileName)) return;
    SaveTo(m_fileName);
    Editor->SetModified(false);
    UpdateModified();
}

void TMainForm::FileSaveAs()
{
    // A cancelled dialog or a declined warning changes nothing except the focus.
    const bool chosen = Dialogs().Execute(SaveDialog, TFileDialogKind::Save);
    if (chosen && ConfirmPlainTextSave(SaveDialog.FileName)) {
        SaveDialog.InitialDir = QFileInfo(SaveDialog.FileName).absolutePath();
        SaveTo(SaveDialog.FileName);
        // The new name is taken only after the save succeeds, and it joins the recent list.
        SetFileName(SaveDialog.FileName);
        RecentFiles.Add(SaveDialog.FileName);
        RebuildRecentMenu();
        Editor->SetModified(false);
        UpdateModified();
    }
    FocusEditor();
}

void TMainForm::FileSaveSelected()
{
    if (!Editor->textCursor().hasSelection()) return;
    if (!Dialogs().Execute(SaveDialog, TFileDialogKind::Save)) return;
    SaveDialog.InitialDir = QFileInfo(SaveDialog.FileName).absolutePath();
    TRichTextBuffer& buffer = Editor->Buffer();
    // The buffer works on the selection alone until `reset` clears the flag on every return below,
    // a declined warning included. The editor's file name and modified state are untouched.
    buffer.SetSelectionOnly(true);
    struct Reset
    {
        TRichTextBuffer& b;
        ~Reset() { b.SetSelectionOnly(false); }
    } reset{buffer};
    if (!ConfirmPlainTextSave(SaveDialog.FileName)) return;
    buffer.SaveToFile(SaveDialog.FileName);
}

QString TMainForm::DefaultPdfPath() const
{
    // The PDF goes beside the file, or into the documents folder for an untitled document or a
    // relative path. The last extension is dropped: "/books/ch1.rtf" gives "/books/ch1.pdf", and
    // "Untitled" gives "Untitled.pdf" in the documents folder.
    const QFileInfo file(m_fileName);
    const QString folder =
        m_fileName == kUntitled || file.isRelative() ? DocumentsFolder() : file.absolutePath();
    const QString base = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
    return QDir(folder).filePath(base + QStringLiteral(".pdf"));
}

void TMainForm::FilePrint()
{
    // The job is named by the file name alone.
    std::unique_ptr<QPagedPaintDevice> device =
        Dialogs().PickPrinter(QFileInfo(m_fileName).fileName(), DefaultPdfPath());
    // No device: the author cancelled the choice of printer.
    if (!device) return;
    PrintDocument(*Editor->document(), *device);
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::RebuildRecentMenu()
{
    // Items are numbered from 1 and named ReOpen1, ReOpen2, and so on. Each lambda holds its own
    // path by value.
    ReOpenMi->clear();
    const QStringList files = RecentFiles.Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QAction* a = ReOpenMi->addAction(TRecentFiles::Caption(i + 1, file));
        a->setObjectName(QStringLiteral("ReOpen%1").arg(i + 1));
        Commands::connect(a, &QAction::triggered, this, [this, file] { RecentFilesClick(file); });
    }
    ReOpenMi->setEnabled(!files.isEmpty());
}

void TMainForm::RecentFilesClick(const QString& file)
{
    // The entry is removed before the save question; when the file loads, LoadFile adds it back.
    RecentFiles.Remove(file);
    RebuildRecentMenu();
    if (!CheckFileSave()) return;
    LoadFile(file);
}

void TMainForm::OpenDroppedFile(const QString& path)
{
    // An empty path, or one longer than 260 characters, is ignored.
    if (path.isEmpty() || path.size() > 260) return;
    // The window comes to the front so that the save question appears over it.
    QApplication::setActiveWindow(this);
    raise();
    if (!CheckFileSave()) return;
    LoadFile(path);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; the URLs are checked for a local file only at the
    // drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    Guarded([this, urls] { FilesDropped(urls); });
}

void TMainForm::FilesDropped(const QList<QUrl>& urls)
{
    // Only the first dropped file counts.
    if (!urls.isEmpty() && urls.first().isLocalFile()) OpenDroppedFile(urls.first().toLocalFile());
}

void TMainForm::InsertTextMiClick()
{
    const bool chosen = Dialogs().Execute(OpenDialog, TFileDialogKind::Open);
    if (chosen) {
        OpenDialog.InitialDir = QFileInfo(OpenDialog.FileName).absolutePath();
        // The file passes through the conversion buffer and lands at the caret, replacing
        // the selection; the author's clipboard is left as it was.
        struct Empty
        {
            TRichTextBuffer& b;
            ~Empty()
            {
                b.Clear();
                b.SetPlainText(false);
            }
        } empty{ConversionBuffer};
        // Rich-text mode, so an RTF file keeps its formatting; `empty` clears the buffer on every
        // way out.
        ConversionBuffer.SetPlainText(false);
        ConversionBuffer.LoadFromFile(OpenDialog.FileName);
        const QTextDocumentFragment fragment(ConversionBuffer.Document());
        QTextCursor cursor = Editor->textCursor();
        // insertFragment replaces the selection with the whole converted file.
        cursor.insertFragment(fragment);
        Editor->setTextCursor(cursor);
    }
    FocusEditor();
}

void TMainForm::DateTimeMiClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The short date and the long time in the user's locale, joined by one space.
    Editor->insertPlainText(QLocale().toString(now.date(), QLocale::ShortFormat) + u' ' +
                            QLocale().toString(now.time(), QLocale::LongFormat));
}

void TMainForm::DateMiClick()
{
    Editor->insertPlainText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
}

void TMainForm::TimeMiClick()
{
    Editor->insertPlainText(QLocale().toString(QTime::currentTime(), QLocale::LongFormat));
}

void TMainForm::AddToChaptersMiClick()
{
    TBookProject& project = *m_context.Project;
    // A chapter is a file: a document never saved has none, and the book is made from
    // what is on disk. Cancel adds nothing.
    if (m_fileName == kUntitled) {
        // When Save As is cancelled, the name is still untitled and no chapter is added.
        FileSaveAs();
        if (m_fileName == kUntitled) return;
    } else if (!CheckFileSave()) {
        return;
    }
    // A path the chapter list cannot store is refused before anything changes.
    const QString fileProblem =
        ChapterCellProblem(m_fileName, QStringLiteral("The chapter file %1").arg(QuotedValue(m_fileName)));
    // A refused path changes nothing in the project.
    if (!fileProblem.isEmpty()) {
        ShowError(fileProblem);
        return;
    }
    // An empty last row is reused, otherwise a new row is added; last() needs at least one row in
    // Chapters.
    if (!project.Chapters.last().ChapterFile.isEmpty()) project.Chapters.append(project.EmptyRow());
    TChapterEntry& row = project.Chapters.last();
    row.ChapterFile = m_fileName;
    project.SectionModified = true;
    // The suggested name counts the rows: with 4 rows, "Chapter 4".
    const int number = int(project.Chapters.size());
    QString preset = QStringLiteral("Chapter %1").arg(number);
    // A refused name is shown and offered again as the preset. Cancel ends the loop and leaves the
    // row with its file but no name from here.
    while (auto name = Dialogs().InputQuery(QStringLiteral("Name For This Chapter ?"), QString(), preset)) {
        const QString problem =
            ChapterCellProblem(*name, QStringLiteral("The chapter name %1").arg(QuotedValue(*name)));
        if (problem.isEmpty()) {
            project.Chapters.last().ChapterName = *name;
            break;
        }
        ShowError(problem);
        preset = *name;
    }
    // The views are reset to the current section's name, or to an empty name when there are no
    // sections.
    if (TProjectViews* views = project.Views())
        views->ResetSection(project.Sections.isEmpty() ? QString()
                                                       : project.Sections[project.CurrentSection].Name);
    if (project.FileName.isEmpty())
        ShowInformation(QStringLiteral("The current project is unnamed and unsaved"));
}

void TMainForm::OpenProjectCommand()
{
    TFileDialog open;
    open.Title = QStringLiteral("Open Tarnwick Pro Project");
    open.Filter = QStringLiteral("Tarnwick Pro Project (*.twk)|*.twk|Tarnwick Project (*.twc)|*.twc");
    open.DefaultExt = QStringLiteral("twk");
    open.Options = ofPathMustExist | ofFileMustExist;
    // A cancelled dialog loads nothing.
    if (Dialogs().Execute(open, TFileDialogKind::Open)) m_context.Project->LoadProject(open.FileName);
}

void TMainForm::CreateBookMiClick()
{
    // The organiser asks about its unsaved list first and keeps it.
    if (Windows.ChapterForm)
        Windows.ChapterForm->CreateBookMiClick();
    else
        Compiler->CreateBook();
}

void TMainForm::ExportEpubMiClick()
{
    // The book's language: the setting EpubLanguage of the INI file (a tag such as en-GB),
    // else the system's.
    EpubExporter->Language = m_storage->ReadString(QStringLiteral("EpubLanguage")).trimmed();
    // The language is read on each export, so a change to the INI file takes effect without a
    // restart.
    if (Windows.ChapterForm)
        Windows.ChapterForm->ExportEpubMiClick();
    else
        EpubExporter->ExportBook();
}

void TMainForm::ArrangeChaptersMiClick()
{
    // Nothing happens without the organiser; with it, the organiser comes forward and this window
    // is hidden.
    if (!Windows.ChapterForm) return;
    Windows.ChapterForm->show();
    Windows.ChapterForm->raise();
    Windows.ChapterForm->activateWindow();
    hide();
}

// --- tool bars -------------------------------------------------------------------------

void TMainForm::buildBars()
{
    // The sections below group the buttons for the setup dialog. Each Layout is the bar's order as
    // built, which RestoreTBLayoutClick later replaces with a stored one.
    SpeedBar->setWindowTitle(QStringLiteral("Tool Bar"));
    Format->Bar->setWindowTitle(QStringLiteral("Format Bar"));
    SpeedBar->setMovable(false);
    Format->Bar->setMovable(false);
    SpeedBarDesign.Bar = SpeedBar;
    using TSection = TToolBarDesign::TSection;
    SpeedBarDesign.Sections = {
        TSection{QStringLiteral("File"), {NewBtn, OpenBtn, SaveBtn, PrintBtn}},
        TSection{QStringLiteral("Edit"), {FindBtn, CutBtn, CopyBtn, PasteBtn, UndoBtn, RedoBtn}},
        TSection{QStringLiteral("Insert"), {PictureBtn, ObjectBtn, TextBtn}},
        TSection{QStringLiteral("Tools"),
                 {ArrangeChaptersBtn, EditBaggageBtn, SetBookPrefsBtn, CreateBookBtn}},
        TSection{QStringLiteral("Help"), {HelpBtn}},
    };
    SpeedBarDesign.Layout = ToolBarLayout::Current(*SpeedBar);
    FormatBarDesign.Bar = Format->Bar;
    FormatBarDesign.Sections = {
        TSection{QStringLiteral("Format"),
                 {Format->FontNameAction, Format->FontSizeAction, Format->BoldBtn, Format->ItalicBtn,
                  Format->UnderlineBtn, Format->ColorBtn, Format->BackgroundBtn, Format->LeftBtn,
                  Format->CenterBtn, Format->RightBtn, Format->BulletsBtn, Format->SuperscriptBtn,
                  Format->SubscriptBtn}},
    };
    FormatBarDesign.Layout = ToolBarLayout::Current(*Format->Bar);

    EditToolBarMi = Commands::action(this, QStringLiteral("EditToolBarMi"), QStringLiteral("&Edit ToolBar"),
                                     [this] { EditToolBarMiClick(); });
    EditToolBarMi->setStatusTip(QStringLiteral("Add, remove and move the buttons of the tool bar"));
    EditFormatBarMi =
        Commands::action(this, QStringLiteral("EditFormatBarMi"), QStringLiteral("Edit &Format Bar"),
                         [this] { EditFormatBarMiClick(); });
    EditFormatBarMi->setStatusTip(QStringLiteral("Add, remove and move the buttons of the format bar"));
    // The separator and the two items go before N10, so they stay above the association item when
    // it appears.
    ToolsMi->insertSeparator(N10);
    ToolsMi->insertActions(N10, {EditToolBarMi, EditFormatBarMi});
}

int TMainForm::PixelsPerInch() const
{
    // The DPI that the layout save and load receive.
    return logicalDpiY();
}

void TMainForm::EditBar(const TToolBarDesign& bar)
{
    TToolBarSetupDlg dialog(bar, this);
    // ToolBarSetupExec, when it is set, runs the dialog in place of exec; only OK applies the new
    // layout.
    const int result = ToolBarSetupExec ? ToolBarSetupExec(dialog) : dialog.exec();
    if (result == QDialog::Accepted) ToolBarLayout::Apply(bar, dialog.Layout());
    FocusEditor();
}

void TMainForm::EditToolBarMiClick()
{
    EditBar(SpeedBarDesign);
}

void TMainForm::EditFormatBarMiClick()
{
    EditBar(FormatBarDesign);
}

void TMainForm::SaveTBLayoutClick(const TToolBarDesign& bar)
{
    // Each bar is stored under its own object name.
    TFormStorage ini(bar.Bar->objectName(), m_context.IniPath);
    ToolBarLayout::Save(ini, bar, PixelsPerInch());
}

bool TMainForm::RestoreTBLayoutClick(const TToolBarDesign& bar)
{
    TFormStorage ini(bar.Bar->objectName(), m_context.IniPath);
    const QStringList layout = ToolBarLayout::Load(ini, bar, PixelsPerInch());
    // With nothing stored, the result is false and the bar keeps its built layout.
    if (layout.isEmpty()) return false;
    ToolBarLayout::Apply(bar, layout);
    return true;
}

// --- menu pictures ---------------------------------------------------------------------

void TMainForm::buildMenuPictures()
{
    // The strip's cells that show the tool bars' pictures.
    const std::map<int, QIcon> icons = {
        {1, OpenBtn->icon()},          {2, SaveBtn->icon()},
        {3, PrintBtn->icon()},         {5, FindBtn->icon()},
        {6, CutBtn->icon()},           {7, CopyBtn->icon()},
        {8, PasteBtn->icon()},         {9, UndoBtn->icon()},
        {10, RedoBtn->icon()},         {26, NewBtn->icon()},
        {27, PictureBtn->icon()},      {28, ObjectBtn->icon()},
        {29, TextBtn->icon()},         {30, ArrangeChaptersBtn->icon()},
        {31, SetBookPrefsBtn->icon()}, {32, CreateBookBtn->icon()},
        {34, HelpBtn->icon()},         {41, EditBaggageBtn->icon()},
    };
    // The menu items take the same QIcon as their buttons, so a menu and the tool bar show the
    // same picture.
    MenuPictures = std::make_unique<TMenuPictures>(icons);
    const TMenuPictures& pictures = *MenuPictures;
    // One tag can serve several items: kCheckItem marks the checkable View and Format items, and
    // kNone marks items that have no picture.
    const std::pair<int, std::vector<QAction*>> tags[] = {
        {1, {FileOpenItem}},
        {2, {FileSaveItem}},
        {3, {FilePrintItem}},
        {5, {EditFindItem}},
        {6, {EditCutItem}},
        {7, {EditCopyItem}},
        {8, {EditPasteItem}},
        {9, {EditUndoItem}},
        {10, {EditRedoItem}},
        {11, {DateTimeMenuItem->menuAction()}},
        {12, {Format->FormatFontItem}},
        {25, {Format->FormatParagraphItem}},
        {26, {FileNewItem}},
        {27, {InsertImageItem}},
        {28, {InsertObjectItem}},
        {29, {InsertTextMi}},
        {30, {ArrangeChaptersMi}},
        {31, {SetBookPrefsMi}},
        {32, {CreateBookMi}},
        {33, {AddToChaptersMi}},
        {34, {HelpMi}},
        {35, {HelponHelpMi}},
        {36, {HelpAboutItem}},
        {37, {EditToolBarMi, EditFormatBarMi}},
        {38, {FileExitItem}},
        {40,
         {FileSaveAsItem, FileSaveSelItem, ReOpenMi->menuAction(), EditPasteSpecial, EditSelectAllItem,
          EditFindNextItem, EditReplaceItem, EditObjPropsItem, FileAssMi, ExportEpubMi}},
        {41, {EditBaggageMi}},
        {TMenuPictures::kCheckItem,
         {ToolBarMi, FormatBarMi, RulerMi, StatusBarMi, Format->ProtectedItem, Format->DisabledItem,
          Format->HiddenItem}},
        {TMenuPictures::kNone, {DateTimeMi, DateMi, TimeMi}},
    };
    for (const auto& [tag, items] : tags)
        for (QAction* item : items)
            pictures.SetTag(item, tag);
    // The window is the style's parent because setStyle does not take ownership; the style is
    // deleted with the window.
    m_menuStyle = new TMenuStyle;
    m_menuStyle->setParent(this);
    for (QAction* top : menuBar()->actions()) {
        // The menu bar's own titles draw no picture.
        top->setProperty("Tag", TMenuPictures::kNone);
        if (QMenu* menu = top->menu()) {
            // The separators of the File, Edit and Format menus draw nothing; those of the
            // Tools menu keep tag 0.
            const bool blank = menu == FileMi || menu == EditMi || menu == Format->FormatMi;
            // Every separator of every menu is given a tag here, including those added before this
            // call.
            for (QAction* item : menu->actions())
                if (item->isSeparator()) item->setProperty("Tag", blank ? TMenuPictures::kNone : 0);
        }
    }
    for (QMenu* menu : {FileMi, ReOpenMi, EditMi, ViewMi, InsertMi, DateTimeMenuItem, Format->FormatMi,
                        ToolsMi, HelpMenu, EditPopupMenu})
        menu->setStyle(m_menuStyle);
    // The editor's pop-up menu takes the tool bar's pictures at the index of its tags.
    CutItm->setProperty("Tag", 6);
    CopyItm->setProperty("Tag", 7);
    PasteItm->setProperty("Tag", 8);
}

// --- help ------------------------------------------------------------------------------

void TMainForm::HelpMiClick()
{
    HelpContext(HelpContentsContext);
}

void TMainForm::HelponHelpMiClick()
{
    HelpContext(HelpOnHelpContext);
}

void TMainForm::HelpAbout()
{
    // Without an About window, only the focus changes.
    if (Windows.AboutForm) Windows.AboutForm->exec();
    FocusEditor();
}

// --- association ---------------------------------------------------------------------

void TMainForm::AssociateProjects()
{
    AssociateProjectFiles(*ATShell1, m_context.ProgramPath);
}

void TMainForm::CheckAss()
{
    TATShell& shell = *ATShell1;
    shell.SetExtension(QStringLiteral(".twk"));
    const bool exists = KeyExists(*m_context.Registry, TRootKey::HKEY_CLASSES_ROOT, QStringLiteral(".twk"));
    // A missing .twk key, or a registration that points at another program, shows the Associate
    // item and its separator. This call never hides them.
    if (!exists || shell.PathToApp != m_context.ProgramPath) {
        FileAssMi->setVisible(true);
        N10->setVisible(true);
    }
}

void TMainForm::ToolsMiClick()
{
    CheckAss();
}

void TMainForm::FileAssMiClick()
{
    AssociateProjects();
    // After associating, the item and its separator are hidden until CheckAss finds a problem
    // again.
    FileAssMi->setVisible(false);
    N10->setVisible(false);
}

// --- lifecycle -------------------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event)
{
    // The base class handles the event first; the focus change comes after it.
    QMainWindow::changeEvent(event);
    // Activation gives the editor the keyboard focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FocusEditor();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_shown is set only by FormShow, so a second show before the queued call runs queues another
    // call, which FormShow's own check then turns away.
    if (m_shown) return;
    // The first show's work runs once the window is on screen.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(m_context.Arguments); }); });
}

void TMainForm::RestoreStored()
{
    // Placement holds saveGeometry in Base64. An empty or unreadable value leaves the window's
    // size as the constructor set it.
    restoreGeometry(QByteArray::fromBase64(m_storage->ReadString(QStringLiteral("Placement")).toLatin1()));
    // The bars come back with their stored buttons; each is visible at every start.
    RestoreTBLayoutClick(SpeedBarDesign);
    RestoreTBLayoutClick(FormatBarDesign);
    // A Tag of 0, the value when nothing is stored, makes FormShow associate the project files
    // once.
    ATShell1->Tag = m_storage->ReadInteger(QStringLiteral("ATShell1.Tag"), 0);
    OpenDialog.InitialDir = m_storage->ReadString(QStringLiteral("OpenDialog.InitialDir"));
    SaveDialog.InitialDir = m_storage->ReadString(QStringLiteral("SaveDialog.InitialDir"));
    Compiler->SaveDlg.InitialDir = m_storage->ReadString(QStringLiteral("SaveDlg.InitialDir"));
}

void TMainForm::SaveStored()
{
    m_storage->Write(QStringLiteral("Placement"), QString::fromLatin1(saveGeometry().toBase64()));
    SaveTBLayoutClick(SpeedBarDesign);
    SaveTBLayoutClick(FormatBarDesign);
    // The components' tags, kept as the stored settings have always held them.
    for (const char* tag : {"MainMenu.Tag", "FormatBar.Tag", "SpeedBar.Tag", "Ruler.Tag"})
        m_storage->Write(QLatin1String(tag), m_storage->ReadInteger(QLatin1String(tag), 0));
    // SaveStored writes Tag 1 after the first association, so later starts skip it.
    m_storage->Write(QStringLiteral("ATShell1.Tag"), ATShell1->Tag);
    m_storage->Write(QStringLiteral("OpenDialog.InitialDir"), OpenDialog.InitialDir);
    m_storage->Write(QStringLiteral("SaveDialog.InitialDir"), SaveDialog.InitialDir);
    m_storage->Write(QStringLiteral("SaveDlg.InitialDir"), Compiler->SaveDlg.InitialDir);
    // Nothing reaches the file until Save.
    m_storage->Save();
}

void TMainForm::FormShow(const QStringList& arguments)
{
    if (m_shown) return;
    m_shown = true;
    // Settings come back before the association check reads ATShell1->Tag.
    RestoreStored();
    ATShell1->PathToApp = m_context.ProgramPath;
    if (ATShell1->Tag == 0) {
        AssociateProjects();
        ATShell1->Tag = 1;
    }
    UpdateCursorPos();
    UpdateModified();
    UpdateCommands();
    FocusEditor();
    // The recent list is loaded before the command line, so a file opened from it joins the loaded
    // list.
    RecentFiles.Load(*m_context.Registry);
    RebuildRecentMenu();
    if (BeforeCommandLine) Guarded(BeforeCommandLine);
    HandleCommandLine(arguments);
    CheckAss();
}

QString TMainForm::resolve(const QString& argument) const
{
    // Relative arguments resolve against the start folder, or against the current folder when none
    // was given.
    const QString folder = m_context.StartFolder.isEmpty() ? QDir::currentPath() : m_context.StartFolder;
    return QFileInfo(QDir(folder), argument).absoluteFilePath();
}

void TMainForm::HandleCommandLine(const QStringList& arguments)
{
    // No arguments, or more than two, are ignored.
    if (arguments.isEmpty() || arguments.size() > 2) return;
    const QString path = resolve(arguments[0]);
    if (!QFileInfo(path).isFile()) {
        // Unattended, nobody could close the window: the run ends as a failed compile.
        if (m_context.Unattended) {
            // Unattended, a missing file gives exit code 1, and the window closes on the next turn
            // of the event loop.
            Dialogs().ShowError(QStringLiteral("The project %1 does not exist; nothing was compiled.")
                                    .arg(QDir::toNativeSeparators(path)),
                                QString());
            m_compileExitCode = 1;
            QTimer::singleShot(0, this, [this] { close(); });
        }
        return;
    }
    const bool project = QFileInfo(path).suffix().compare(QLatin1String("twk"), Qt::CaseInsensitive) == 0;
    if (arguments.size() == 1) {
        // The project named may be open already, recovered with its unsaved changes: it
        // stays as it is rather than being asked about and read again.
        const TBookProject& open = *m_context.Project;
        // Only a modified project with a name, and the same file, is kept; QFileInfo compares the
        // two as paths.
        if (project && (open.Modified || open.SectionModified) && !open.FileName.isEmpty() &&
            QFileInfo(open.FileName) == QFileInfo(path))
            return;
        if (project)
            m_context.Project->LoadProject(path);
        else
            LoadFile(path);
        return;
    }
    // The second argument must be /COMPILE in any case; anything else is reported and the file is
    // not loaded.
    if (arguments[1].compare(QLatin1String("/COMPILE"), Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("Unknown command parameter \" ") + arguments[1] +
                  QStringLiteral(" \"\r\nCheck the file associations for '.twk' file extensions"));
        return;
    }
    // The unattended run: load, compile with the pipeline's own questions, and close. An
    // error of the load or the compilation reaches the error dialog and the program goes
    // on; with nobody to answer (no display) it ends all the same.
    m_compileExitCode = 1;
    // The exit code stays 1 unless CreateBook returns true.
    try {
        m_context.Project->LoadProject(path);
        if (Compiler->CreateBook()) m_compileExitCode = 0;
    } catch (...) {
        // With an author present, the error goes on to the caller; unattended, it is reported and
        // the window still closes.
        if (!m_context.Unattended) throw;
        ReportCurrentException();
    }
    QTimer::singleShot(0, this, [this] { close(); });
}

bool TMainForm::FormCloseQuery()
{
    // The editor's document is asked about first; a cancel there leaves the project unasked.
    if (!CheckFileSave()) return false;
    // The project's unsaved changes end with the program too: they are asked about here as
    // well (an unattended compile has nobody to ask and changes nothing).
    if (!m_context.Unattended && Windows.ChapterForm && !Windows.ChapterForm->ExitQuestions()) return false;
    return true;
}

void TMainForm::FormClose()
{
    RecentFiles.Save(*m_context.Registry);
    // A compilation that was interrupted leaves its working folder: it goes now. Only
    // folders this process made: a run of another window or program keeps its own.
    RemoveOwnWorkingFolders();
    // The settings are written last, after the recent list and the clean-up.
    SaveStored();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool close = false;
    // If the close query does not return true, for instance when the author cancels, the window
    // stays open.
    Guarded([&] { close = FormCloseQuery(); });
    if (!close) {
        event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    event->accept();
    // The exit code is the compile's when there was an unattended run, and otherwise 0 unless
    // something else set it.
    m_closedByAuthor = true;
    // The program ends with its main window.
    QCoreApplication::exit(m_compileExitCode);
}

// --- the project's and the compilation's windows ----------------------------------------

void TMainForm::SetEditorColour(qint32 colour)
{
    QPalette palette = Editor->palette();
    // Only the editor's Base colour changes; PageColour takes the project's value together with
    // the application's palette.
    palette.setColor(QPalette::Base, PageColour(colour, QApplication::palette()));
    Editor->setPalette(palette);
}

void TMainForm::ShowProjectName(const QString& name)
{
    ProjectPanel->setText(QStringLiteral("Project: ") + name);
}

void TMainForm::ClearBaggageSelection()
{
    if (Windows.BaggageForm) Windows.BaggageForm->ClearSelection();
}

void TMainForm::ClearActionValue()
{
    if (Windows.BaggageForm) Windows.BaggageForm->ClearActionValue();
}

void TMainForm::ShowPrefsIcon(const QByteArray& iconBytes)
{
    if (Windows.PrefsForm) Windows.PrefsForm->ShowIcon(iconBytes);
}

// "&Set Book Prefs": the editor takes the paper colour when the dialog ends with OK.
void TMainForm::SetBookPrefsMiClick()
{
    if (!Windows.PrefsForm) return;
    // Only OK, a true result, applies the paper colour.
    if (Windows.PrefsForm->Execute(*m_context.Project)) SetEditorColour(m_context.Project->Prefs.PaperColour);
}

// "Edit &Baggage": the baggage editor replaces the main window until it closes.
void TMainForm::EditBaggageMiClick()
{
    if (Windows.BaggageForm) Windows.BaggageForm->Open(*m_context.Project, this);
}

void TMainForm::BusyShow(const QString& label)
{
    if (Windows.UnpackForm) Windows.UnpackForm->ShowBusy(label);
}

void TMainForm::BusyProgress(int percent)
{
    if (Windows.UnpackForm) Windows.UnpackForm->SetProgress(percent);
}

void TMainForm::BusyClose()
{
    if (Windows.UnpackForm) Windows.UnpackForm->CloseBusy();
}

void TMainForm::ShowProgress()
{
    if (Windows.ProgressForm) Windows.ProgressForm->ShowProgress();
}

void TMainForm::CloseProgress()
{
    if (Windows.ProgressForm) Windows.ProgressForm->CloseProgress();
}

void TMainForm::SetAction(const QString& phase)
{
    if (Windows.ProgressForm) Windows.ProgressForm->SetAction(phase);
}

void TMainForm::SetGauge1(int percent)
{
    if (Windows.ProgressForm) Windows.ProgressForm->SetGauge1(percent);
}

void TMainForm::SetGauge2(int percent)
{
    if (Windows.ProgressForm) Windows.ProgressForm->SetGauge2(percent);
}

void TMainForm::SetGauge3(int percent)
{
    if (Windows.ProgressForm) Windows.ProgressForm->SetGauge3(percent);
}

bool TMainForm::CancelRequested()
{
    // With no progress window, a cancel is never requested.
    return Windows.ProgressForm && Windows.ProgressForm->CancelRequested();
}

void TMainForm::ShowExternalReport(const QString& caption, const QStringList& names,
                                   const QString& saveFileName, const QString& bookPath)
{
    // Unattended, nobody could close the window: the list goes to standard error.
    if (m_context.Unattended) {
        TConsoleProgress(stderr).ShowExternalReport(caption, names, saveFileName, bookPath);
        return;
    }
    // With no print window and an author present, the report is not shown.
    if (Windows.PrintForm) Windows.PrintForm->ShowExternalReport(caption, names, saveFileName, bookPath);
}
