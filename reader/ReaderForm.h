#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QTextBrowser>

class QAction;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaggageRunner;
class TBook;

// The page of a chapter: read-only, on the book's page colour. When the book does not let
// its text be copied, nothing can be selected, copied or dragged out of it.
class TChapterView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TChapterView(QWidget* parent = nullptr);
    void SetAllowCopy(bool allow);
    bool AllowCopy() const { return m_allowCopy; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool m_allowCopy = false;
};

// The about box of a book: its title and the author's text.
class TAboutBookForm : public QDialog
{
    Q_OBJECT
public:
    TAboutBookForm(const QString& title, const QString& authorText, QWidget* parent = nullptr);
};

// The reader's window: the contents on the left (sections and chapters, and the book's
// files and programs beneath), the chapter on the right with the buttons its file links
// name beneath it. Copy, Print, Find and Save are there only when the book allows them.
class TReaderForm : public QMainWindow
{
    Q_OBJECT
public:
    TReaderForm(TBook& book, TBaggageRunner& runner, QWidget* parent = nullptr);

    // Shows chapter `index` (in reading order), selecting it in the contents.
    void ShowChapter(int index);
    int CurrentChapter() const { return m_current; }
    // The find bar's search from the last match on; false when nothing (more) is found.
    bool FindText(const QString& text, bool backward = false);

    // Commands, also reached from the menus, buttons and lists.
    void PreviousMiClick();
    void NextMiClick();
    void SaveChapterMiClick();
    void PrintMiClick();
    void CopyMiClick();
    void FindMiClick();
    void AboutMiClick();
    void HelpMiClick();
    void RunBaggage(int index);
    void SaveBaggage(int index);
    void ShowBaggageChapter(int index);

private:
    void buildActions();
    void buildContents();
    void buildBaggageList();
    void setPageColour();
    void showChapterButtons(int chapter);
    void contentsTreeCurrentChanged(QTreeWidgetItem* item);
    void baggageListChanged();
    void anchorClicked(const QUrl& url);
    void findNext(bool backward);
    int selectedBaggage() const;
    template <typename F> void guarded(F&& command);

    TBook& m_book;
    TBaggageRunner& m_runner;
    int m_current = -1;
    bool m_updating = false;
    int m_findFrom = 0;

    QTreeWidget* ContentsTree;
    QGroupBox* BaggageBox;
    QListWidget* BaggageList;
    QPushButton* RunBaggageBtn;
    QPushButton* SaveBaggageBtn;
    QPushButton* ShowChapterBtn;
    QLabel* ChapterTitleLbl;
    TChapterView* ChapterView;
    QWidget* ChapterButtons;
    QHBoxLayout* ChapterButtonsLayout;
    QWidget* FindBar;
    QLineEdit* FindEdit;
    QCheckBox* MatchCaseCB;
    QLabel* FindResultLbl;
    QLabel* PositionLbl;

    QAction* PreviousMi;
    QAction* NextMi;
    QAction* SaveChapterMi;
    QAction* PrintMi;
    QAction* CloseMi;
    QAction* CopyMi;
    QAction* SelectAllMi;
    QAction* FindMi;
    QAction* FindNextMi;
    QAction* HelpMi;
    QAction* AboutMi;
};
