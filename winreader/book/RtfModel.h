#pragma once

// The rich-text reader's picture of a chapter between reading and laying out its text:
// paragraphs with their runs, tables whose grid is known only when all their rows have been
// read, and the lists paragraphs belong to. Only what the visible text needs is kept.

#include <memory>
#include <string>
#include <vector>

namespace winbook::rtf {

// What a run's attributes mean for its text: hidden text is left out, and a note's mark is a
// run of its own.
struct TFormat
{
    bool hidden = false;
    int note = -1;
    bool operator==(const TFormat&) const = default;
};

struct TRun
{
    std::u16string text;
    int format = 0;       // index into TModel::formats
    bool picture = false; // a picture or an object: it shows no text but fills its paragraph
};

struct TParagraph
{
    std::vector<TRun> runs;
    int markFormat = 0; // format of the paragraph mark
    int list = -1;      // index into TModel::lists
    bool empty() const { return runs.empty(); }
};

struct TTable;

struct TItem
{
    TParagraph paragraph;
    std::unique_ptr<TTable> table;
};

struct TCell
{
    std::vector<TItem> items;
    int right = 0; // right boundary in twips
    bool mergeFirst = false, mergeNext = false;
    bool vmergeFirst = false, vmergeNext = false;
};

struct TRow
{
    std::vector<TCell> cells;
    int left = 0;
};

struct TTable
{
    std::vector<TRow> rows;
};

enum class TListStyle
{
    Disc,
    Circle,
    Square,
    Decimal,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};

struct TList
{
    TListStyle style = TListStyle::Disc;
    bool hasPrefix = false, hasSuffix = false;
    std::u16string prefix, suffix;
    int start = 1; // the number of its first paragraph
};

struct TModel
{
    std::vector<TItem> body;
    std::vector<TFormat> formats;
    std::vector<TList> lists;
};

// Reads an RTF document into the model; damaged data reads as far as it makes sense.
void Read(std::string_view data, TModel& model);

// The visible text of the model as the Linux reader's document gives it: paragraphs end in
// CR LF, table cells are separated by tabs, list paragraphs start with their mark and a tab.
std::u16string VisibleText(TModel& model);

// Characters the document cannot carry replaced as the Linux reader's document replaces them.
std::u16string Sanitized(const std::u16string& text, bool controls);

} // namespace winbook::rtf
