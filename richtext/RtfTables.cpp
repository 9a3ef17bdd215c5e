/*
 * Gathers paragraphs into tables, nested ones too, as the reader meets cell and row ends. Each
 * open nesting depth has a level holding its current cell, row and table. place puts a paragraph
 * at a depth after closing deeper levels. A closed level's table, if it has rows, becomes an item
 * of the container one level up, where depth 0 is the body. Row ends take cell boundaries, merges
 * and backgrounds from the row definition kept per depth.
 */
#include "richtext/RtfCollectors.h"

#include <algorithm>

namespace Rtf::detail {

std::vector<TItem>& TTableCollector::container(int depth)
{
    // Depth 1 lives in m_levels[0]. Callers open the depth before asking for its container.
    return depth == 0 ? m_body : m_levels[size_t(depth) - 1].cell.items;
}

void TTableCollector::place(TParagraph&& p, int depth)
{
    closeDeeperThan(depth);
    open(depth);
    TItem item;
    item.paragraph = std::move(p);
    container(depth).push_back(std::move(item));
}

void TTableCollector::open(int depth)
{
    while (int(m_levels.size()) < depth)
        m_levels.emplace_back();
}

void TTableCollector::closeDeeperThan(int depth)
{
    // A level closed before its cell or row ended keeps what it gathered: the pending cell and row
    // are finished first, and then the table goes to the parent.
    while (int(m_levels.size()) > depth) {
        TTableLevel& level = m_levels.back();
        if (!level.cell.items.empty()) endCellAt(int(m_levels.size()));
        if (!level.row.cells.empty()) endRowAt(int(m_levels.size()));
        std::unique_ptr<TTable> table = std::move(level.table);
        m_levels.pop_back();
        if (table && !table->rows.empty()) {
            TItem item;
            item.table = std::move(table);
            container(int(m_levels.size())).push_back(std::move(item));
        }
    }
}

void TTableCollector::endCellAt(int depth)
{
    TTableLevel& level = m_levels[size_t(depth) - 1];
    level.row.cells.push_back(std::move(level.cell));
    level.cell = TCell();
    // Rows with more than four times kMaxCellsPerRow cells keep the count bounded. Each further
    // cell's items are moved into the previous cell.
    if (int(level.row.cells.size()) > 4 * kMaxCellsPerRow) {
        // An endless row: its further cells join its last one.
        TCell last = std::move(level.row.cells.back());
        level.row.cells.pop_back();
        for (TItem& item : last.items)
            level.row.cells.back().items.push_back(std::move(item));
    }
}

TRowDef& TTableCollector::rowDef(int depth)
{
    if (int(m_rowDefs.size()) < depth) m_rowDefs.resize(size_t(depth));
    return m_rowDefs[size_t(depth) - 1];
}

void TTableCollector::endRowAt(int depth)
{
    TTableLevel& level = m_levels[size_t(depth) - 1];
    const TRowDef& def = rowDef(depth);
    TRow row = std::move(level.row);
    level.row = TRow();
    row.left = def.left;
    row.gap = def.gap;
    row.borders = def.borders;
    int previous = def.left;
    for (size_t i = 0; i < row.cells.size(); ++i) {
        TCell& cell = row.cells[i];
        if (i < def.cells.size()) {
            const TCellDef& d = def.cells[i];
            cell.right = d.right;
            cell.mergeFirst = d.mergeFirst;
            cell.mergeNext = d.mergeNext;
            cell.vmergeFirst = d.vmergeFirst;
            cell.vmergeNext = d.vmergeNext;
            cell.background =
                d.background >= 0 && d.background < m_colours.size() ? m_colours.at(d.background) : QColor();
        } else {
            // A cell without a definition is placed one inch (1440 twips) right of the furthest
            // boundary so far. With left 0 and no definitions, boundaries fall at 1440, 2880, and
            // so on.
            cell.right = previous + 1440;
        }
        previous = std::max(previous, cell.right);
    }
    if (!level.table) level.table = std::make_unique<TTable>();
    level.table->rows.push_back(std::move(row));
}

void TTableCollector::endCell(int depth)
{
    open(depth);
    endCellAt(depth);
}

void TTableCollector::endRow(int depth)
{
    closeDeeperThan(depth);
    open(depth);
    TTableLevel& level = m_levels[size_t(depth) - 1];
    if (!level.cell.items.empty()) endCellAt(depth);
    if (!level.row.cells.empty()) endRowAt(depth);
}

} // namespace Rtf::detail
