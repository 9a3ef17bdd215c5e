#pragma once

#include "compiler/BookCompiler.h"
#include "compiler/CompileViews.h"
#include "compiler/EpubExport.h"
#include "editor/FormatBar.h"
#include "editor/ToolBarSetup.h"
#include "platform/ATShell.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "platform/RecentFiles.h"
#include "project/ProjectViews.h"
#include "richtext/RichTextBuffer.h"
#include "richtext/TextAttributes.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QWidgetAction;
class TToolBarSetupDlg;
class TMenuPictures;
class TMenuStyle;
class QFontComboBox;
class QSpinBox;
class TFindDialog;
class TFindReplace;
class TLinkDlg;
class TParaFormatDlg;
class TPasteSpecialDlg;
class QLabel;
class QMenu;
class QToolBar;
class TBaggageForm;
class TBookProject;
class TChapterForm;
class TFormStorage;
class TPrefsForm;
class TPrintForm;
class TProgressForm;
class TRegistry;
class TRichEdit;
class TUnpackForm;

// Where the main window keeps what lasts between runs, and what it works on.
struct TMainFormContext
{
    TBookProject* Project = nullptr;
    TRegistry* Registry = nullptr;
    QString IniPath;         // the INI file of stored settings
    QString DataFolder;      // the user's data folder (the desktop's side of the association)
    QString ConfigFolder;    // the user's configuration folder
    QString ProgramPath;     // the program's own executable
    QString StartFolder;     // the folder the program was started in (relative paths)
    bool Unattended = false; // nobody can answer questions (a compile without a display)
    QStringList Arguments;   // the command line, without the program
};

// The main window: the chapter editor, and the owner of the book compiler and of the
// project file association. The windows created after it are handed over by the program
// entry (Windows).
class TMainForm : public QMainWindow, public TProjectViews, public TCompileViews
{
    Q_OBJECT
public:
    explicit TMainForm(const TMainFormContext& context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows made after the main window, in the order of the program entry.
    struct TWindows
    {
        QDialog* AboutForm = nullptr;
        TProgressForm* ProgressForm = nullptr;
        TUnpackForm* UnpackForm = nullptr;
        TPrintForm* PrintForm = nullptr;
        TChapterForm* ChapterForm = nullptr; // the organiser
        TPrefsForm* PrefsForm = nullptr;
        TBaggageForm* BaggageForm = nullptr;
    } Windows;

    // --- controls --------------------------------------------------------------------
    TRichEdit* Editor;
    QToolBar* SpeedBar;
    QLabel* CaretPanel;
    QLabel* ModifiedPanel;
    QLabel* ThirdPanel;
    QLabel* ProjectPanel; // the open project's name
    QMenu* FileMi;
    QMenu* ReOpenMi;
    QMenu* InsertMi;
    QMenu* DateTimeMenuItem;
    QMenu* ToolsMi;
    QMenu* BookForMi = nullptr; // where the book is for
    QMenu* HelpMenu;
    QAction *FileNewItem, *FileOpenItem, *FileSaveItem, *FileSaveAsItem, *FileSaveSelItem, *AddToChaptersMi,
        *FilePrintItem, *FileExitItem, *InsertTextMi, *DateTimeMi, *DateMi, *TimeMi, *ArrangeChaptersMi,
        *EditBaggageMi, *SetBookPrefsMi, *CreateBookMi, *N10, *FileAssMi;
    QAction *HelpMi, *HelponHelpMi, *HelpAboutItem, *HelpBtn;
    QAction* ExportEpubMi;
    QAction *NewBtn, *OpenBtn, *SaveBtn, *PrintBtn, *TextBtn, *ArrangeChaptersBtn, *EditBaggageBtn,
        *SetBookPrefsBtn, *CreateBookBtn;

    TFileDialog OpenDialog;
    TFileDialog SaveDialog;
    TRecentFiles RecentFiles{QStringLiteral("\\Software\\TarnwickPro\\RTFfiles")};
    std::unique_ptr<TATShell> ATShell1;
    std::unique_ptr<TBookCompiler> Compiler;   // VCLZip, VCLUnZip, FileOperator, SaveDlg
    std::unique_ptr<TEpubExport> EpubExporter; // "Export EPUB"
    TRichTextBuffer ConversionBuffer;          // loads the files of Insert Text

    // --- the document ----------------------------------------------------------------
    const QString& FileName() const { return m_fileName; }
    // A project file (".twk", any letter case) loads as the project instead; a file that
    // is neither RTF nor text by its content is refused with a message.
    void LoadFile(const QString& path);
    // Where printing to a PDF file writes by default: the document's name with ".pdf" in
    // its folder, or in the user's documents for an untitled one.
    QString DefaultPdfPath() const;
    // The save question; false when the author cancelled.
    bool CheckFileSave();
    // Before the document (or with SelectionOnly the selection) is written to a ".txt"
    // file: when plain text would lose characters, formatting, pictures or hidden text, asks
    // whether to save all the same. True when the save goes ahead.
    bool ConfirmPlainTextSave(const QString& path);
    static bool IsPlainTextName(const QString& path);
    static QString PlainTextLossText(const RichText::TPlainTextLoss& loss, const QString& fileName);

    // --- commands (each runs to its end; errors reach the error dialog) ---------------
    void FileNew();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void FileSaveSelected();
    void FilePrint();
    void FileExit();
    void RecentFilesClick(const QString& file);
    void InsertTextMiClick();
    void DateTimeMiClick();
    void DateMiClick();
    void TimeMiClick();
    void AddToChaptersMiClick();
    void CreateBookMiClick();
    void ExportEpubMiClick();
    // Shows the organiser in place of the main window.
    void ArrangeChaptersMiClick();
    void SetBookPrefsMiClick();
    void EditBaggageMiClick();
    void ToolsMiClick();
    void FileAssMiClick();
    // The manual: its contents (Help Topics, the Help button and F1) and the page on using
    // the help window; About shows the about box.
    static constexpr int HelpContentsContext = HelpTopicContents;
    static constexpr int HelpOnHelpContext = HelpTopicHelpOnHelp;
    void HelpMiClick();
    void HelponHelpMiClick();
    void HelpAbout();
    void OpenDroppedFile(const QString& path);
    // Files dropped on the window: the first one opens in the editor.
    void FilesDropped(const QList<QUrl>& urls);

    // --- lifecycle ---------------------------------------------------------------------
    // The work of the first show: stored settings, the association, the recent files and
    // the command line (`arguments` without the program). Runs once.
    void FormShow(const QStringList& arguments);
    void HandleCommandLine(const QStringList& arguments);
    bool FormCloseQuery();
    void FormClose();
    void CheckAss();
    void AssociateProjects();
    // The result of a run from the command line with "/COMPILE": 0 completed, 1 not.
    int CompileExitCode() const { return m_compileExitCode; }
    bool FirstShowDone() const { return m_shown; }
    // The main window was closed after its questions: the program ends normally.
    bool ClosedByAuthor() const { return m_closedByAuthor; }
    // Runs at the first show after the stored settings and before the command line (the
    // offer to recover work left by a program that did not end normally).
    std::function<void()> BeforeCommandLine;
    // Puts a recovered document into the editor as unsaved work under `fileName` (after
    // the editor's save question; false when the author cancelled it).
    bool RestoreDocument(const QByteArray& rtf, const QString& fileName);
    // The stored window values (the INI file).
    TFormStorage& Stored() { return *m_storage; }

    // --- formatting: the format bar, the Format menu and the colour menus ---------------
    // The format bar with its controls, the Format menu, the colour menus and the ruler.
    TFormatBar* Format = nullptr; // a child of the window
    // The target of character commands: the selection, or the word at the caret.
    TTextAttributes CurrentText();
    void SetCurrentText(const TTextAttributes& attributes);
    // Brings the format bar, the menus' check marks and the commands up to date with the
    // document, under the updating flag.
    void SelectionChange();
    bool Updating() const;
    // Runs the paragraph dialog of Format > Paragraph modally (tests answer it).
    std::function<int(TParaFormatDlg&)> ParaDialogExec;

    // --- the ruler -------------------------------------------------------------------------
    // The formatting rectangle's left and right edges in ruler coordinates.
    int RulerRectLeft() const;
    int RulerRectRight() const;

    // --- the View menu, pictures and objects ------------------------------------------------
    QMenu* ViewMi;
    QAction *ToolBarMi, *FormatBarMi, *RulerMi, *StatusBarMi;
    QAction *InsertImageItem, *PictureBtn, *InsertObjectItem, *ObjectBtn;
    // Embeds a chosen file as an object at the caret: a picture shows as itself, any other
    // file as an icon with its name.
    void InsertObject();
    // Loads a picture file (PNG, JPEG, BMP, GIF), puts it on the clipboard and pastes it at
    // the caret.
    void InsertBitmap();
    // The selected picture's or object's kind and size, and its scale.
    void EditObjPropsItemClick();

    // --- tool bars: customisation and stored layouts -----------------------------------------
    TToolBarDesign SpeedBarDesign;
    TToolBarDesign FormatBarDesign;
    QAction *EditToolBarMi, *EditFormatBarMi;
    void EditToolBarMiClick();
    void EditFormatBarMiClick();
    // Runs a bar's customisation window modally (tests answer it); OK puts its layout on the bar.
    std::function<int(TToolBarSetupDlg&)> ToolBarSetupExec;
    // Writes a bar's layout to the INI file, and reads it back (false when there is none
    // written at this screen's pixels per inch, which leaves the bar as it is).
    void SaveTBLayoutClick(const TToolBarDesign& bar);
    bool RestoreTBLayoutClick(const TToolBarDesign& bar);
    // The screen's pixels per inch, which a stored layout must match.
    int PixelsPerInch() const;

    // --- the menus' pictures: a strip of cells chosen by the items' tags ----------------------
    std::unique_ptr<TMenuPictures> MenuPictures;

    // --- editing: the Edit menu, the clipboard, find and replace -------------------------
    QMenu* EditMi;
    QAction *EditUndoItem, *EditRedoItem, *EditCutItem, *EditCopyItem, *EditPasteItem, *EditPasteSpecial,
        *EditSelectAllItem, *EditFindItem, *EditFindNextItem, *EditReplaceItem, *EditObjPropsItem;
    QAction *UndoBtn, *RedoBtn, *CutBtn, *CopyBtn, *PasteBtn, *FindBtn;
    QMenu* EditPopupMenu;
    QAction *CutItm, *CopyItm, *PasteItm;
    TFindDialog* FindDialog; // the dialogs of find and replace (TFindReplace)
    TFindDialog* ReplaceDialog;
    // Undo and Redo with their captions, and the "Modified" panel.
    void RichEditChange();
    // Paste and Paste Special follow what the clipboard holds.
    void UpdatePaste();
    void EditUndo();
    void EditRedo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void EditSelectAll();
    // The clipboard's forms in a dialog; the chosen one is pasted.
    void EditPasteSpecialClick();
    // Runs the Paste Special dialog modally (tests answer it).
    std::function<int(TPasteSpecialDlg&)> PasteSpecialExec;
    void EditFindClick();
    void EditFindNextItemClick();
    void EditReplaceClick();
    // A link clicked in the text: the left button opens web, mail and news addresses
    // through UrlOpener; nothing else is opened (no local file or program).
    void RichEditURLClick(const QString& text, Qt::MouseButton button);
    // The address a link's text stands for, or an invalid one when it is not opened.
    static QUrl LinkTarget(const QString& text);
    std::function<void(const QUrl&)> UrlOpener; // the desktop's browser or mail program
    // Insert > Link: a link on the selection, or the one at the caret changed or removed.
    void InsertLinkMiClick();
    // Runs the link dialog modally (tests answer it).
    std::function<int(TLinkDlg&)> LinkDialogExec;
    // Tools > Word Count: the selection, the chapter, its section and the project.
    void WordCountMiClick();
    // While set, the author's edits may change protected text.
    bool ProtectChanging() const;

    // --- the project's windows, as far as the main window shows them -------------------
    void SetEditorColour(qint32 colour) override;
    void ShowProjectName(const QString& name) override;
    void ClearBaggageSelection() override;
    void ClearActionValue() override;
    void ShowPrefsIcon(const QByteArray& iconBytes) override;
    void BusyShow(const QString& label) override;
    void BusyProgress(int percent) override;
    void BusyClose() override;

    // --- the compilation's windows -----------------------------------------------------
    void ShowProgress() override;
    void CloseProgress() override;
    void SetAction(const QString& phase) override;
    void SetGauge1(int percent) override;
    void SetGauge2(int percent) override;
    void SetGauge3(int percent) override;
    bool CancelRequested() override;
    void ShowExternalReport(const QString& caption, const QStringList& names, const QString& saveFileName,
                            const QString& bookPath) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildFormatting();
    void buildEditing();
    void buildEditMenu();
    void buildEditButtons();
    void buildInsertCommands();
    void buildLinkCommands();
    void buildWordCount();
    void buildEditPopup();
    void buildViewMenu();
    void buildBars();
    void buildMenuPictures();
    void EditBar(const TToolBarDesign& bar);
    void SetFileName(const QString& path);
    void SaveTo(const QString& path);
    void UpdateCursorPos();
    void UpdateModified();
    void UpdateCommands();
    void FocusEditor();
    void RebuildRecentMenu();
    void OpenProjectCommand();
    void RestoreStored();
    void SaveStored();
    QString resolve(const QString& argument) const;

    TMainFormContext m_context;
    std::unique_ptr<TFormStorage> m_storage;
    QString m_fileName;
    bool m_shown = false;
    bool m_closing = false;
    int m_compileExitCode = 0;
    bool m_closedByAuthor = false;
    TFindReplace* m_findReplace = nullptr; // a child of the window
    TMenuStyle* m_menuStyle = nullptr;
    QString m_objectFolder; // where Insert Object last found a file
};
