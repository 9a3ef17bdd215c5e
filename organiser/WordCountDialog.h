#pragma once

#include "richtext/WordCount.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPushButton;
class QTableWidget;
class QTextEdit;
class QTimer;
class TBookProject;

// One line of the word count: what was counted and how much there is.
struct TWordCountRow
{
    QString Caption;
    TTextCount Count;
};

// The word count window: a table of words, characters with and without spaces and
// paragraphs, one row for each part counted, and the chapters that could not be counted.
class TWordCountDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TWordCountDlg(QWidget* parent = nullptr);

    void SetCounts(const QList<TWordCountRow>& rows, const QStringList& uncounted);

    QTableWidget* CountGrid;
    QLabel* UncountedLbl;
    QPushButton* CloseBtn;
};

// What the word count covers: the project, and what the calling window knows beyond it.
struct TWordCountScope
{
    std::optional<TTextCount> Selection; // the editor's selection, when there is one
    std::optional<TTextCount> Chapter;   // the chapter in the editor
    QString ChapterFile;                 // its file (it counts its unsaved text), or empty
    QString Section;                     // the section to total; empty: the current one
};

// Counts the project with the scope's parts and shows them in the word count window of
// `parent` (one window, refreshed when shown again).
void ShowWordCount(QWidget* parent, TBookProject& project, const TWordCountScope& scope);

// "1,234": a count with the locale's digit groups.
QString CountText(qint64 count);

// The status line's word count of an editor: the chapter's words and characters, or the
// selection's of the chapter's. Counted again a while after the text or the selection last
// changed (longer for long chapters), never while the author types.
class TWordCountPanel : public QLabel
{
    Q_OBJECT
public:
    explicit TWordCountPanel(QTextEdit& editor, QWidget* parent = nullptr);

    // Counts now what is waiting to be counted.
    void Refresh();
    const TTextCount& ChapterCount() const { return m_chapter; }
    // The shortest wait after a change, in milliseconds.
    static constexpr int kDelay = 300;

private:
    void schedule();
    void show_();

    QTextEdit& m_editor;
    QTimer* m_timer;
    TTextCount m_chapter;
    std::optional<TTextCount> m_selection;
    bool m_chapterStale = true;
    int m_delay = kDelay;
};
