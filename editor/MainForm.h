#pragma once

#include "app/ATShell.h"
#include "compiler/BookCompiler.h"
#include "compiler/CompileViews.h"
#include "compiler/EpubExport.h"
#include "platform/Dialogs.h"
#include "platform/RecentFiles.h"
#include "richtext/RichTextBuffer.h"
#include "project/ProjectViews.h"

#include <QMainWindow>
#include <QUrl>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class TBookProject;
class TChapterForm;
class TFormStorage;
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
    QString IniPath;           // the INI file of stored settings
    QString DataFolder;        // the user's data folder (the desktop's side of the association)
    QString ConfigFolder;      // the user's configuration folder
    QString ProgramPath;       // the program's own executable
    QString StartFolder;       // the folder the program was started in (relative paths)
    bool Unattended = false;   // nobody can answer questions (a compile without a display)
    QStringList Arguments;     // the command line, without the program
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
    QMenu* HelpMi;
    QAction *FileNewItem, *FileOpenItem, *FileSaveItem, *FileSaveAsItem, *FileSaveSelItem, *AddToChaptersMi,
        *FilePrintItem, *FileExitItem, *InsertTextMi, *DateTimeMi, *DateMi, *TimeMi, *ArrangeChaptersMi,
        *EditBaggageMi, *SetBookPrefsMi, *CreateBookMi, *N10, *FileAssMi, *AboutMi;
    QAction* ExportEpubMi;
    QAction *NewBtn, *OpenBtn, *SaveBtn, *PrintBtn, *TextBtn, *ArrangeChaptersBtn, *EditBaggageBtn, *SetBookPrefsBtn,
        *CreateBookBtn;

    TFileDialog OpenDialog;
    TFileDialog SaveDialog;
    TRecentFiles RecentFiles{QStringLiteral("\\Software\\TarnwickPro\\RTFfiles")};
    std::unique_ptr<TATShell> ATShell1;
    std::unique_ptr<TBookCompiler> Compiler; // VCLZip, VCLUnZip, FileOperator, SaveDlg
    std::unique_ptr<TEpubExport> EpubExporter; // "Export EPUB"
    TRichTextBuffer ConversionBuffer;        // loads the files of Insert Text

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
    void ToolsMiClick();
    void FileAssMiClick();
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

    // --- the project's windows, as far as the main window shows them -------------------
    void SetEditorColour(qint32 colour) override;
    void ShowProjectName(const QString& name) override;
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
};
