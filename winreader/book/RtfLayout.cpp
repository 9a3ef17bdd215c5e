// The visible text of a read chapter: the model laid out as the Linux reader's document holds
// it (paragraphs, tables on a grid of columns with merged cells, lists) and walked as its
// plain text is taken.

#include "RtfModel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace winbook::rtf {
namespace {

// A table whose grid would have more columns than this is not laid out as a grid; its cells are
// read one after another.
constexpr int kMaxColumns = 64;
// Sanitized turns every line break inside a paragraph into this character, which the walk writes
// as CR LF.
constexpr char16_t kLineSeparator = 0x2028;
// Stands for a picture in a block's full text; the walk never writes it.
constexpr char16_t kObject = 0xFFFC;

// The whitespace that trimmed and simplified remove: tab through CR, space, and the Unicode spaces
// and separators listed.
bool isSpace(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u16string trimmed(const std::u16string& text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// Collapses each run of whitespace into one space and drops whitespace at both ends: "  a \t b  "
// gives "a b".
std::u16string simplified(const std::u16string& text)
{
    std::u16string out;
    bool space = false;
    for (const char16_t c : text) {
        if (isSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// --- the document ---------------------------------------------------------------------------

struct TGrid;

// One paragraph as laid out. `all` decides whether the paragraph counts as empty and which way it
// reads, while `visible` is what the walk writes. list is an index into the model's lists, or -1.
struct TBlock
{
    std::u16string all;     // every character, hidden ones and objects too
    std::u16string visible; // what plain text shows
    int list = -1;
    std::vector<TShownNote> notes; // the marks of notes it shows
};

// A frame entry is a paragraph, or a table when `table` is set, in which case its block is unused.
struct TNode
{
    TBlock block;
    std::unique_ptr<TGrid> table; // set for a table
};

using TFrame = std::vector<TNode>;

// Every frame begins with one empty block, which its first paragraph fills instead of adding a new
// one.
TFrame newFrame()
{
    TFrame frame;
    frame.emplace_back();
    return frame;
}

// A table as its grid: every grid position belongs to one cell, which starts at its top left.
struct TGrid
{
    struct TGridCell
    {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        TFrame content = newFrame();
    };
    int rows = 0, columns = 0;
    std::vector<int> owner; // per position: the cell
    std::vector<TGridCell> cells;

    // Each position starts as its own one-by-one cell, whose id is the position's index: in a 2 by
    // 3 grid, id 4 is row 1, column 1.
    TGrid(int r, int c) : rows(r), columns(c)
    {
        for (int i = 0; i < r * c; ++i) {
            owner.push_back(i);
            cells.push_back(TGridCell{i / c, i % c, 1, 1, newFrame()});
        }
    }
    // The cell at a position, or -1 outside the grid.
    int cellAt(int r, int c) const
    {
        return r < 0 || c < 0 || r >= rows || c >= columns ? -1 : owner[std::size_t(r * columns + c)];
    }

    // Merges as the document's tables merge: only a rectangle whose edges no other merged
    // cell crosses, and never into fewer positions than the cell has.
    void merge(int row, int column, int numRows, int numColumns)
    {
        // Only the cell starting at the given position can grow. The span is clipped to the grid
        // and must cover at least the cell's current span.
        const int id = cellAt(row, column);
        if (id < 0) return;
        TGridCell& cell = cells[std::size_t(id)];
        if (cell.row != row || cell.column != column) return;
        numRows = std::min(numRows, rows - row);
        numColumns = std::min(numColumns, columns - column);
        if (numRows < cell.rowSpan || numColumns < cell.columnSpan) return;
        // Along each vertical edge, a position whose neighbour outside the rectangle has the same
        // owner means a merged cell crosses that edge, and the merge is refused. Outside the grid
        // cellAt gives -1, which never equals an owner, so the grid's own edges never block a
        // merge.
        for (int r = row; r < row + numRows; ++r)
            if (cellAt(r, column) == cellAt(r, column - 1) ||
                cellAt(r, column + numColumns) == cellAt(r, column + numColumns - 1))
                return;
        // The same test is made for the top and bottom edges.
        for (int c = column; c < column + numColumns; ++c)
            if (cellAt(row, c) == cellAt(row - 1, c) ||
                cellAt(row + numRows, c) == cellAt(row + numRows - 1, c))
                return;
        // Absorbed cells stay in `cells`, but no position points to them any more, so the walk
        // never reaches them.
        for (int r = row; r < row + numRows; ++r)
            for (int c = column; c < column + numColumns; ++c)
                owner[std::size_t(r * columns + c)] = id;
        cell.rowSpan = numRows;
        cell.columnSpan = numColumns;
    }
};

// Where one read cell lands in the grid.
struct TPlacement
{
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    std::vector<TCell*> cells; // the cell and the cells merged into it
};

// A cell with no items counts as empty too.
bool isEmptyCell(const TCell& cell)
{
    return std::all_of(cell.items.begin(), cell.items.end(),
                       [](const TItem& item) { return !item.table && item.paragraph.empty(); });
}

// --- building -------------------------------------------------------------------------------

class TBuilder
{
public:
    explicit TBuilder(TModel& model) : m_model(model) {}

    TFrame run()
    {
        TFrame root = newFrame();
        bool fresh = true;
        buildItems(root, m_model.body, fresh);
        return root;
    }

private:
    bool hidden(int format) const
    {
        // A format index outside the model's formats reads as not hidden.
        return format >= 0 && std::size_t(format) < m_model.formats.size() &&
               m_model.formats[std::size_t(format)].hidden;
    }

    // Appends the items to the frame; `fresh` tells that its last block is still unused and
    // takes the first paragraph.
    void buildItems(TFrame& frame, std::vector<TItem>& items, bool& fresh)
    {
        for (TItem& item : items) {
            if (item.table)
                buildTable(frame, *item.table, fresh);
            else
                buildParagraph(frame, item.paragraph, fresh);
        }
    }

    void buildParagraph(TFrame& frame, const TParagraph& paragraph, bool& fresh)
    {
        // Every paragraph after the frame's unused first block opens a new block.
        if (!fresh) frame.emplace_back();
        fresh = false;
        TBlock& block = frame.back().block;
        for (const TRun& run : paragraph.runs) {
            // A picture adds only the object character to `all`, so a paragraph holding just a
            // picture is not empty but shows nothing.
            if (run.picture) {
                block.all += kObject;
                continue;
            }
            // Line breaks in the run become line separators, and other control characters except
            // tab are dropped.
            const std::u16string text = Sanitized(run.text, false);
            block.all += text;
            // Hidden runs are kept in `all` only.
            if (hidden(run.format)) continue;
            block.visible += text;
            const int note = run.format >= 0 && std::size_t(run.format) < m_model.formats.size()
                                 ? m_model.formats[std::size_t(run.format)].note
                                 : -1;
            // A note mark is recorded only for a visible, non-empty run whose format refers to a
            // closed note within range.
            if (note >= 0 && std::size_t(note) < m_model.notes.size() &&
                m_model.notes[std::size_t(note)].closed && !text.empty())
                block.notes.push_back(TShownNote{text, note});
        }
        // An out-of-range list index leaves the paragraph unlisted.
        if (paragraph.list >= 0 && std::size_t(paragraph.list) < m_model.lists.size())
            block.list = paragraph.list;
    }

    // The column boundaries of all rows make the grid; a cell without width joins the one
    // before it.
    static std::vector<int> columnBounds(TTable& table, long long& cellCount)
    {
        // The right edges of every row's cells, sorted and without duplicates, become the column
        // bounds. A row with left 0 and rights 100, 100, 250 gives bounds 100 and 250: the second
        // cell has no width, so it takes right 100 and is marked to merge with the cell before it.
        // A first cell with no width gets a width of one unit instead. These changes are written
        // into the model's cells, where place reads them.
        std::vector<int> bounds;
        for (TRow& row : table.rows) {
            int previous = row.left;
            for (std::size_t i = 0; i < row.cells.size(); ++i) {
                TCell& cell = row.cells[i];
                if (cell.right <= previous) {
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
            // Every cell counts, including those merged into a neighbour.
            cellCount += (long long)row.cells.size();
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        return bounds;
    }

    static std::vector<TPlacement> place(TTable& table, const std::vector<int>& bounds);

    void buildTable(TFrame& frame, TTable& table, bool& fresh)
    {
        // A table with no rows adds nothing and leaves `fresh` as it was.
        if (table.rows.empty()) return;
        long long cellCount = 0;
        const std::vector<int> bounds = columnBounds(table, cellCount);
        const int columns = int(bounds.size());
        const int rows = int(table.rows.size());
        // Take a table with 500 cells: 100 rows of 64 columns make 6400 positions, more than 8 *
        // 500 + 1024 = 5024. Such a table, or one with no columns, has its cells' paragraphs added
        // to the frame in reading order.
        if (columns == 0 || columns > kMaxColumns || (long long)rows * columns > 8 * cellCount + 1024) {
            // A grid that would be unreasonable: the cells one after another.
            for (TRow& row : table.rows)
                for (TCell& cell : row.cells)
                    buildItems(frame, cell.items, fresh);
            return;
        }
        const std::vector<TPlacement> placements = place(table, bounds);
        auto grid = std::make_unique<TGrid>(rows, columns);
        // Spans are merged first. Content then goes to whichever cell owns each placement's
        // top-left position, so a placement whose merge was refused keeps separate cells.
        for (const TPlacement& p : placements)
            if (p.rowSpan > 1 || p.columnSpan > 1) grid->merge(p.row, p.column, p.rowSpan, p.columnSpan);
        for (const TPlacement& p : placements) {
            const int id = grid->cellAt(p.row, p.column);
            if (id < 0) continue;
            bool cellFresh = true;
            // The first part of a placement always contributes, while merged-in parts contribute
            // only when they hold something. All parts share cellFresh, so only the first
            // paragraph fills the cell's initial block.
            for (TCell* part : p.cells) {
                if (part != p.cells.front() && isEmptyCell(*part)) continue;
                buildItems(grid->cells[std::size_t(id)].content, part->items, cellFresh);
            }
        }
        // The table node is followed by a new empty block and `fresh` is set, so the next
        // paragraph fills that block. If no paragraph follows, the block is still walked as an
        // empty line.
        TNode node;
        node.table = std::move(grid);
        frame.push_back(std::move(node));
        frame.emplace_back();
        fresh = true;
    }

    TModel& m_model;
};

// Maps each cell to grid columns and joins horizontal and vertical merges. lower_bound finds the
// cell's right edge in bounds, which gives its last column. The cell starts just after the row's
// previous cell, or at its last column if that is earlier: with bounds 100, 250, 400 and rights
// 250, 400, the cells cover columns 0 to 1 and column 2.
std::vector<TPlacement> TBuilder::place(TTable& table, const std::vector<int>& bounds)
{
    std::vector<TPlacement> placements;
    std::map<std::pair<int, int>, std::size_t> openVertical; // (column, span) -> placement
    for (int r = 0; r < int(table.rows.size()); ++r) {
        int nextColumn = 0;
        // Vertical merges continue only from the row directly above: the heads still open after
        // this row are gathered here and replace openVertical at the end of the row.
        std::map<std::pair<int, int>, std::size_t> stillOpen;
        std::optional<std::size_t> previous;
        for (TCell& cell : table.rows[std::size_t(r)].cells) {
            const int last = int(std::lower_bound(bounds.begin(), bounds.end(), cell.right) - bounds.begin());
            const int first = std::min(nextColumn, last);
            nextColumn = last + 1;
            // A cell merged into the one before it widens that placement only when the placement
            // starts in this row and spans one row; otherwise the cell just joins the placement's
            // cells.
            if (cell.mergeNext && previous) {
                TPlacement& before = placements[*previous];
                if (before.row == r && before.rowSpan == 1)
                    before.columnSpan = std::max(before.columnSpan, last - before.column + 1);
                before.cells.push_back(&cell);
                continue;
            }
            const auto key = std::make_pair(first, last - first + 1);
            // A continuation cell joins the open head with the same first column and width,
            // stretching its row span to this row. Without a matching head it becomes a cell of
            // its own.
            if (cell.vmergeNext) {
                const auto open = openVertical.find(key);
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
            // Only a cell that starts a vertical merge opens a head for the next row.
            if (cell.vmergeFirst) stillOpen[key] = placements.size() - 1;
        }
        openVertical = std::move(stillOpen);
    }
    return placements;
}

// --- the walk -------------------------------------------------------------------------------

// Whether a paragraph reads right to left: its first strong character does.
bool rightToLeft(const std::u16string& text)
{
    // Surrogate pairs are combined first. A code point in the listed right-to-left ranges gives
    // true, and one in the listed letter ranges gives false. Anything else, such as digits or
    // punctuation, is passed over, and a text with neither gives false.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
            (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
            return true;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 ||
                            c == 0xBA || (c >= 0xC0 && c <= 0x2B8 && c != 0xD7 && c != 0xF7) ||
                            (c >= 0x0370 && c <= 0x058F && c != 0x037E && c != 0x0387) ||
                            (c >= 0x0900 && c <= 0x1FFF && !(c >= 0x1AB0 && c <= 0x1AFF)) ||
                            (c >= 0x3040 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFAFF);
        if (letter) return false;
    }
    return false;
}

std::u16string romanNumber(int n, bool upper)
{
    static const std::pair<int, const char*> numerals[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::u16string out;
    // Greedy: each value is taken while it fits, so 1994 gives m, cm, xc, iv, which is "mcmxciv".
    // Upper case shifts each letter.
    for (const auto& [value, text] : numerals)
        for (; n >= value; n -= value)
            for (const char* p = text; *p; ++p)
                out += char16_t(upper ? *p - 'a' + 'A' : *p);
    return out;
}

std::u16string number16(int n)
{
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// The mark of the `item`th paragraph (from 1) of a list, numbered from the list's start.
std::u16string listMark(const TList& list, int item, const TBlock& block)
{
    // Numbering starts at the list's start value: with start 3, the first paragraph gets 3.
    item += list.start - 1;
    std::u16string number;
    switch (list.style) {
    // Bullet styles return their mark alone, without prefix or suffix.
    case TListStyle::Disc:
        return u"\u2022";
    case TListStyle::Circle:
        return u"o";
    case TListStyle::Square:
        return u"\u00B7";
    case TListStyle::Decimal:
        number = number16(item);
        break;
    case TListStyle::LowerAlpha:
    case TListStyle::UpperAlpha:
        // Letters count in base 26 with no zero digit: 1 is a, 26 is z, 27 is aa and 28 is ab. A
        // number of 0 or less gives no letters.
        for (int c = item; c > 0; c /= 26) {
            --c;
            number.insert(number.begin(),
                          char16_t((list.style == TListStyle::UpperAlpha ? u'A' : u'a') + c % 26));
        }
        break;
    case TListStyle::LowerRoman:
    case TListStyle::UpperRoman:
        // Roman numerals cover 1 to 4999; other numbers fall back to decimal.
        number = item > 0 && item < 5000 ? romanNumber(item, list.style == TListStyle::UpperRoman)
                                         : number16(item);
        break;
    }
    const std::u16string prefix = list.hasPrefix ? list.prefix : u"";
    const std::u16string suffix = list.hasSuffix ? list.suffix : u".";
    // Without its own suffix, a number ends in a full stop. A right-to-left paragraph takes the
    // pieces in reverse order.
    return rightToLeft(block.all) ? suffix + number + prefix : prefix + number + suffix;
}

class TWalker
{
public:
    // One counter per list, kept for the whole walk, so a list's numbering runs on across frames
    // and tables in walk order.
    explicit TWalker(const TModel& model) : m_model(model), m_items(model.lists.size(), 0) {}
    std::vector<TShownNote>* notes = nullptr; // receives the marks of the blocks walked

    // The paragraphs of a frame, each followed by CR LF (`top`) or a blank (in a cell).
    void range(const TFrame& frame, std::u16string& out, bool top)
    {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const TNode& node = frame[i];
            // A table at the top is written row by row. Inside a cell, a table's text is collapsed
            // into one line followed by a space.
            if (node.table) {
                if (top) {
                    table(*node.table, out);
                } else {
                    std::u16string inner;
                    table(*node.table, inner);
                    out += simplified(inner) + u' ';
                }
                continue;
            }
            // An empty paragraph before a table that starts a frame is no paragraph.
            if (i == 0 && frame.size() > 1 && frame[1].table && node.block.all.empty() && node.block.list < 0)
                continue;
            // Every other paragraph, even an empty one, ends in CR LF at the top and in a space
            // inside a cell.
            block(node.block, out);
            out += top ? u"\r\n" : u" ";
        }
    }

private:
    void block(const TBlock& b, std::u16string& out)
    {
        // A list's counter grows only for listed paragraphs that are walked. A mark, when it is
        // not empty, is separated from the text by a tab.
        if (b.list >= 0) {
            const std::u16string mark =
                listMark(m_model.lists[std::size_t(b.list)], ++m_items[std::size_t(b.list)], b);
            if (!mark.empty()) out += mark + u'\t';
        }
        // Note marks are collected in walk order, which is the order the text shows them.
        if (notes) notes->insert(notes->end(), b.notes.begin(), b.notes.end());
        for (const char16_t c : b.visible) {
            if (c == kObject) continue;
            if (c == kLineSeparator)
                out += u"\r\n";
            else
                out += c;
        }
    }

    void table(const TGrid& grid, std::u16string& out)
    {
        for (int r = 0; r < grid.rows; ++r) {
            bool firstCell = true;
            for (int c = 0; c < grid.columns; ++c) {
                // Each owning cell is visited once per row, at its first column, so positions it
                // covers to the right add nothing. A position covered from a row above still gets
                // its tab but no text. A row holding A, which spans two columns, and then B gives
                // "A\tB".
                const TGrid::TGridCell& cell = grid.cells[std::size_t(grid.cellAt(r, c))];
                if (cell.column != c) continue;
                if (!firstCell) out += u'\t';
                firstCell = false;
                if (cell.row != r) continue; // covered by a cell above
                std::u16string text;
                range(cell.content, text, false);
                // Cell text loses its surrounding whitespace, including the trailing space that
                // every paragraph in a cell leaves.
                out += trimmed(text);
            }
            out += u"\r\n";
        }
    }

    const TModel& m_model;
    std::vector<int> m_items; // per list: its paragraphs so far
};

} // namespace

// NUL is always dropped. CR, LF and U+2029 become line separators; with `controls` false the
// vertical tab does too, and other control characters except tab are dropped. U+FDD0, U+FDD1 and
// the object character become U+FFFD, as do lone surrogates, while a valid pair is copied whole.
std::u16string Sanitized(const std::u16string& text, bool controls)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == 0) continue;
        if (c == '\r' || c == '\n' || c == 0x2029 || (c == 0x0B && !controls))
            c = kLineSeparator; // rich text's soft line break is the vertical tab
        else if (c < 0x20 && c != '\t' && !controls)
            continue;
        else if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC)
            c = 0xFFFD;
        else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                out += c;
                out += text[++i];
                continue;
            }
            c = 0xFFFD;
        } else if (c >= 0xDC00 && c <= 0xDFFF)
            c = 0xFFFD;
        out += c;
    }
    return out;
}

std::vector<std::u16string> NoteLines(const std::u16string& text)
{
    // As the Linux reader keeps a note's text: paragraphs end in line feeds, trimmed; then as
    // its document would carry each line.
    std::u16string kept = text;
    std::replace(kept.begin(), kept.end(), kLineSeparator, u'\n');
    kept = trimmed(kept);
    std::replace(kept.begin(), kept.end(), u'\n', kLineSeparator);
    kept = Sanitized(kept, true);
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = kept.find(kLineSeparator, start)) != std::u16string::npos; start = at + 1)
        lines.push_back(kept.substr(start, at - start));
    lines.push_back(kept.substr(start));
    return lines;
}

std::u16string VisibleText(TModel& model, std::vector<TShownNote>* notes)
{
    // The model is taken non-const because building writes the adjusted right edges and merge
    // marks into its table cells.
    const TFrame root = TBuilder(model).run();
    std::u16string out;
    TWalker walker(model);
    walker.notes = notes;
    walker.range(root, out, true);
    // Only the last paragraph's CR LF is removed.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, u"\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

} // namespace winbook::rtf
