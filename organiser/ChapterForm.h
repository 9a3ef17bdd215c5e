#pragma once

#include "organiser/OrganiserLinks.h"
#include "platform/Dialogs.h"
#include "platform/RecentFiles.h"
#include "project/ProjectViews.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBookProject;
struct TChapterEntry;
class TChapterGrid;
class TChapterGridModel;
class TFormStorage;
class TRegistry;
class TSectionForm;
class TWhichSecForm;
class TPrefsForm;

// The "Arrange Chapters" window: the chapter list of the current section in a grid, the
// section box and the overview tree of the whole book, with the project's commands. It
// is the project's view: the project calls its hooks, and its commands call the project.
// It keeps no book data of its own. Created once at start-up; Close hides it and shows
// the main window again.
class TChapterForm : public QMainWindow, public TProjectViews
{
    Q_OBJECT
public:
    // Becomes the project's view; the hooks it does not handle itself go on to the view
    // the project had (the main window). `links` reach the compiler and the windows above
    // the organiser. The recent projects are read from `registry` and the stored layout
    // from the INI file at `iniPath`.
    TChapterForm(const TOrganiserLinks& links, TBookProject& project, TRegistry& registry,
                 const QString& iniPath, QWidget* parent = nullptr);
    ~TChapterForm() override;

    // The section choice prompt (made at start-up; the window makes its own when none is
    // given).
    TWhichSecForm* WhichSecForm = nullptr;
    // The section editor (likewise).
    TSectionForm* SectionForm = nullptr;
    // The preferences dialog (made at start-up; its commands do nothing without it).
    TPrefsForm* PrefsForm = nullptr;

    // --- controls ------------------------------------------------------------------------
    QWidget* Panel4;
    QLabel* NameLbl;
    QLabel* SectionLbl;
    QComboBox* SectionBox;
    QToolButton* SectionBtn;
    QToolButton* BookPrefsBtn;
    QToolButton* CreateBookBtn;
    QSplitter* RxSplitter1;
    QTreeWidget* TreeView1;
    TChapterGrid* StringGrid1;
    QMenu *ProjectMi, *ReOpenMi, *SectionMi, *ChaptersMi, *ToolsMi, *HelpMi, *TarnwickProjectsMi, *SGpop;
    QMenu* BookForMi = nullptr; // where the book is for
    QAction *OpenMi, *NewMi, *SaveMi, *SaveAsMi, *CreateBookMi, *CloseMi;
    QAction* ExportEpubMi;
    QAction *EditSectionsMi, *SaveToProjectMi, *LoadSectionMi, *SaveAsSectionMi, *Bar1, *CompileSectionMi,
        *EditBaggageMi;
    QAction *NewChapterMi, *PreviewSelectedMi, *DeleteSelectedMi, *EditSelectedMi, *SetBookPrefsMi;
    QAction* DisplayOverviewMi;
    QAction *CreatingProjectHelpMi, *AddingBaggageHelpMi, *CreatingCompatibleHelpMi, *CompilingProjectHelpMi,
        *IncorporatingProjectHelpMi, *ConvertingProjectHelpMi;
    QAction *BrowseMi, *PreviewChapterMi, *DeleteChapterMi, *EditChapterMi;

    TFileDialog OpenDlg;
    TFileDialog SaveDlg;
    TRecentFiles ChapterFiles{QStringLiteral("\\Software\\TarnwickPro\\Projects")};

    // --- state ---------------------------------------------------------------------------
    bool RowMoved = false; // the next mouse release in the grid opens no pop-up menu
    int PopupRow = 1;      // the grid row the pop-up and the "Selected" commands act on

    // --- the views -----------------------------------------------------------------------
    // The section named by the section box becomes current and the grid shows its list.
    void SectionBoxChange();
    // The author chose section `index` in the box (or pressed its node): unsaved changes
    // of the current list are asked about first.
    void ChangeSectionByHand(int index);
    void SetTree() override;
    void ResetSection(const QString& name) override;
    void ResetBaggage();
    void SetTreeViewSelected(const QString& name);
    // The new name of a section renamed in the section editor, "DELETED", or empty.
    QString GetNewEntry(const QString& oldName) const;
    // The layout rule: minimum size, the file column's width, the top bar.
    void FormResize();

    // --- TProjectViews -------------------------------------------------------------------
    bool NewCommand(TBookProject& project) override;
    bool SaveAsCommand(TBookProject& project) override;
    void ShowProjectName(const QString& name) override;
    void AddRecentProject(const QString& path) override;
    void SectionBoxChanged() override;
    void SetEditorColour(qint32 colour) override;
    void ClearBaggageSelection() override;
    void ClearActionValue() override;
    void ShowPrefsIcon(const QByteArray& iconBytes) override;
    void BusyShow(const QString& label) override;
    void BusyProgress(int percent) override;
    void BusyClose() override;

    // --- commands ------------------------------------------------------------------------
    void OpenMiClick();
    void PrefsMiClick();
    void EditBaggageMiClick();
    void PreviewSelectedMiClick();
    void PreviewChapterMiClick();
    void NewMiClick();
    void SaveMiClick();
    void SaveAsMiClick();
    void CreateBookMiClick();
    void ExportEpubMiClick();
    void ReOpenClick(const QString& path);
    void CloseMiClick();
    void SaveToProjectMiClick();
    void LoadSectionMiClick();
    void SaveAsSectionMiClick();
    void CompileSectionMiClick();
    void NewChapterMiClick();
    void DeleteSelectedMiClick();
    void EditSelectedMiClick();
    void BrowseMiClick();
    void DeleteChapterMiClick();
    void EditChapterMiClick();
    void DisplayOverviewMiClick();
    void SectionMiPopup();
    void ToolsMiPopup();
    void EditSectionsMiClick();

    // --- the tree ------------------------------------------------------------------------
    // A press on a node: a section becomes current; the book, chapters and baggage
    // entries change nothing.
    void TreeView1MouseDown(QTreeWidgetItem* node);
    // A node dragged onto another one: sections reorder, chapters reorder within their
    // section or move to the end of another one.
    void TreeView1DragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

    // --- grid events ---------------------------------------------------------------------
    void StringGrid1MouseUp(Qt::MouseButton button, int row, int column, const QPoint& globalPos);
    void StringGrid1RowMoved(int from, int to);
    void StringGrid1KeyUp(int key, int column);

    // The two questions before New, Open and Close: OK saves first; the other button
    // (Cancel, or No when closing) goes on without saving. With OK, No and Cancel (the
    // program's end) Cancel, or a cancelled save that OK began, stops: false.
    bool SaveFirstQuestions(TMsgDlgButtons buttons);
    // The questions when the program ends (OK, No and Cancel); false keeps it running.
    bool ExitQuestions();
    // The hand-made decisions' question about the current list before the list in memory
    // is replaced or compiled from the archive. False when the author chose not to save
    // an unsaved list.
    bool AskToSaveSection();

    // The text of the section box: the current section's name, or empty.
    QString CurrentSectionName() const;
    TChapterGridModel* GridModel() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildProjectMenu();
    void buildSectionMenu();
    void buildChaptersMenu();
    void buildHelpMenu();
    void buildTopBar();
    void buildViews();
    // A command of the window: an edit still open in the grid is committed first, as it is
    // part of the list the command works on.
    template <typename Handler>
    QAction* command(const QString& name, const QString& caption, Handler handler);
    template <typename Handler> auto committing(Handler handler);
    void RebuildReOpen();
    void RefreshGrid();
    void FormCloseQuery();
    void RestoreStored();
    void SaveStored();
    QTreeWidgetItem* bookNode() const;
    QTreeWidgetItem* addChapterNode(QTreeWidgetItem* parent, const TChapterEntry& row, int before = -1);
    // Runs a compile; when it replaces the current list with the stored one while the list
    // in memory holds changes the author chose not to save, those changes come back.
    void keepingUnsavedList(const std::function<void()>& run);
    TWhichSecForm& whichSecForm();
    TSectionForm& sectionForm();
    void rebuildTree(bool keepCurrentList);
    // Makes section `index` current as the drop rules do (no question).
    void selectSection(int index);
    // The grid and the tree's selection follow a new current list.
    void showCurrentList();
    int rowOf(const QTreeWidgetItem* chapterNode, bool last) const;
    void moveChapterWithinSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void moveChapterToSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void moveSection(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

    TOrganiserLinks m_links;
    TBookProject& m_project;
    TRegistry& m_registry;
    TProjectViews* m_next;
    TChapterGridModel* m_model;
    std::unique_ptr<TFormStorage> m_storage;
    std::unique_ptr<TWhichSecForm> m_ownWhichSecForm;
    std::unique_ptr<TSectionForm> m_ownSectionForm;
    std::function<void()> m_previousOpenCommand;
    int m_nodeRow = -1;     // the list row of the chapter node being made
    bool m_laidOut = false; // the window has been on screen this run
};
