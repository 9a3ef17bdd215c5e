#pragma once

#include "reader/BookSearch.h"
#include "reader/ReaderSettings.h"
#include "richtext/DocumentNotes.h"

#include <QDialog>
#include <QMainWindow>
#include <QTextBrowser>

class QAction;
class QCheckBox;
class QDockWidget;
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
class TListMarkDisplay;

// The page of a chapter: read-only, on the book's page colour, without a caret. When the
// book does not let its text be copied, nothing can be selected, copied or dragged out of
// it. On a wide window the text keeps a comfortable line length, centred between margins.
class TChapterView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TChapterView(QWidget* parent = nullptr);
    void SetAllowCopy(bool allow);
    bool AllowCopy() const { return m_allowCopy; }
    // Sets the side margins for the page's width: lines of at most about 80 average
    // characters of the page's font. Called after a chapter is loaded and on resizing.
    void UpdateMargins();
    // Sets the extra selections, keeping those that show the list marks.
    void setExtraSelections(const QList<QTextEdit::ExtraSelection>& selections);
    // The list marks drawn over Qt's (lists that start at another number than 1).
    TListMarkDisplay& ListMarks() const { return *m_listMarks; }

signals:
    // Ctrl and the mouse wheel: +1 to zoom in, -1 to zoom out.
    void ZoomRequested(int steps);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_allowCopy = false;
    TListMarkDisplay* m_listMarks;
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
    ~TReaderForm() override;

    // Shows chapter `index` (in reading order), selecting it in the contents.
    void ShowChapter(int index);
    int CurrentChapter() const { return m_current; }
    // Finds `text` in the whole book: the next (or previous) match after the one shown,
    // across chapters and round the end; fills the results list. False when the book
    // holds no match.
    bool FindText(const QString& text, bool backward = false);
    const QList<TBookMatch>& Matches() const { return m_matches; }
    // Shows match `index` of the results list.
    void GoToMatch(int index);

    // Zoom, in steps from the book's own size (0); kept for the book between runs.
    static constexpr int MinZoom = -5;
    static constexpr int MaxZoom = 10;
    int Zoom() const { return m_zoom; }
    void SetZoom(int step);
    static double ZoomFactor(int step);

    // A book file the reader was given, rather than a book running itself: before one of
    // its buttons starts a program, the reader asks (once for the book).
    bool AskBeforePrograms = false;

    // Remembers the chapter, scroll position and zoom for the next opening of the book.
    void SavePlace();

    // Commands, also reached from the menus, buttons and lists.
    void PreviousMiClick();
    void NextMiClick();
    void SaveChapterMiClick();
    void PrintMiClick();
    void CopyMiClick();
    void FindMiClick();
    void AboutMiClick();
    void HelpMiClick();
    void FixedWidthMiClick();
    void RunBaggage(int index);
    void SaveBaggage(int index);
    void ShowBaggageChapter(int index);
    // Shows note `index` of the chapter (its mark's link, in the order of the text) beside
    // its mark.
    void ShowNote(int index);
    const QList<RichText::TDocumentNote>& Notes() const { return m_notes; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadChapter();
    QWidget* buildContentsPane();
    QWidget* buildChapterPane();
    void buildFindBar(QWidget* right);
    void buildResultsDock();
    void connectControls();
    void openAt(const TReaderSettings::TPlace& place);
    void buildActions();
    void buildMenus();
    void buildContents();
    void buildBaggageList();
    void setPageColour();
    void showChapterButtons(int chapter);
    void contentsTreeCurrentChanged(QTreeWidgetItem* item);
    void baggageListChanged();
    void anchorClicked(const QUrl& url);
    void findNext(bool backward);
    int selectedBaggage() const;

    TBook& m_book;
    TBaggageRunner& m_runner;
    int m_current = -1;
    bool m_updating = false;
    int m_findFrom = 0;
    int m_zoom = 0;
    int m_pendingScroll = -1;
    QString m_bookKey;
    QList<TBookMatch> m_matches;
    QList<RichText::TDocumentNote> m_notes; // of the chapter shown
    int m_matchIndex = -1;
    QString m_searchedText;
    bool m_searchedCase = false;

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
    QDockWidget* ResultsDock;
    QTreeWidget* ResultsList;

    QAction* PreviousMi;
    QAction* NextMi;
    QAction* SaveChapterMi;
    QAction* PrintMi;
    QAction* CloseMi;
    QAction* CopyMi;
    QAction* SelectAllMi;
    QAction* FindMi;
    QAction* FindNextMi;
    QAction* FindPreviousMi;
    QAction* ZoomInMi;
    QAction* ZoomOutMi;
    QAction* ZoomResetMi;
    QAction* FixedWidthMi;
    QAction* HelpMi;
    QAction* AboutMi;
};
