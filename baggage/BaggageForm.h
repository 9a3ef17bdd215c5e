#pragma once

#include "baggage/Baggage.h"
#include "platform/Dialogs.h"

#include <QDialog>
#include <QPushButton>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class TActionForm;
class TBookProject;
class TDualListDialog;
class TExtractForm;
class TFormStorage;
class TSelectorForm;

// The Add button: the left button adds files, any other button (or the menu key) a path
// or a command button.
class TAddButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
signals:
    void otherButtonReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The "Baggage Editor": the project's baggage list edited in place. The options of the
// current entry are written back into its option string whenever the selection changes;
// OK keeps the lists and marks the project changed, Cancel (or closing the window) puts
// back the lists as they were when the window opened. Created once and reused.
class TBaggageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBaggageForm(TSelectorForm* selector, QWidget* parent = nullptr);
    ~TBaggageForm() override;

    // Opens the editor over `project` (not modal) and hides `opener`, which comes back
    // when the editor closes.
    void Open(TBookProject& project, QWidget* opener = nullptr);
    // The organiser's overview tree, copied into the chapter selector; without one the
    // selector's tree is built from the project.
    void SetOrganiserTree(const QTreeWidget* tree) { m_organiserTree = tree; }

    // --- controls ------------------------------------------------------------------------
    QListWidget* FileList;
    QPushButton *UpBtn, *DownBtn, *EditBtn, *DeleteBtn;
    TAddButton* AddBtn;
    QLabel* StorageLbl;
    QComboBox* StorageType;
    QCheckBox *SaveToDisk, *LinkChapter, *DisplayWithText;
    QPushButton* FetchChapterBtn;
    QLineEdit* SectChapt;
    QLabel* FileMemoLbl;
    QPlainTextEdit* FileMemo;
    QLabel* ActionLbl;
    QComboBox* Action;
    QPushButton *ActionValueBtn, *OKBtn, *HelpBtn, *CancelBtn;

    TFileDialog OpenDialog;
    TSelectorForm* SelectorForm;
    TActionForm* ActionForm;
    TExtractForm* ExtractForm;
    TDualListDialog* ExtractDlg;

    // --- state and operations ------------------------------------------------------------
    int CurrentEntry() const { return m_current; }
    QString ActionValue() const { return m_actionValue; }
    // No current entry (a project loaded or made new).
    void ClearSelection();
    void ClearActionValue() { m_actionValue.clear(); }
    void SaveOptions();
    void GetOptions();
    void SetBtns();
    void FileListChange();
    void SetupDualList();
    QString SaveExtractFiles() const;

    // --- handlers --------------------------------------------------------------------------
    void StorageTypeChange();
    void LinkChapterClick();
    void SectChaptExit();
    void FetchChapterBtnClick();
    void AddFiles();
    void AddPath();
    void EditBtnClick();
    void DeleteBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void ActionValueBtnClick();
    void RunExtractDlg();
    void OKBtnClick();
    void CancelBtnClick();

signals:
    // OK: the organiser rebuilds its "Baggage" node from the names.
    void BaggageAccepted();

protected:
    void reject() override;
    void done(int result) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFileList();
    QGroupBox* buildOptionsBox();
    void layOut(QGroupBox* options);
    void makeDialogs();
    void connectControls();
    void setListButtons();
    int selectedRow() const;
    void selectRow(int row);
    void swapRows(int a, int b);
    void appendEntry(const QString& name, const QString& options);
    QStringList names() const;
    int storageType() const;
    void setAction(int action);
    void refuseDescription();

    TBookProject* m_project = nullptr;
    QWidget* m_opener = nullptr;
    const QTreeWidget* m_organiserTree = nullptr;
    QList<TBaggageEntry> m_backup;
    int m_current = -1;
    QString m_actionValue;
    QStringList m_storedFiles;  // the dual list's left list
    QStringList m_extractFiles; // its right list
    QString m_goodDescription;
    bool m_updating = false;
    std::unique_ptr<TFormStorage> m_storage;
};
