// The chapter editor's editing commands: the Edit menu with the clipboard, the pictures and
// objects of the Insert menu, the View menu, links in the text; and the window's side of
// the format bar and of find and replace.
#include "editor/EmbeddedObject.h"
#include "editor/FindReplace.h"
#include "editor/FormatBar.h"
#include "editor/Glyphs.h"
#include "editor/MainForm.h"
#include "editor/ParaFormatDialog.h"
#include "editor/PasteSpecialDialog.h"
#include "editor/Ruler.h"
#include "platform/Commands.h"
#include "platform/Errors.h"
#include "platform/ToolIcons.h"
#include "platform/WidgetHints.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QToolBar>

#include <cmath>

// --- building ----------------------------------------------------------------------------

void TMainForm::buildFormatting()
{
    // The format bar reaches the window only through these host callbacks; after each refresh of
    // its state, the window's cursor position and command states are brought up to date.
    TFormatBar::THost host;
    host.FocusEditor = [this] { FocusEditor(); };
    host.Refreshed = [this] {
        UpdateCursorPos();
        UpdateCommands();
    };
    // When ParaDialogExec is set it runs the paragraph dialog in place of exec, and its result is
    // what the format bar gets back.
    host.RunParaDialog = [this](TParaFormatDlg& dialog) {
        return ParaDialogExec ? ParaDialogExec(dialog) : dialog.exec();
    };
    // Format must exist before buildViewMenu runs, because the View menu toggles Format->Bar and
    // Format->Ruler.
    Format = new TFormatBar(*this, *Editor, ToolsMi, std::move(host));
}

void TMainForm::buildViewMenu()
{
    ViewMi = new QMenu(QStringLiteral("&View"), this);
    ViewMi->setObjectName(QStringLiteral("ViewMi"));
    // The View menu goes before the Insert menu's entry, so InsertMi must already be in the menu
    // bar.
    menuBar()->insertMenu(InsertMi->menuAction(), ViewMi);
    // Each item only flips its bar's visibility; the check marks are not kept by the toggle but
    // set afresh whenever the menu opens (below), so a bar hidden some other way still shows the
    // right mark.
    auto view = [this](const QString& name, const QString& caption, QWidget* bar) {
        QAction* a = Commands::action(this, name, caption, [bar] { bar->setVisible(!bar->isVisible()); });
        a->setCheckable(true);
        ViewMi->addAction(a);
        return a;
    };
    ToolBarMi = view(QStringLiteral("ToolBarMi"), QStringLiteral("&ToolBar"), SpeedBar);
    FormatBarMi = view(QStringLiteral("FormatBarMi"), QStringLiteral("&Format Bar"), Format->Bar);
    RulerMi = view(QStringLiteral("RulerMi"), QStringLiteral("&Ruler"), Format->Ruler);
    StatusBarMi = view(QStringLiteral("StatusBarMi"), QStringLiteral("&Status Bar"), statusBar());
    Commands::connect(ViewMi, &QMenu::aboutToShow, this, [this] {
        ToolBarMi->setChecked(SpeedBar->isVisible());
        FormatBarMi->setChecked(Format->Bar->isVisible());
        RulerMi->setChecked(Format->Ruler->isVisible());
        StatusBarMi->setChecked(statusBar()->isVisible());
    });
}

void TMainForm::buildEditing()
{
    // The order matters: buildEditButtons gives the Edit menu's items their icons, and
    // buildEditPopup copies the icons of CutBtn, CopyBtn and PasteBtn, so each step needs the one
    // before it.
    buildEditMenu();
    buildEditButtons();
    buildInsertCommands();
    buildEditPopup();
    // The find and replace helper owns both dialogs; the window keeps its own pointers to them,
    // and closing either returns the focus to the editor.
    m_findReplace = new TFindReplace(*this, *Editor, [this] { FocusEditor(); });
    FindDialog = m_findReplace->FindDialog;
    ReplaceDialog = m_findReplace->ReplaceDialog;

    // The default opener hands the link to the desktop's handler; RichEditURLClick uses whatever
    // UrlOpener holds, and does nothing if it is empty.
    UrlOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    Commands::connect(
        Editor, &TRichEdit::UrlClicked, this,
        [this](const QString& text, Qt::MouseButton button) { RichEditURLClick(text, button); });
    Commands::connect(Editor, &TRichEdit::ProtectedRefused, this, [] { QApplication::beep(); });
    // Content changes, the editor's own undo state and the document's undo and redo availability
    // all lead to RichEditChange, so the modified mark and the Undo and Redo entries follow every
    // edit.
    Commands::connect(Editor->document(), &QTextDocument::contentsChanged, this,
                      [this] { RichEditChange(); });
    Commands::connect(Editor, &TRichEdit::UndoStateChanged, this, [this] { RichEditChange(); });
    Commands::connect(Editor->document(), &QTextDocument::undoAvailable, this, [this] { RichEditChange(); });
    Commands::connect(Editor->document(), &QTextDocument::redoAvailable, this, [this] { RichEditChange(); });
    Commands::connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdatePaste(); });
    // Both are run once here so the commands start with the right state before any signal arrives.
    RichEditChange();
    UpdatePaste();
}

void TMainForm::buildEditMenu()
{
    EditMi = new QMenu(QStringLiteral("&Edit"), this);
    EditMi->setObjectName(QStringLiteral("EditMi"));
    menuBar()->insertMenu(InsertMi->menuAction(), EditMi);
    // A null shortcut leaves the action without one; the status text shows in the status bar while
    // the item is highlighted.
    auto item = [this](const QString& name, const QString& caption, const char* shortcut,
                       const QString& status, auto handler) {
        QAction* a = Commands::action(this, name, caption, handler);
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        a->setStatusTip(status);
        return a;
    };
    EditUndoItem = item(QStringLiteral("EditUndoItem"), QStringLiteral("&Undo"), "Ctrl+Z",
                        QStringLiteral("Undo the last action"), [this] { EditUndo(); });
    EditRedoItem = item(QStringLiteral("EditRedoItem"), QStringLiteral("&Redo"), "Ctrl+Y",
                        QStringLiteral("Redo the last action"), [this] { EditRedo(); });
    EditCutItem = item(QStringLiteral("EditCutItem"), QStringLiteral("Cu&t"), "Ctrl+X",
                       QStringLiteral("Delete selected item"), [this] { EditCut(); });
    EditCopyItem = item(QStringLiteral("EditCopyItem"), QStringLiteral("&Copy"), "Ctrl+C",
                        QStringLiteral("Copy selected item to clipboard"), [this] { EditCopy(); });
    EditPasteItem = item(QStringLiteral("EditPasteItem"), QStringLiteral("&Paste"), "Ctrl+V",
                         QStringLiteral("Paste contents of clipboard"), [this] { EditPaste(); });
    EditPasteSpecial =
        item(QStringLiteral("EditPasteSpecial"), QStringLiteral("Paste &Special..."), nullptr,
             QStringLiteral("Inserts Clipboard contents with options"), [this] { EditPasteSpecialClick(); });
    EditSelectAllItem = item(QStringLiteral("EditSelectAllItem"), QStringLiteral("Select A&ll"), "Ctrl+A",
                             QStringLiteral("Selects the entire document"), [this] { EditSelectAll(); });
    EditFindItem = item(QStringLiteral("EditFindItem"), QStringLiteral("&Find..."), "Ctrl+F",
                        QStringLiteral("Finds the specified text"), [this] { EditFindClick(); });
    EditFindNextItem = item(QStringLiteral("EditFindNextItem"), QStringLiteral("Find &Next"), "F3", QString(),
                            [this] { EditFindNextItemClick(); });
    EditReplaceItem =
        item(QStringLiteral("EditReplaceItem"), QStringLiteral("R&eplace..."), "Ctrl+H",
             QStringLiteral("Replaces specific text with different text"), [this] { EditReplaceClick(); });
    EditObjPropsItem =
        item(QStringLiteral("EditObjPropsItem"), QStringLiteral("&Object Properties..."), "Alt+Return",
             QStringLiteral("Change selected object's properties"), [this] { EditObjPropsItemClick(); });
    // The editor itself handles its standard keys while it has the focus; the menu's
    // shortcuts serve the rest of the window.
    for (QAction* a : {EditUndoItem, EditCutItem, EditCopyItem, EditPasteItem, EditSelectAllItem})
        a->setShortcutContext(Qt::WindowShortcut);
    // Menu order: Undo and Redo, the clipboard, Select All, find and replace, then Object
    // Properties, with a separator between groups.
    EditMi->addActions({EditUndoItem, EditRedoItem});
    EditMi->addSeparator();
    EditMi->addActions({EditCutItem, EditCopyItem, EditPasteItem, EditPasteSpecial});
    EditMi->addSeparator();
    EditMi->addAction(EditSelectAllItem);
    EditMi->addSeparator();
    EditMi->addActions({EditFindItem, EditFindNextItem, EditReplaceItem});
    EditMi->addSeparator();
    EditMi->addAction(EditObjPropsItem);
    EditMi->setToolTipsVisible(true);
}

// The tool bar's Edit section; the Edit menu's items take its pictures.
void TMainForm::buildEditButtons()
{
    // The hint is the caption and the status text joined by a bar, for Hints::set to split.
    auto button = [this](const QString& name, TGlyph glyph, const QString& caption, const QString& status,
                         auto handler) {
        QAction* a = Commands::action(this, name, caption, handler);
        a->setIcon(glyphIcon(glyph));
        Hints::set(a, caption + u'|' + status);
        return a;
    };
    FindBtn = button(QStringLiteral("FindBtn"), TGlyph::Find, QStringLiteral("Find"),
                     QStringLiteral("Find text"), [this] { EditFindClick(); });
    CutBtn = button(QStringLiteral("CutBtn"), TGlyph::Cut, QStringLiteral("Cut"),
                    QStringLiteral("Cuts selected text or objects to clipboard"), [this] { EditCut(); });
    CopyBtn = button(QStringLiteral("CopyBtn"), TGlyph::Copy, QStringLiteral("Copy"),
                     QStringLiteral("Copy selected text to the clipboard"), [this] { EditCopy(); });
    PasteBtn = button(QStringLiteral("PasteBtn"), TGlyph::Paste, QStringLiteral("Paste"),
                      QStringLiteral("Paste text from clipboard"), [this] { EditPaste(); });
    UndoBtn = button(QStringLiteral("UndoBtn"), TGlyph::Undo, QStringLiteral("Undo"),
                     QStringLiteral("Undo previous editing"), [this] { EditUndo(); });
    RedoBtn = button(QStringLiteral("RedoBtn"), TGlyph::Redo, QStringLiteral("Redo"),
                     QStringLiteral("Redo previous undo"), [this] { EditRedo(); });
    // The six buttons and a separator go just before TextBtn, so TextBtn must already be on the
    // tool bar.
    QAction* before = TextBtn;
    SpeedBar->insertActions(before, {FindBtn, CutBtn, CopyBtn, PasteBtn, UndoBtn, RedoBtn});
    SpeedBar->insertSeparator(before);
    // The menu items take the buttons' icons, so each glyph is drawn once.
    EditUndoItem->setIcon(UndoBtn->icon());
    EditRedoItem->setIcon(RedoBtn->icon());
    EditCutItem->setIcon(CutBtn->icon());
    EditCopyItem->setIcon(CopyBtn->icon());
    EditPasteItem->setIcon(PasteBtn->icon());
    EditFindItem->setIcon(FindBtn->icon());
}

// Picture and Object in the Insert menu and on the tool bar.
void TMainForm::buildInsertCommands()
{
    InsertImageItem = Commands::action(this, QStringLiteral("InsertImageItem"), QStringLiteral("&Picture..."),
                                       [this] { InsertBitmap(); });
    InsertImageItem->setStatusTip(QStringLiteral("Inserts picture"));
    // On an empty Insert menu a null position appends the item; otherwise the picture item goes
    // first.
    InsertMi->insertAction(InsertMi->actions().isEmpty() ? nullptr : InsertMi->actions().first(),
                           InsertImageItem);
    PictureBtn = Commands::action(this, QStringLiteral("PictureBtn"), QStringLiteral("Insert picture"),
                                  [this] { InsertBitmap(); });
    Hints::set(PictureBtn, QStringLiteral("Insert picture|Insert picture"));
    PictureBtn->setIcon(glyphIcon(TGlyph::Picture));
    InsertImageItem->setIcon(PictureBtn->icon());
    // Both buttons go before TextBtn in turn, so the tool bar reads Edit buttons, separator,
    // Picture, Object, then TextBtn.
    SpeedBar->insertAction(TextBtn, PictureBtn);
    InsertObjectItem = Commands::action(this, QStringLiteral("InsertObjectItem"),
                                        QStringLiteral("&Object..."), [this] { InsertObject(); });
    InsertObjectItem->setStatusTip(QStringLiteral("Inserts new embedded object"));
    // Object first goes before Picture, then Picture is moved back before Object, so the menu
    // starts with Picture, then Object.
    InsertMi->insertAction(InsertImageItem, InsertObjectItem);
    InsertMi->insertAction(InsertObjectItem, InsertImageItem);
    ObjectBtn = Commands::action(this, QStringLiteral("ObjectBtn"), QStringLiteral("Insert object"),
                                 [this] { InsertObject(); });
    Hints::set(ObjectBtn, QStringLiteral("Insert object|Insert object"));
    ObjectBtn->setIcon(ToolIcon(TToolIcon::Object));
    InsertObjectItem->setIcon(ObjectBtn->icon());
    SpeedBar->insertAction(TextBtn, ObjectBtn);
}

// The editor's own popup menu.
void TMainForm::buildEditPopup()
{
    // The popup has its own Cut, Copy and Paste actions, separate from the Edit menu's, with the
    // same handlers.
    EditPopupMenu = new QMenu(this);
    EditPopupMenu->setObjectName(QStringLiteral("EditPopupMenu"));
    CutItm = Commands::action(this, QStringLiteral("CutItm"), QStringLiteral("Cu&t"), [this] { EditCut(); });
    CopyItm =
        Commands::action(this, QStringLiteral("CopyItm"), QStringLiteral("&Copy"), [this] { EditCopy(); });
    PasteItm =
        Commands::action(this, QStringLiteral("PasteItm"), QStringLiteral("&Paste"), [this] { EditPaste(); });
    CutItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    CopyItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    PasteItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    for (QAction* a : {CutItm, CopyItm, PasteItm})
        a->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the editor handles the keys
    CutItm->setIcon(CutBtn->icon());
    CopyItm->setIcon(CopyBtn->icon());
    PasteItm->setIcon(PasteBtn->icon());
    EditPopupMenu->addActions({CutItm, CopyItm, PasteItm});
    EditPopupMenu->setToolTipsVisible(true);
    // With a custom policy the editor shows no default menu; the request below opens this one
    // instead.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // Selection and paste state are refreshed first so the entries match the moment of the click;
    // the point comes in viewport coordinates and is mapped to the screen.
    Commands::connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        SelectionChange();
        UpdatePaste();
        EditPopupMenu->popup(Editor->viewport()->mapToGlobal(at));
    });
}

// --- the format bar and the ruler, as the window offers them ------------------------------

TTextAttributes TMainForm::CurrentText()
{
    // This and the five methods below only pass through to the format bar, which holds the current
    // text attributes, the updating and protection flags and the ruler's edges.
    return Format->CurrentText();
}

void TMainForm::SetCurrentText(const TTextAttributes& attributes)
{
    Format->SetCurrentText(attributes);
}

void TMainForm::SelectionChange()
{
    Format->SelectionChange();
}

bool TMainForm::Updating() const
{
    return Format->Updating();
}

bool TMainForm::ProtectChanging() const
{
    return Format->ProtectChanging();
}

int TMainForm::RulerRectLeft() const
{
    return Format->RulerRectLeft();
}

int TMainForm::RulerRectRight() const
{
    return Format->RulerRectRight();
}

// --- find and replace, as the window offers them ---------------------------------------------

void TMainForm::EditFindClick()
{
    // These three pass the Find, Find Next and Replace commands on to the find and replace helper.
    m_findReplace->ShowFind();
}

void TMainForm::EditFindNextItemClick()
{
    m_findReplace->FindAgain();
}

void TMainForm::EditReplaceClick()
{
    m_findReplace->ShowReplace();
}

// --- undo and the clipboard ----------------------------------------------------------------

void TMainForm::RichEditChange()
{
    // The modified mark is updated first; then the button and menu entry of each command share one
    // enabled state taken from the editor.
    UpdateModified();
    const bool undo = Editor->CanUndo();
    const bool redo = Editor->CanRedo();
    EditUndoItem->setEnabled(undo);
    UndoBtn->setEnabled(undo);
    EditRedoItem->setEnabled(redo);
    RedoBtn->setEnabled(redo);
    // The menu captions name the kind of step, as UndoKindName gives it for the editor's next undo
    // and redo.
    EditUndoItem->setText(QStringLiteral("&Undo ") + UndoKindName(Editor->UndoKind()));
    EditRedoItem->setText(QStringLiteral("&Redo ") + UndoKindName(Editor->RedoKind()));
    // BaseToolTip keeps the plain name, while the tooltip proper below says when there is nothing
    // to undo or redo.
    for (QAction* a : {UndoBtn, EditUndoItem, RedoBtn, EditRedoItem})
        a->setProperty("BaseToolTip",
                       a == UndoBtn || a == EditUndoItem ? QStringLiteral("Undo") : QStringLiteral("Redo"));
    for (QAction* a : {UndoBtn, EditUndoItem})
        if (!undo)
            a->setToolTip(QStringLiteral("Nothing to undo"));
        else
            a->setToolTip(QStringLiteral("Undo"));
    for (QAction* a : {RedoBtn, EditRedoItem})
        a->setToolTip(redo ? QStringLiteral("Redo") : QStringLiteral("Nothing to redo"));
}

void TMainForm::UpdatePaste()
{
    // One answer from the editor enables or disables all four paste entries together; when
    // disabled, their tooltip explains why.
    const bool can = Editor->CanPaste();
    for (QAction* a : {EditPasteItem, PasteBtn, PasteItm, EditPasteSpecial}) {
        a->setEnabled(can);
        a->setToolTip(
            can ? (a == EditPasteSpecial ? QStringLiteral("Paste Special") : QStringLiteral("Paste"))
                : QStringLiteral("The clipboard holds nothing the editor can paste"));
    }
}

void TMainForm::EditUndo()
{
    // Undo and redo move the selection and change the state, so both are refreshed here directly
    // as well as through the signals.
    Editor->Undo();
    RichEditChange();
    SelectionChange();
}

void TMainForm::EditRedo()
{
    Editor->Redo();
    RichEditChange();
    SelectionChange();
}

void TMainForm::EditCut()
{
    // Cut, copy and paste go straight to the editor; the paste entries are refreshed by the
    // clipboard's dataChanged signal.
    Editor->Cut();
}

void TMainForm::EditCopy()
{
    Editor->Copy();
}

void TMainForm::EditPaste()
{
    Editor->Paste();
}

void TMainForm::EditPasteSpecialClick()
{
    // The editor has the focus afterwards, also after an error.
    struct Focus
    {
        // The guard's destructor runs on every way out, an early return or an exception alike.
        TMainForm* form;
        ~Focus() { form->FocusEditor(); }
    } focus{this};
    // With no form the dialog knows, or nothing the editor can paste, the paste entries are
    // refreshed, since the clipboard changed since they were last set, and no dialog appears.
    const std::vector<TPasteSpecialDlg::TForm> forms =
        TPasteSpecialDlg::FormsOf(QApplication::clipboard()->mimeData());
    if (forms.empty() || !Editor->CanPaste()) {
        UpdatePaste();
        return;
    }
    TPasteSpecialDlg dialog(this);
    dialog.SetForms(forms);
    // When PasteSpecialExec is set it runs the dialog in place of exec.
    const int result = PasteSpecialExec ? PasteSpecialExec(dialog) : dialog.exec();
    // Cancelling, or accepting with no type chosen, pastes nothing.
    if (result != QDialog::Accepted || dialog.ChosenType().isEmpty()) return;
    Editor->PasteFormat(dialog.ChosenType());
}

void TMainForm::EditSelectAll()
{
    Editor->selectAll();
}

// --- links -----------------------------------------------------------------------------------

QUrl TMainForm::LinkTarget(const QString& text)
{
    QString address = text.trimmed();
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address, QUrl::TolerantMode);
    static const QStringList opened = {
        QStringLiteral("http"),   QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("ftps"),
        QStringLiteral("mailto"), QStringLiteral("news"),  QStringLiteral("nntp")};
    // Any other scheme, or an address QUrl rejects even in tolerant mode, gives an empty QUrl,
    // which the caller reads as not a link.
    if (!url.isValid() || !opened.contains(url.scheme().toLower())) return QUrl();
    // Only mailto may lack a host: "http:page" has none and is refused, while "mailto:" addresses
    // have none and pass.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 && url.host().isEmpty())
        return QUrl();
    return url;
}

void TMainForm::RichEditURLClick(const QString& text, Qt::MouseButton button)
{
    // Only a left click opens a link; other buttons are ignored without a message.
    if (button != Qt::LeftButton) return;
    const QUrl url = LinkTarget(text);
    if (!url.isValid()) {
        // The message stays 5000 ms, five seconds, and the beep marks the refusal.
        statusBar()->showMessage(
            QStringLiteral("Only web, mail and news links open from the text: %1").arg(text), 5000);
        QApplication::beep();
        return;
    }
    if (UrlOpener) UrlOpener(url);
}

// --- pictures and objects ---------------------------------------------------------------------

void TMainForm::InsertBitmap()
{
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Insert Picture");
    dialog.Filter =
        QStringLiteral("All pictures (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif|"
                       "PNG images (*.png)|*.png|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                       "Bitmaps (*.bmp)|*.bmp|GIF images (*.gif)|*.gif");
    dialog.Options = ofPathMustExist | ofFileMustExist;
    // A cancelled dialog only gives the focus back.
    if (!Dialogs().Execute(dialog, TFileDialogKind::Open)) {
        FocusEditor();
        return;
    }
    // The reader picks the format from the file's content, and its error text goes into the
    // message when reading fails.
    QImageReader reader(dialog.FileName);
    const QImage image = reader.read();
    // The failure leaves as a TFileError with the native path; nothing has been inserted at that
    // point.
    if (image.isNull())
        throw TFileError(QStringLiteral("The picture %1 cannot be read: %2")
                             .arg(QDir::toNativeSeparators(dialog.FileName), reader.errorString()));
    // The clipboard keeps the picture.
    QApplication::clipboard()->setImage(image);
    // The picture goes in through the editor's own paste as PNG, so it takes the same path as a
    // pasted image; whatever the clipboard held before is replaced.
    Editor->PasteFormat(QStringLiteral("image/png"));
    FocusEditor();
}

void TMainForm::InsertObject()
{
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Insert Object");
    dialog.Filter = QStringLiteral("All files (*)|*");
    // The dialog opens in the folder of the last object inserted; the folder is only remembered
    // after a file was chosen.
    dialog.InitialDir = m_objectFolder;
    dialog.Options = ofPathMustExist | ofFileMustExist;
    if (!Dialogs().Execute(dialog, TFileDialogKind::Open)) {
        FocusEditor();
        return;
    }
    m_objectFolder = QFileInfo(dialog.FileName).absolutePath();
    QFile file(dialog.FileName);
    // The size is checked before the file is read, so an oversized file is never loaded; the limit
    // shown is kMaxBytes in whole MiB, rounded down by integer division.
    if (file.size() > EmbeddedObject::kMaxBytes) {
        ShowError(QStringLiteral("The file %1 is too large to embed: an object can hold at most %2 MBytes.")
                      .arg(QDir::toNativeSeparators(dialog.FileName))
                      .arg(EmbeddedObject::kMaxBytes / (1024 * 1024)));
        FocusEditor();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The file %1 cannot be read: %2")
                             .arg(QDir::toNativeSeparators(dialog.FileName), file.errorString()));
    // The package records the file's name for display, its absolute native path and all its bytes.
    EmbeddedObject::TPackage package;
    package.Label = QFileInfo(dialog.FileName).fileName();
    package.SourcePath = QDir::toNativeSeparators(QFileInfo(dialog.FileName).absoluteFilePath());
    package.Data = file.readAll();
    const RichText::TPicture result = EmbeddedObject::resultFor(package);
    QTextCursor cursor = Editor->textCursor();
    // Inserting over protected text is refused with the editor's ProtectedRefused signal, which
    // beeps (connected in buildEditing), and the document is left unchanged.
    if (Editor->IsProtected(cursor.selectionStart(), cursor.selectionEnd())) {
        emit Editor->ProtectedRefused();
        FocusEditor();
        return;
    }
    // One edit block makes the removal of the selection and the insertion one undo step.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    // The object takes the formatting at the cursor, minus the Protected mark, so the new object
    // never comes in protected.
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(RichText::Protected);
    RichText::insertPicture(cursor, result, format, EmbeddedObject::objectGroup(package, result));
    cursor.endEditBlock();
    // The editor's cursor is set to the edited one, so it stands after the inserted object.
    Editor->setTextCursor(cursor);
    FocusEditor();
}

void TMainForm::EditObjPropsItemClick()
{
    // Without a selected object the command does nothing.
    const std::optional<QTextImageFormat> object = Editor->SelectedObject();
    if (!object) return;
    // A non-empty ObjectGroup property marks an embedded object; an empty one means a plain
    // picture.
    const QByteArray group = object->property(RichText::ObjectGroup).toByteArray();
    const bool embedded = !group.isEmpty();
    // The shown size comes from the format's width and height, cut to whole pixels.
    const QSize shown(int(object->width()), int(object->height()));
    const std::optional<RichText::TPicture> picture = RichText::pictureOf(*object);
    const QImage image = RichText::imageOf(*Editor->document(), *object);
    // The own size is the picture's stated Size when it has one, otherwise the decoded image's
    // size.
    QSize own = picture && !picture->Size.isEmpty() ? picture->Size : image.size();
    // An object's result picture is shown at its stated size at 100 percent.
    if (embedded && picture && picture->Goal.width() > 0 && picture->Goal.height() > 0)
        own = QSize(int(std::lround(RichText::twipsToPixels(picture->Goal.width()))),
                    int(std::lround(RichText::twipsToPixels(picture->Goal.height()))));
    // The scale offered is shown width over own width: own 200 and shown 300 give 150; an own or
    // shown width of 0 gives 100.
    const int scale =
        own.width() > 0 && shown.width() > 0 ? int(std::lround(100.0 * shown.width() / own.width())) : 100;
    QString kind = QStringLiteral("Picture");
    if (embedded) {
        // The kind text names the packaged file and its byte count, or else the object's class and
        // data size, or stays plain when describe finds neither.
        const EmbeddedObject::TInfo info = EmbeddedObject::describe(group);
        kind = QStringLiteral("Embedded object");
        if (info.Package)
            kind += QStringLiteral(" (the file %1, %2 bytes)")
                        .arg(info.Package->Label, QLocale().toString(qint64(info.Package->Data.size())));
        else if (!info.ClassName.isEmpty())
            kind += QStringLiteral(" (%1, %2 bytes of data)")
                        .arg(info.ClassName, QLocale().toString(info.DataBytes));
    }
    const QString prompt = QStringLiteral("%1, %2 x %3 pixels, shown at %4 x %5. Scale in percent:")
                               .arg(kind)
                               .arg(own.width())
                               .arg(own.height())
                               .arg(shown.width())
                               .arg(shown.height());
    // The dialog is prefilled with the current scale; a cancel gives no answer and ends the loop
    // at once.
    std::optional<QString> answer =
        Dialogs().InputQuery(QStringLiteral("Object Properties"), prompt, QString::number(scale));
    while (answer) {
        bool ok = false;
        const int percent = answer->trimmed().toInt(&ok);
        // Only a whole number from 1 to 1000 is taken; anything else leads to the error below.
        if (ok && percent >= 1 && percent <= 1000) {
            QTextImageFormat format = *object;
            // The new size is the own size times the percent, or the shown size when the own size
            // is empty: own 200 x 100 at 50 percent becomes 100 x 50.
            const QSizeF base = own.isEmpty() ? QSizeF(shown) : QSizeF(own);
            format.setWidth(base.width() * percent / 100.0);
            format.setHeight(base.height() * percent / 100.0);
            // The picture's Scale is set to the percent on both axes; a plain picture's Goal is
            // cleared, while an embedded object keeps its Goal.
            if (picture) {
                RichText::TPicture scaled = *picture;
                scaled.Scale = QSize(percent, percent);
                if (!embedded) scaled.Goal = QSize();
                RichText::setPicture(format, scaled);
            }
            // An embedded object's group data is rescaled to the same percent, so it agrees with
            // the new size.
            if (embedded) format.setProperty(RichText::ObjectGroup, EmbeddedObject::rescaled(group, percent));
            QTextCursor cursor = Editor->textCursor();
            cursor.setCharFormat(format);
            break;
        }
        // After the error the dialog asks again, prefilled with the rejected text, until a valid
        // number or a cancel.
        ShowError(QStringLiteral("The scale must be a whole number from 1 to 1000."));
        answer = Dialogs().InputQuery(QStringLiteral("Object Properties"), prompt, *answer);
    }
    // The focus returns to the editor whether the scale changed or the dialog was cancelled.
    FocusEditor();
}
