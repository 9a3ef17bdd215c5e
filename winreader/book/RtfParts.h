#pragma once

// The parts of the rich-text reader that keep their own state while the text is read: the
// font table (for the code page of text), the formats of runs, the lists, the notes and the
// tables at every nesting depth.

#include "RtfModel.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace winbook::rtf {

constexpr int kMaxTableDepth = 8;    // deeper tables are read into the deepest one
constexpr int kMaxCellsPerRow = 128; // further cell boundaries are ignored
constexpr int kMaxTwips = 31680;

// --- fonts ----------------------------------------------------------------------------------

class TFonts
{
public:
    void setCodePage(int codePage) { m_codePage = codePage; }
    void setDefault(int font) { m_deff = font; }
    // \fN in the font table: the font being defined from here.
    void define(int number, int depth);
    void setCharset(int charset);
    void setCodePageOfFont(int codePage);
    void appendName(const std::u16string& text);
    // The font being defined has its name (at its ";" or the end of its group).
    void nameFont();
    bool definesFontAt(int depth) const { return m_font && depth == m_fontDepth; }

    int codePageOf(int font) const;
    std::u16string decode(std::string_view bytes, int font) const;
    std::u16string decodeName(std::string_view bytes) const;

private:
    struct TFont
    {
        std::u16string name;
        int charset = -1;
        int cpg = 0;
        bool named = false;
    };
    int m_codePage = 1252;
    int m_deff = 0;
    std::map<int, TFont> m_fonts;
    TFont* m_font = nullptr;
    int m_fontNumber = 0;
    int m_fontDepth = 0;
    std::u16string m_fontName;
};

// --- formats --------------------------------------------------------------------------------

class TFormats
{
public:
    explicit TFormats(std::vector<TFormat>& formats) : m_formats(formats) {}
    int index(const TFormat& format);
    const TFormat* state(int index) const;

private:
    std::vector<TFormat>& m_formats;
    std::map<std::pair<bool, int>, int> m_index;
};

// --- lists ----------------------------------------------------------------------------------

// A legacy list definition (\pn).
struct TPn
{
    bool active = false;
    bool bullet = true;
    int level = 0;
    TListStyle style = TListStyle::Disc;
    int start = 1;
    std::u16string before, after;
};

struct TLevel
{
    int nfc = 0;
    int start = 1;
    std::u16string text;
};

// An entry of the list override table: its list and the numbers it restarts levels at.
struct TListOverride
{
    int listId = 0;
    std::map<int, int> starts;
};

struct TListDef
{
    int id = 0;
    std::vector<TLevel> levels;
};

// Numbering as the Linux reader counts it: the override entries of one list definition share
// its numbering, an entry that restarts levels numbers on its own; a paragraph of a higher
// level starts the deeper levels anew.
class TLists
{
public:
    explicit TLists(TModel& model) : m_model(model) {}
    void define(const TListDef& list) { m_definitions[list.id] = list; }
    void mapOverride(int ls, const TListOverride& entry) { m_overrides[ls] = entry; }
    int tableList(int ls, int level);
    int legacyList(const TPn& pn);
    void endLegacyLists() { m_pnLists.clear(); }

private:
    int newList(const TList& list);

    TModel& m_model;
    std::map<int, TListDef> m_definitions;
    std::unordered_map<int, TListOverride> m_overrides;
    std::map<long long, int> m_numberings;
    std::unordered_map<long long, int> m_lsLists;
    std::unordered_map<int, int> m_pnLists;
};

// --- notes ----------------------------------------------------------------------------------

// The paragraph being read, with what goes with it until it ends.
struct TCurrentParagraph
{
    TParagraph para;
    std::u16string marker;         // the text of its list mark
    unsigned long long number = 0; // paragraphs ended before it
};

enum class TNumbering
{
    Arabic,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};

// Footnote and endnote marks: each shows its note's number (or the author's own character).
class TNotes
{
public:
    bool applyNumberingWord(std::string_view word, int value);
    void mark(TFormat format, TCurrentParagraph& current, TFormats& formats);
    void dropPendingMark(TCurrentParagraph& current);
    int start(TFormat format, TCurrentParagraph& current, TFormats& formats);
    void setEndnote(int index) { m_notes[std::size_t(index)].read.endnote = true; }
    void appendText(int index, const std::u16string& text) { m_notes[std::size_t(index)].read.text += text; }
    // Where the \chftn word of the mark read last and the group of a note start.
    void setMarkWord(long long offset)
    {
        if (m_pending >= 0) m_notes[std::size_t(m_pending)].read.markWord = offset;
    }
    void setGroup(int index, long long offset) { m_notes[std::size_t(index)].read.group = offset; }
    void finish(int index, TCurrentParagraph& current);
    // The notes as read, by their index.
    std::vector<TReadNote> notes() const;

private:
    struct TNote
    {
        TReadNote read;
        int number = 0;
        int format = -1;
        long long run = -1;
        unsigned long long paragraph = 0;
    };
    std::u16string number(const TNote& note) const;
    bool markIsInPlace(const TNote& note, const TCurrentParagraph& current) const;
    int takeCharacterAsMark(TCurrentParagraph& current, TFormats& formats);

    std::vector<TNote> m_notes;
    int m_pending = -1;
    int m_footnotes = 0, m_endnotes = 0;
    int m_footnoteStart = 1, m_endnoteStart = 1;
    TNumbering m_footnoteStyle = TNumbering::Arabic;
    TNumbering m_endnoteStyle = TNumbering::LowerRoman;
};

// --- tables ---------------------------------------------------------------------------------

struct TCellDef
{
    int right = 0;
    bool mergeFirst = false, mergeNext = false, vmergeFirst = false, vmergeNext = false;
};

struct TRowDef
{
    int left = 0;
    std::vector<TCellDef> cells;
    TCellDef pending;
};

class TTables
{
public:
    explicit TTables(std::vector<TItem>& body) : m_body(body) {}
    void place(TParagraph&& paragraph, int depth);
    void endCell(int depth);
    void endRow(int depth);
    void closeDeeperThan(int depth);
    TRowDef& rowDef(int depth);

private:
    struct TLevelState
    {
        std::unique_ptr<TTable> table;
        TRow row;
        TCell cell;
    };
    std::vector<TItem>& container(int depth);
    void open(int depth);
    void endCellAt(int depth);
    void endRowAt(int depth);

    std::vector<TItem>& m_body;
    std::vector<TLevelState> m_levels;
    std::vector<TRowDef> m_rowDefs;
};

} // namespace winbook::rtf
