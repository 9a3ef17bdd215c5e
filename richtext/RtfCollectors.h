#pragma once

// The parts of the RTF reader that collect lists and tables while the text is read: list
// definitions and the lists paragraphs belong to, and tables at every nesting depth with their
// row definitions. Internal to the reader.

#include "richtext/RtfModel.h"

#include <QHash>
#include <QList>

#include <map>
#include <memory>
#include <vector>

namespace Rtf::detail {

constexpr int kMaxTableDepth = 8;    // deeper tables are read into the deepest one
constexpr int kMaxCellsPerRow = 128; // further cell boundaries are ignored

// A legacy list definition (\pn).
struct TPn
{
    bool active = false;
    bool bullet = true;
    int level = 0;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    int start = 1;
    QString before, after;
};

struct TLevel
{
    int nfc = 0;
    int start = 1;
    QString text;
};

struct TListDef
{
    int id = 0;
    std::vector<TLevel> levels;
};

struct TCellDef
{
    int right = 0;
    bool mergeFirst = false, mergeNext = false, vmergeFirst = false, vmergeNext = false;
    int background = -1;
};

struct TRowDef
{
    int left = 0;
    int gap = 108;
    bool borders = false;
    std::vector<TCellDef> cells;
    TCellDef pending;
};

// A table being read at one nesting depth: its rows so far, the row and the cell being read.
struct TTableLevel
{
    std::unique_ptr<TTable> table;
    TRow row;
    TCell cell;
};

// An entry of the list override table: the list it uses and the numbers it restarts its
// levels at (\listoverridestartat with \levelstartat in a \lfolevel), level by level.
struct TListOverride
{
    int listId = 0;
    std::map<int, int> starts;
};

// Gives each list paragraph its list.
//
// Numbering goes as word processors count it: the entries of the override table that use
// one list definition share its numbering, each level counting on across paragraphs of
// other lists or of none; an entry that restarts levels numbers on its own, from the
// numbers it gives. A paragraph of a higher level starts the deeper levels anew.
class TListCollector
{
public:
    explicit TListCollector(TModel& model) : m_model(model) {}

    void define(const TListDef& list) { m_definitions[list.id] = list; }
    void mapOverride(int ls, const TListOverride& entry) { m_overrides.insert(ls, entry); }

    // The list (index into the model's lists) of a paragraph with list table entry `ls` at
    // `level`: one list per numbering and level, started anew when a paragraph of a higher
    // level comes between; -1 for a level without number or bullet.
    int tableList(int ls, int level);
    // The list of a paragraph with a legacy list definition.
    int legacyList(const TPn& pn);
    // A paragraph without legacy list definition ends the legacy lists.
    void endLegacyLists() { m_pnLists.clear(); }

private:
    int newList(QTextListFormat format, int id, int level, int start);

    TModel& m_model;
    std::map<int, TListDef> m_definitions;
    QHash<int, TListOverride> m_overrides;
    // The numberings by what shares them (a list definition or an override entry of its
    // own), each with the key its lists carry as ListId.
    QHash<qint64, int> m_numberings;
    QHash<qint64, int> m_lsLists; // (numbering, level) -> list
    QHash<int, int> m_pnLists;
    int m_pnFamily = 0;
};

// Collects tables at every nesting depth; depth 0 is the document's body.
class TTableCollector
{
public:
    // `colours` (the colour table being read) resolve the cells' backgrounds.
    TTableCollector(std::vector<TItem>& body, const QList<QColor>& colours) : m_body(body), m_colours(colours)
    {
    }

    // A paragraph at a depth: tables deeper than it are complete.
    void place(TParagraph&& paragraph, int depth);
    // The cell being read at `depth` is complete.
    void endCell(int depth);
    // The row being read at `depth` is complete.
    void endRow(int depth);
    // Tables deeper than `depth` are complete: each goes into the cell (or body) around it.
    void closeDeeperThan(int depth);
    // The row definition being read for `depth`.
    TRowDef& rowDef(int depth);

private:
    std::vector<TItem>& container(int depth);
    void open(int depth);
    void endCellAt(int depth);
    void endRowAt(int depth);

    std::vector<TItem>& m_body;
    const QList<QColor>& m_colours;
    std::vector<TTableLevel> m_levels;
    std::vector<TRowDef> m_rowDefs;
};

} // namespace Rtf::detail
