// The word count: its window and the status line's panel.
#include "organiser/WordCountDialog.h"

#include "compiler/BookWordCount.h"
#include "platform/BusyCursor.h"
#include "platform/ButtonRow.h"
#include "platform/Commands.h"
#include "project/BookProject.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Uses the default QLocale's digit groups, e.g. 1234567 gives "1,234,567" in an English locale.
QString CountText(qint64 count)
{
    return QLocale().toString(count);
}

// --- the window ------------------------------------------------------------------------------

TWordCountDlg::TWordCountDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WordCountDlg"));
    setWindowTitle(QStringLiteral("Word Count"));
    CountGrid = new QTableWidget(0, 4, this);
    CountGrid->setObjectName(QStringLiteral("CountGrid"));
    CountGrid->setHorizontalHeaderLabels({QStringLiteral("Words"), QStringLiteral("Characters"),
                                          QStringLiteral("Without spaces"), QStringLiteral("Paragraphs")});
    CountGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CountGrid->setSelectionMode(QAbstractItemView::NoSelection);
    CountGrid->setFocusPolicy(Qt::NoFocus);
    CountGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    CountGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    UncountedLbl = new QLabel(this);
    UncountedLbl->setObjectName(QStringLiteral("UncountedLbl"));
    UncountedLbl->setWordWrap(true);
    UncountedLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CountGrid);
    layout->addWidget(UncountedLbl);
    layout->addLayout(CentredButtonRow({CloseBtn}));
}

void TWordCountDlg::SetCounts(const QList<TWordCountRow>& rows, const QStringList& uncounted)
{
    CountGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // The caption goes in the row header, so the four columns hold only numbers.
        CountGrid->setVerticalHeaderItem(r, new QTableWidgetItem(rows[r].Caption));
        const TTextCount& c = rows[r].Count;
        // The order must match the header labels set in the constructor: words, characters,
        // characters without spaces, paragraphs.
        const qint64 values[] = {c.Words, c.Characters, c.CharactersNoSpaces, c.Paragraphs};
        for (int col = 0; col < 4; ++col) {
            auto* item = new QTableWidgetItem(CountText(values[col]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            CountGrid->setItem(r, col, item);
        }
    }
    UncountedLbl->setText(uncounted.isEmpty()
                              ? QString()
                              : QStringLiteral("Not counted:\n") + uncounted.join(QLatin1Char('\n')));
    UncountedLbl->setVisible(!uncounted.isEmpty());
    CountGrid->resizeColumnsToContents();
    // The whole table shows without scrolling.
    int height = CountGrid->horizontalHeader()->height() + 2 * CountGrid->frameWidth();
    for (int r = 0; r < CountGrid->rowCount(); ++r)
        height += CountGrid->rowHeight(r);
    CountGrid->setFixedHeight(height);
    // The width is the row header plus both frames plus every column, used as a minimum so no
    // column is clipped; adjustSize then fits the dialog around the table and the label.
    int width = CountGrid->verticalHeader()->sizeHint().width() + 2 * CountGrid->frameWidth();
    for (int col = 0; col < CountGrid->columnCount(); ++col)
        width += CountGrid->columnWidth(col);
    CountGrid->setMinimumWidth(width);
    adjustSize();
}

namespace {

// Gives one key for two spellings of the same file. The canonical path resolves links and relative
// parts but is empty for a file that does not exist, so the cleaned absolute path is used then.
QString sameFile(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

void ShowWordCount(QWidget* parent, TBookProject& project, const TWordCountScope& scope)
{
    TBookWordCount book;
    QString section;
    {
        const TBusyCursor busy;
        // OpenChapter is set only when the editor has both a count and a file; it answers with the
        // editor's count for the matching file and nullopt for every other one. The header notes
        // that this makes the unsaved text count.
        const QString open = scope.ChapterFile.isEmpty() ? QString() : sameFile(scope.ChapterFile);
        if (scope.Chapter && !open.isEmpty())
            book.OpenChapter = [&](const QString& file) -> std::optional<TTextCount> {
                if (sameFile(file) == open) return scope.Chapter;
                return std::nullopt;
            };
        book.CountBook(project);

        // The section to total: the one named, else the one holding the editor's chapter,
        // else the current one.
        section = scope.Section;
        // Only chapters with a section name can supply it; the first one whose file matches the
        // editor's file wins.
        if (section.isEmpty() && !open.isEmpty())
            for (const TChapterCount& c : book.Chapters)
                if (!c.Section.isEmpty() && sameFile(c.File) == open) {
                    section = c.Section;
                    break;
                }
        // A negative or out-of-range CurrentSection gives no section row.
        if (section.isEmpty() && project.CurrentSection >= 0 &&
            project.CurrentSection < project.Sections.size())
            section = project.Sections[project.CurrentSection].Name;
    }

    // The rows run from the smallest part to the largest: selection, chapter, section, project.
    // The project row is always added.
    QList<TWordCountRow> rows;
    if (scope.Selection) rows.append({QStringLiteral("Selection"), *scope.Selection});
    if (scope.Chapter) rows.append({QStringLiteral("This chapter"), *scope.Chapter});
    if (!section.isEmpty())
        rows.append({QStringLiteral("Section \u201C%1\u201D").arg(section), book.SectionTotal(section)});
    rows.append({QStringLiteral("Project (%1 chapters)").arg(book.Chapters.size()), book.BookTotal()});

    // Problems with section lists come first, then each unread chapter with its title, section if
    // any, path in native separators and reason.
    QStringList uncounted;
    for (const QString& problem : book.SectionProblems)
        uncounted << QStringLiteral("the chapter list of section %1").arg(problem);
    for (const TChapterCount& c : book.Unread()) {
        const QString where =
            c.Section.isEmpty() ? QString() : QStringLiteral(" in section \u201C%1\u201D").arg(c.Section);
        uncounted << QStringLiteral("\u201C%1\u201D%2 (%3): %4")
                         .arg(c.Title, where, QDir::toNativeSeparators(c.File), c.Problem);
    }

    // There is one window per parent: an existing direct child named WordCountDlg is refilled and
    // brought forward, not made twice. It is shown modelessly and stays a child of parent.
    auto* dialog =
        parent->findChild<TWordCountDlg*>(QStringLiteral("WordCountDlg"), Qt::FindDirectChildrenOnly);
    if (!dialog) dialog = new TWordCountDlg(parent);
    dialog->SetCounts(rows, uncounted);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// --- the status line's panel ---------------------------------------------------------------------

TWordCountPanel::TWordCountPanel(QTextEdit& editor, QWidget* parent)
    : QLabel(parent), m_editor(editor), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("WordCountPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_timer->setSingleShot(true);
    Commands::connect(m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    // A text change marks the chapter count stale and restarts the timer. A selection change only
    // restarts it, since the chapter count still holds.
    Commands::connect(m_editor.document(), &QTextDocument::contentsChanged, this, [this] {
        m_chapterStale = true;
        schedule();
    });
    Commands::connect(&m_editor, &QTextEdit::selectionChanged, this, [this] { schedule(); });
    // One count at construction gives the panel numbers before any change.
    Refresh();
}

void TWordCountPanel::schedule()
{
    // Each change puts the count off again: a long chapter is counted when the author pauses.
    m_timer->start(m_delay);
}

void TWordCountPanel::Refresh()
{
    // Stopped because Refresh can also be called directly; a pending timeout would otherwise count
    // again at once.
    m_timer->stop();
    QElapsedTimer took;
    took.start();
    // Only a stale chapter is recounted; a selection change alone recounts just the selection.
    if (m_chapterStale) m_chapter = RichText::countDocument(*m_editor.document());
    m_chapterStale = false;
    const QTextCursor cursor = m_editor.textCursor();
    m_selection.reset();
    if (cursor.hasSelection()) m_selection = RichText::countSelection(cursor);
    // Wait at least three times as long as a count takes, so that counting never takes
    // more than a quarter of the time.
    m_delay = std::max<int>(kDelay, int(std::min<qint64>(took.elapsed() * 3, 5000)));
    show_();
}

void TWordCountPanel::show_()
{
    // With a selection the line shows the selection's words and characters against the chapter's.
    // The tooltip gives all four counts of whichever is shown.
    if (m_selection) {
        setText(QStringLiteral("Words: %1 of %2  Chars: %3 of %4")
                    .arg(CountText(m_selection->Words), CountText(m_chapter.Words),
                         CountText(m_selection->Characters), CountText(m_chapter.Characters)));
    } else {
        setText(QStringLiteral("Words: %1  Chars: %2")
                    .arg(CountText(m_chapter.Words), CountText(m_chapter.Characters)));
    }
    const TTextCount& shown = m_selection ? *m_selection : m_chapter;
    setToolTip(QStringLiteral("%1: %2 words, %3 characters (%4 without spaces), %5 paragraphs")
                   .arg(m_selection ? QStringLiteral("Selection") : QStringLiteral("Chapter"),
                        CountText(shown.Words), CountText(shown.Characters),
                        CountText(shown.CharactersNoSpaces), CountText(shown.Paragraphs)));
}
