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

// A footnote or endnote as read: its text (paragraphs separated by U+2028), its kind, and where
// its group and the \chftn word of its mark stand in the document (byte offsets, -1 for none).
struct TReadNote
{
    std::u16string text;
    bool endnote = false;
    bool automatic = true; // the mark is the note's number
    bool closed = false;   // its group was read: without one a mark is no note's
    long long group = -1;
    long long markWord = -1;
};

struct TModel
{
    std::vector<TItem> body;
    std::vector<TFormat> formats;
    std::vector<TList> lists;
    std::vector<TReadNote> notes; // by the index a mark's format names
};

// A note whose mark the text shows: the mark as shown and the note's index in TModel::notes.
struct TShownNote
{
    std::u16string mark;
    int note = -1;
};

// Reads an RTF document into the model; damaged data reads as far as it makes sense.
void Read(std::string_view data, TModel& model);

// The visible text of the model as the Linux reader's document gives it: paragraphs end in
// CR LF, table cells are separated by tabs, list paragraphs start with their mark and a tab.
// `notes`, when given, receives the notes whose marks that text shows, in its order.
std::u16string VisibleText(TModel& model, std::vector<TShownNote>* notes = nullptr);

// A note's text as it is listed: trimmed, and cut into its paragraphs, each with what the
// Linux reader's document cannot carry replaced.
std::vector<std::u16string> NoteLines(const std::u16string& text);

// Characters the document cannot carry replaced as the Linux reader's document replaces them.
std::u16string Sanitized(const std::u16string& text, bool controls);

} // namespace winbook::rtf
