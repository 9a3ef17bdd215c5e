// Builds a QTextDocument from what the RTF reader read: paragraphs, lists, pictures and
// tables, whose column grid is made from the cell boundaries of all their rows.

#include "richtext/RtfModel.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <optional>

namespace Rtf::detail {
namespace {

constexpr int kMaxColumns = 64;
// Pixels of pictures decoded for one document; pictures beyond it show as frames.
constexpr qint64 kPixelBudget = 64LL * 1024 * 1024;

// Where one cell of the read table lands in the grid.
struct TPlacement
{
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    std::vector<TCell*> cells; // the cell and the cells merged into it
};

class TBuilder
{
public:
    TBuilder(TModel& model, QTextDocument& document) : m_model(model), m_document(document)
    {
        m_lists.resize(model.lists.size(), nullptr);
    }

    void run()
    {
        QTextCursor cursor(&m_document);
        // One edit block: the cursor does not lay out each paragraph to find its place
        // after every insertion.
        cursor.beginEditBlock();
        bool fresh = true;
        buildItems(cursor, m_model.body, fresh);
        flush(cursor);
        cursor.endEditBlock();
    }

private:
    // Appends the items at the cursor, which stands at the end of a block; `fresh` tells that
    // the block is still unused and takes the first paragraph.
    void buildItems(QTextCursor& cursor, std::vector<TItem>& items, bool& fresh)
    {
        for (TItem& item : items) {
            if (item.table)
                buildTable(cursor, *item.table, fresh);
            else
                buildParagraph(cursor, item.paragraph, fresh);
        }
    }

    const QTextCharFormat& format(int index) const
    {
        static const QTextCharFormat none;
        return index >= 0 && size_t(index) < m_model.formats.size() ? m_model.formats[size_t(index)] : none;
    }

    // Text goes in as few insertions as it can: a run that goes on in the next paragraph, in
    // the same format and under the same paragraph attributes, waits in `m_pending` and takes
    // the paragraph end with it.
    void flush(QTextCursor& cursor)
    {
        if (m_pendingFormat < 0) return;
        if (!m_pending.isEmpty()) cursor.insertText(m_pending, format(m_pendingFormat));
        m_pending.resize(0);
        m_pendingFormat = -1;
    }

    // Whether the paragraph can start by going on with the text waiting.
    bool continuesPending(const TParagraph& paragraph, const QTextBlockFormat& block) const
    {
        if (m_pendingFormat < 0 || paragraph.list >= 0 || paragraph.markFormat != m_pendingFormat ||
            paragraph.runs.empty() || paragraph.runs.front().picture ||
            paragraph.runs.front().format != m_pendingFormat)
            return false;
        return paragraph.block == block;
    }

    void buildParagraph(QTextCursor& cursor, TParagraph& paragraph, bool& fresh)
    {
        if (!fresh && continuesPending(paragraph, m_pendingBlock)) {
            m_pending += QChar::ParagraphSeparator;
        } else if (fresh) {
            flush(cursor);
            cursor.setBlockFormat(paragraph.block);
            // The character format before a cell's or a frame's first paragraph is the cell's
            // or the frame's own: only the document's first paragraph takes the mark's format.
            if (cursor.block().position() == 0) cursor.setBlockCharFormat(format(paragraph.markFormat));
        } else {
            flush(cursor);
            cursor.insertBlock(paragraph.block, format(paragraph.markFormat));
        }
        fresh = false;
        for (TRun& run : paragraph.runs) {
            if (run.picture) {
                flush(cursor);
                RichText::insertPicture(cursor, run.picture->picture, format(run.format),
                                        run.picture->objectGroup, &m_pixelBudget);
                continue;
            }
            const QString text = RichText::sanitized(std::move(run.text), false);
            if (text.isEmpty()) continue;
            if (run.format != m_pendingFormat) {
                flush(cursor);
                m_pendingFormat = run.format;
                m_pendingBlock = paragraph.block;
            }
            m_pending += text;
        }
        if (paragraph.list >= 0 && size_t(paragraph.list) < m_lists.size()) {
            flush(cursor);
            QTextList*& list = m_lists[size_t(paragraph.list)];
            if (!list)
                list = cursor.createList(m_model.lists[size_t(paragraph.list)].format);
            else
                list->add(cursor.block());
        }
    }

    // The cells as one after another, for tables whose grid would be unreasonable.
    void flatten(QTextCursor& cursor, TTable& table, bool& fresh)
    {
        for (TRow& row : table.rows)
            for (TCell& cell : row.cells)
                buildItems(cursor, cell.items, fresh);
    }

    // The table's attributes: columns from the left edge to each boundary (in twips), the
    // first row's gap as the cells' padding, and lines when any row has borders.
    static QTextTableFormat tableFormat(const std::vector<int>& bounds, int left, int gap, bool borders)
    {
        QTextTableFormat format;
        QList<QTextLength> widths;
        int edge = left;
        for (int bound : bounds) {
            widths.append(QTextLength(QTextLength::FixedLength, RichText::twipsToPixels(bound - edge)));
            edge = bound;
        }
        format.setColumnWidthConstraints(widths);
        format.setCellSpacing(0);
        format.setCellPadding(RichText::twipsToPixels(std::clamp(gap, 0, 1440)));
        format.setBorder(borders ? 1 : 0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setProperty(RichText::TableBorders, borders);
        format.setAlignment(Qt::AlignLeft);
        return format;
    }

    void buildTable(QTextCursor& cursor, TTable& table, bool& fresh)
    {
        if (table.rows.empty()) return;
        flush(cursor);
        // The column boundaries of all rows make the grid.
        std::vector<int> bounds;
        int left = table.rows.front().left;
        qint64 cellCount = 0;
        bool borders = false;
        for (TRow& row : table.rows) {
            left = std::min(left, row.left);
            int previous = row.left;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                TCell& cell = row.cells[i];
                if (cell.right <= previous) {
                    // A cell without width: its content joins the cell before it.
                    if (i > 0) {
                        cell.right = previous;
                        cell.mergeNext = true;
                        continue;
                    }
                    cell.right = previous + 1;
                }
                previous = cell.right;
                bounds.push_back(cell.right);
            }
            cellCount += qint64(row.cells.size());
            borders = borders || row.borders;
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        const int columns = int(bounds.size());
        const int rows = int(table.rows.size());
        if (columns == 0 || columns > kMaxColumns || qint64(rows) * columns > 8 * cellCount + 1024) {
            flatten(cursor, table, fresh);
            return;
        }

        std::vector<TPlacement> placements;
        std::map<std::pair<int, int>, size_t> openVertical; // (column, span) -> placement
        for (int r = 0; r < rows; ++r) {
            TRow& row = table.rows[size_t(r)];
            int nextColumn = 0;
            std::map<std::pair<int, int>, size_t> stillOpen;
            std::optional<size_t> previous; // the placement the row's last cell went to
            for (TCell& cell : row.cells) {
                const int last =
                    int(std::lower_bound(bounds.begin(), bounds.end(), cell.right) - bounds.begin());
                const int first = std::min(nextColumn, last);
                nextColumn = last + 1;
                if (cell.mergeNext && previous) {
                    TPlacement& before = placements[*previous];
                    if (before.row == r && before.rowSpan == 1)
                        before.columnSpan = std::max(before.columnSpan, last - before.column + 1);
                    before.cells.push_back(&cell);
                    continue;
                }
                const auto key = std::make_pair(first, last - first + 1);
                if (cell.vmergeNext) {
                    auto open = openVertical.find(key);
                    if (open != openVertical.end()) {
                        TPlacement& head = placements[open->second];
                        head.rowSpan = r - head.row + 1;
                        head.cells.push_back(&cell);
                        stillOpen[key] = open->second;
                        previous = open->second;
                        continue;
                    }
                }
                placements.push_back(TPlacement{r, first, 1, last - first + 1, {&cell}});
                previous = placements.size() - 1;
                if (cell.vmergeFirst) stillOpen[key] = placements.size() - 1;
            }
            openVertical = std::move(stillOpen);
        }

        QTextTable* qtable =
            cursor.insertTable(rows, columns, tableFormat(bounds, left, table.rows.front().gap, borders));
        for (const TPlacement& p : placements)
            if (p.rowSpan > 1 || p.columnSpan > 1)
                qtable->mergeCells(p.row, p.column, p.rowSpan, p.columnSpan);
        for (const TPlacement& p : placements) {
            QTextTableCell cell = qtable->cellAt(p.row, p.column);
            if (!cell.isValid()) continue;
            const QColor background = p.cells.front()->background;
            if (background.isValid()) {
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setBackground(background);
                cell.setFormat(cellFormat);
            }
            bool cellFresh = true;
            for (TCell* part : p.cells) {
                // Cells merged into this one are empty as a rule; an empty paragraph of theirs
                // is no content.
                if (part != p.cells.front() &&
                    std::all_of(part->items.begin(), part->items.end(),
                                [](const TItem& item) { return !item.table && item.paragraph.empty(); }))
                    continue;
                QTextCursor inCell = qtable->cellAt(p.row, p.column).lastCursorPosition();
                buildItems(inCell, part->items, cellFresh);
                flush(inCell);
            }
        }
        cursor = qtable->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
    }

    TModel& m_model;
    QTextDocument& m_document;
    std::vector<QTextList*> m_lists;
    qint64 m_pixelBudget = kPixelBudget;
    QString m_pending;               // text not yet inserted, in one format
    int m_pendingFormat = -1;        // its format; -1 when nothing waits
    QTextBlockFormat m_pendingBlock; // the attributes of the paragraph it starts in
};

} // namespace

void build(TModel& model, QTextDocument& document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    TBuilder(model, document).run();
    document.setUndoRedoEnabled(undo);
}

} // namespace Rtf::detail
