// The rich-text reader: groups, control words and text of a chapter read into the model, by
// the rules of the Linux reader's RTF reader wherever they touch the text.

#include "CodePages.h"
#include "RtfModel.h"
#include "RtfParts.h"
#include "RtfWords.h"

#include <algorithm>
#include <cstdint>

namespace winbook::rtf {
namespace {

// Reads the rich text of a chapter into the model in one pass: run() walks the bytes, sending
// braces to openGroup and closeGroup, backslashes to controlWord, and other text to textSpan. Each
// group gets a copy of its parent's TState on a stack, so attributes and destination come back
// when the group closes, and endOfGroup commits what a destination collected (font names, list
// definitions, defaults, notes, pictures). Text bytes wait in m_bytes and are decoded only by
// flushBytes, which each change of state calls first, so bytes are decoded with the font they were
// read under. Paragraph ends hand the current paragraph to the tables, which place it by table
// depth, while a text box parks its anchoring paragraph in m_box until the box's group closes.
constexpr int kMaxGroupDepth = 400; // deeper groups are read with their parent's state
constexpr int kMaxSkip = 64;        // longest \ucN fallback

// Where a group's text and words go: collectsText says which destinations keep their text bytes,
// and belongsHere says which control words may act in each.
enum class TDest : unsigned char
{
    Text,
    Drop,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    MarkText,
    PnText,
    Pn,
    LevelText,
    ListTable,
    ListOverrides,
    Object,
    NestTableProps,
    DefChp,
    DefPap,
    ShapeInst,
    ShapeProp,
    ShapeName,
    ShapePicture,
    Drawing, // a drawing object (\do): only the text of its text box is taken
    Note,
};

// The character attributes the text depends on: the font chooses the code page the bytes are
// decoded with, and hidden goes into the run's format; font stays -1 until an \f sets it.
struct TCharState
{
    int font = -1;
    bool hidden = false;
};

// intbl and itap are combined by tableDepthOf, where itap -1 means no \itap was read; ls and ilvl
// choose a list-table entry in endParagraph, and pn holds a legacy list definition.
struct TParaState
{
    bool intbl = false;
    int itap = -1;
    int ls = 0, ilvl = 0;
    TPn pn;
};

// One per open group: openGroup copies the parent's, so a group inherits everything and closing it
// restores the parent's. object, shape and note hold the index of the enclosing item and -1
// outside one; \field sets field to 1.
struct TState
{
    TCharState chr;
    TParaState para;
    TDest dest = TDest::Text;
    // Keeps a subgroup that merely inherited a destination from committing it again in endOfGroup.
    bool owner = false; // this group began the destination
    int uc = 1;
    // Set by \result inside an object, which lets the pictures of the result be read.
    bool inResult = false;
    bool upr = false;
    int object = -1;
    int field = -1;
    int shape = -1;
    int note = -1;
    // Set on the parent group when a \shppict group opened in it, so a \nonshppict sibling after
    // it is skipped.
    bool altShown = false;
    bool inBox = false; // inside the text of a text box
};

// Scanner flags that hold across tokens rather than groups, so they live beside the state stack,
// not in it.
struct TScan
{
    // Groups opened past kMaxGroupDepth: their closing braces pop no state.
    int excessDepth = 0;
    // A "\*" read right after "{": the next word names a destination to skip when unknown.
    bool star = false;
    // Nothing has been read yet in the group just opened.
    bool groupStart = false;
    // A "\*" read elsewhere in a group: only the next control word is dropped.
    bool ignoreNext = false;
    // The word being applied came first in its group, or right after a starred brace.
    bool firstInGroup = false;
    int skip = 0;
    // The input starts with "{\rtf", so its outermost closing brace ends the reading.
    bool whole = false;
};

// The list being read from the list table, the override entry being read and the legacy \pn
// definition being built; the list-word handlers fill it and endOfGroup commits it.
struct TListReading
{
    std::optional<TListDef> list;
    std::u16string levelText;
    TListOverride entry;
    // Counts \lfolevel words in the current override; it starts at -1, so the first one is level
    // 0.
    int lfoLevel = -1;
    // Set by \listoverridestartat: only then does a \levelstartat inside the override give that
    // level a start.
    bool lfoStartAt = false;
    TPn pn;
    // Whether \pntxta (after) or \pntxtb (before) text is being collected.
    bool pnAfter = false;
};

bool isLetter(char c)
{
    // Only ASCII letters, so a byte above 0x7F ends a control word's name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Expects c to pass isHex; 'B' and 'b' both give 11.
    return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

// A paragraph marked \intbl is in a table whatever its \itap says: Word states \itap0 in
// its default paragraph attributes, which every \pard brings back, and marks the paragraphs
// of a table's first level with \intbl alone.
int tableDepthOf(const TParaState& p)
{
    // An \itap of 3 gives depth 3, no more than kMaxTableDepth; \itap0 and the default -1 both
    // fall through to \intbl.
    if (p.itap >= 1) return std::min(p.itap, kMaxTableDepth);
    return p.intbl ? 1 : 0;
}

bool collectsText(TDest dest)
{
    // Bytes read in any other destination are dropped, such as a picture's hex data or the color
    // table's text.
    switch (dest) {
    case TDest::Text:
    case TDest::FontTable:
    case TDest::FieldInst:
    case TDest::MarkText:
    case TDest::PnText:
    case TDest::LevelText:
    case TDest::ShapeName:
    case TDest::Note:
        return true;
    default:
        return false;
    }
}

bool isRowDefinitionWord(Kw kw)
{
    // Relies on Kw listing every row-definition word in one block from k_trowd to k_trbrdrv.
    return kw >= Kw::k_trowd && kw <= Kw::k_trbrdrv;
}

// Whether a control word may take effect where it stands.
bool belongsHere(Kw kw, const TState& s)
{
    // Row definitions act in the body text, or in \nesttableprops, where rowDefDepth sends them to
    // the nested table.
    if (isRowDefinitionWord(kw)) return s.dest == TDest::Text || s.dest == TDest::NestTableProps;
    switch (kw) {
    case Kw::k_fonttbl:
    case Kw::k_colortbl:
    case Kw::k_listtable:
    case Kw::k_listoverridetable:
    case Kw::k_listtext:
    case Kw::k_pntext:
    case Kw::k_pn:
    case Kw::k_nesttableprops:
    case Kw::k_defchp:
    case Kw::k_defpap:
    case Kw::k_upr:
        // These open only from the body text; elsewhere apply() skips their group when the word
        // opened it.
        return s.dest == TDest::Text;
    case Kw::k_leveltext:
        return s.dest == TDest::ListTable;
    case Kw::k_ud:
        return s.upr;
    case Kw::k_shpinst:
        // Shape instructions need an enclosing shape and are read in the body text, in another
        // instruction, or in an object's result.
        return s.shape >= 0 &&
               (s.dest == TDest::Text || s.dest == TDest::ShapeInst || (s.object >= 0 && s.inResult));
    case Kw::k_sp:
        return s.dest == TDest::ShapeInst || s.dest == TDest::ShapeProp;
    case Kw::k_sn:
    case Kw::k_sv:
        return s.dest == TDest::ShapeProp;
    case Kw::k_shptxt:
        // A text box's text only from a shape's instruction, and never inside an object.
        return s.shape >= 0 && s.object < 0 && s.dest == TDest::ShapeInst;
    case Kw::k_do:
        return s.dest == TDest::Text && s.object < 0;
    case Kw::k_dptxbxtext:
        return s.dest == TDest::Drawing;
    case Kw::k_footnote:
        // A note cannot begin inside another note.
        return s.dest == TDest::Text && s.note < 0;
    default:
        return true;
    }
}

TListStyle legacyNumberStyle(Kw kw)
{
    switch (kw) {
    case Kw::k_pnucltr:
        return TListStyle::UpperAlpha;
    case Kw::k_pnlcltr:
        return TListStyle::LowerAlpha;
    case Kw::k_pnucrm:
        return TListStyle::UpperRoman;
    case Kw::k_pnlcrm:
        return TListStyle::LowerRoman;
    default:
        // Every other word, \pndec among them, gives decimal numbers.
        return TListStyle::Decimal;
    }
}

// Holds the group stack, the scanner flags and the byte buffer, and helpers that collect fonts,
// formats, notes, lists and table rows; m_current is the paragraph being filled.
class TParser
{
public:
    TParser(std::string_view data, TModel& model)
        : m_data(data), m_model(model), m_formats(model.formats), m_lists(model), m_tables(model.body)
    {
    }
    void run();

private:
    TState& top() { return m_stack.back(); }
    // Needs at least two states on the stack.
    TState& parent() { return m_stack[m_stack.size() - 2]; }
    void openGroup();
    void closeGroup();
    void endOfGroup();
    void skipGroup();
    // Makes this group the owner, so the destination is committed when this group closes and not
    // when one of its subgroups does.
    void setDest(TDest dest)
    {
        top().dest = dest;
        top().owner = true;
    }
    // Only hidden reaches the format; its second field is always -1 here.
    TFormat format(const TCharState& c) const { return TFormat{c.hidden, -1}; }

    void textSpan();
    void flushBytes();
    void appendText(const std::u16string& text);
    void special(char32_t c);
    void unicode(int value);

    void endParagraph(int depth = -1);
    void cellEnd(int depth);
    void rowEnd(int depth);
    void openBox();
    void closeBox();
    // Nested cell and row words mean depth 2 or more, even where the paragraph's state says 0 or
    // 1.
    int nestedDepth() { return std::max(2, tableDepthOf(top().para)); }
    // Row definitions inside \nesttableprops describe the nested table; everywhere else they
    // describe the top level.
    int rowDefDepth() { return top().dest == TDest::NestTableProps ? nestedDepth() : 1; }
    // A picture is a run with empty text and the picture flag; callers pass the parent's
    // characters, since the picture group's own may have changed.
    void addPictureRun(const TCharState& chr)
    {
        m_current.para.runs.push_back(TRun{{}, m_formats.index(format(chr)), true});
    }
    void finish();

    void controlWord();
    void controlSymbol(char c);
    void apply(Kw kw, std::string_view name, int value, bool hasParam);
    bool applyFontWord(Kw kw, int value);
    bool applyStateWord(Kw kw, int value, bool hasParam);
    bool applyDestinationWord(Kw kw, int value);
    bool applyListWord(Kw kw, int value);
    bool applyLegacyListWord(Kw kw, int value);
    bool applyObjectWord(Kw kw);
    bool applyShapeWord(Kw kw);
    bool applyNoteWord(Kw kw, std::string_view name, int value);
    bool applyTableWord(Kw kw, int value);
    bool applyBreakWord(Kw kw);

    std::string_view m_data;
    TModel& m_model;
    // The read position; run, skipGroup, controlWord and textSpan all move it.
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    std::vector<TState> m_stack;
    TScan m_scan;
    std::string m_bytes; // text not yet decoded

    TFonts m_fonts;
    TFormats m_formats;
    TNotes m_notes;
    TCharState m_defaultChar;
    TParaState m_defaultPara;
    TCurrentParagraph m_current;
    TLists m_lists;
    TListReading m_listReading;
    TTables m_tables;
    int m_objects = 0;
    // Its offset is stored for a footnote that opens in this group.
    const char* m_groupOpen = nullptr; // the last "{" read
    // Its offset is stored for a \chftn note mark.
    const char* m_wordStart = nullptr; // the backslash of the control word being applied
    std::vector<bool> m_shapePictures; // per shape: whether its picture or its text was read
    // The name read from \sn, tested when \sv comes.
    std::u16string m_propertyName;
    // A text box being read: its paragraphs come before the paragraph it is anchored in,
    // which waits meanwhile, at that paragraph's table depth.
    struct TTextBox
    {
        bool open = false;
        // The table depth of the group around the box's text, where its paragraphs are placed.
        int depth = 0;
        int textGroup = 0; // the group of its text (its depth in the group stack)
        // The interrupted paragraph, with its marker and number, restored by closeBox.
        TCurrentParagraph anchor;
    } m_box;
};

// Drives the scan: each step reads one brace, one control word or symbol, or one span of text, and
// finish() then closes what is left.
void TParser::run()
{
    const char* const begin = m_data.data();
    m_end = begin + m_data.size();
    m_p = begin;
    // The first group is the document; anything before it is blank.
    while (m_p < m_end && *m_p != '{')
        ++m_p;
    // q steps past the brace and blanks, so "{ \rtf1" also counts as a whole document.
    const char* q = m_p + (m_p < m_end ? 1 : 0);
    while (q < m_end && (*q == ' ' || *q == '\r' || *q == '\n' || *q == '\t'))
        ++q;
    m_scan.whole = m_end - q >= 4 && std::string_view(q, 4) == "\\rtf";
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '{') {
            // Recorded before openGroup so a \footnote right after it can store where its group
            // began.
            m_groupOpen = m_p;
            openGroup();
            ++m_p;
        } else if (c == '}') {
            closeGroup();
            ++m_p;
        } else if (c == '\\') {
            ++m_p;
            controlWord();
        } else {
            textSpan();
        }
    }
    finish();
}

// --- groups ---------------------------------------------------------------------------------

void TParser::openGroup()
{
    // Bytes read before the brace are decoded with the outer group's state.
    flushBytes();
    m_scan.skip = 0;
    m_scan.groupStart = true;
    m_scan.ignoreNext = false;
    if (m_stack.empty()) {
        // The first brace gets a fresh state, not a copy.
        m_stack.emplace_back();
        return;
    }
    // Past the limit no state is pushed, so words in deeper groups change the state of the group
    // at the limit.
    if (int(m_stack.size()) >= kMaxGroupDepth) {
        ++m_scan.excessDepth;
        return;
    }
    m_stack.push_back(m_stack.back());
    m_stack.back().owner = false;
    // A "\*" counts as a destination star only right after this brace.
    m_scan.star = false;
}

void TParser::closeGroup()
{
    flushBytes();
    m_scan.skip = 0;
    m_scan.star = false;
    m_scan.groupStart = false;
    m_scan.ignoreNext = false;
    if (m_scan.excessDepth > 0) {
        --m_scan.excessDepth;
        return;
    }
    if (m_stack.size() <= 1) {
        // A document ends with its outermost group; a fragment reads on.
        if (m_scan.whole) m_p = m_end - 1;
        return;
    }
    // Commit first, while top() is still the closing group's state.
    endOfGroup();
    m_stack.pop_back();
}

// What ends with a group.
void TParser::endOfGroup()
{
    TState& s = top();
    // A font entry in its own group whose name lacks a ';' is ended here, the way textSpan ends it
    // at a ';'.
    if (s.dest == TDest::FontTable && m_fonts.definesFontAt(int(m_stack.size()))) {
        flushBytes();
        m_fonts.nameFont();
    }
    // Checked before the owner test, at the depth openBox recorded for the box's text.
    if (m_box.open && int(m_stack.size()) == m_box.textGroup) closeBox();
    if (!s.owner) return;
    switch (s.dest) {
    case TDest::Pict:
        // A picture goes into the text unless it is in an object, whose own run shows it.
        if (s.object >= 0) break;
        // A picture in a shape's "pib" value marks the shape, so its \shprslt is skipped.
        if (s.shape >= 0 && parent().dest == TDest::ShapePicture)
            m_shapePictures[std::size_t(s.shape)] = true;
        addPictureRun(parent().chr);
        break;
    case TDest::Pn:
        // The definition goes to the enclosing group's paragraph state, so paragraphs ended there
        // get the legacy list.
        parent().para.pn = m_listReading.pn;
        break;
    case TDest::LevelText:
        if (m_listReading.list && !m_listReading.list->levels.empty())
            m_listReading.list->levels.back().text = m_listReading.levelText;
        break;
    case TDest::Object:
        // An object in the body text shows as one picture run; the picture of its result adds
        // none, as the Pict case breaks inside an object.
        if (parent().dest == TDest::Text && parent().object < 0) addPictureRun(parent().chr);
        break;
    case TDest::DefChp:
        // Becomes the state \plain restores.
        m_defaultChar = s.chr;
        break;
    case TDest::DefPap:
        // Becomes the state \pard restores.
        m_defaultPara = s.para;
        break;
    case TDest::Note:
        m_notes.finish(s.note, m_current);
        break;
    case TDest::ListTable:
        // Both the \listtable group and each \list group own this destination; only a closing
        // \list group has a list to define.
        if (m_listReading.list) {
            m_lists.define(*m_listReading.list);
            m_listReading.list.reset();
        }
        break;
    default:
        break;
    }
}

// Skips a group's content, up to (not including) its closing brace.
void TParser::skipGroup()
{
    // Called just after the group's opening word, so depth starts at 1; stopping on the closing
    // brace lets run() pass it to closeGroup, which pops the group's state.
    int depth = 1;
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '\\') {
            ++m_p;
            if (m_p >= m_end) break;
            // Control symbols take one byte, so "\{" and "\}" never change the depth.
            if (!isLetter(*m_p)) {
                ++m_p;
                continue;
            }
            const char* word = m_p;
            while (m_p < m_end && isLetter(*m_p))
                ++m_p;
            const bool bin = m_p - word == 3 && std::string_view(word, 3) == "bin";
            long long value = 0;
            // A sign is stepped over; \bin's count is read as positive.
            if (m_p < m_end && *m_p == '-') ++m_p;
            for (int digits = 0; m_p < m_end && isDigit(*m_p); ++m_p)
                if (digits++ < 10) value = value * 10 + (*m_p - '0');
            if (m_p < m_end && *m_p == ' ') ++m_p;
            // \bin data is raw bytes that may hold braces; the step never passes the end.
            if (bin) m_p += std::min<long long>(value, m_end - m_p);
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return;
        }
        ++m_p;
    }
}

// --- text -----------------------------------------------------------------------------------

void TParser::textSpan()
{
    const TDest dest = top().dest;
    // A picture's data is passed over in one step and never stored.
    if (dest == TDest::Pict) {
        while (m_p < m_end && *m_p != '\\' && *m_p != '{' && *m_p != '}')
            ++m_p;
        return;
    }
    const char* p = m_p;
    while (p < m_end) {
        const char c = *p;
        if (c == '\\' || c == '{' || c == '}') break;
        // Control bytes are dropped, except a tab; pending text ends first, so the byte is handled
        // by the next call.
        if (static_cast<unsigned char>(c) < 0x20) {
            if (p > m_p) break;
            m_p = ++p;
            if (c == '\t') special(u'\t');
            continue;
        }
        if (m_scan.skip > 0) {
            --m_scan.skip;
            m_p = ++p;
            continue;
        }
        // A ';' ends a font's name; text before it ends the span first so it is flushed into that
        // name.
        if (dest == TDest::FontTable && c == ';') {
            if (p > m_p) break;
            m_p = ++p;
            flushBytes();
            m_fonts.nameFont();
            continue;
        }
        // The color table's ';' separators are dropped.
        if (dest == TDest::ColorTable && c == ';') {
            m_p = ++p;
            continue;
        }
        ++p;
    }
    if (p > m_p) {
        // Text ends the group's start, so a later "\*" marks only the next word.
        m_scan.groupStart = false;
        if (collectsText(dest)) m_bytes.append(m_p, std::size_t(p - m_p));
    }
    m_p = p;
}

void TParser::flushBytes()
{
    // The stack is empty only before the first group.
    if (m_bytes.empty() || m_stack.empty()) return;
    const TState& s = top();
    const std::u16string text =
        s.dest == TDest::FontTable ? m_fonts.decodeName(m_bytes) : m_fonts.decode(m_bytes, s.chr.font);
    m_bytes.clear();
    appendText(text);
}

void TParser::appendText(const std::u16string& text)
{
    TState& s = top();
    switch (s.dest) {
    case TDest::Text: {
        const int f = m_formats.index(format(s.chr));
        std::vector<TRun>& runs = m_current.para.runs;
        // Text joins the last run when its format matches and it is no picture: "ab" then "cd"
        // with one format make one run "abcd".
        if (!runs.empty() && runs.back().format == f && !runs.back().picture)
            runs.back().text += text;
        else
            runs.push_back(TRun{text, f, false});
        break;
    }
    case TDest::FontTable:
        m_fonts.appendName(text);
        break;
    case TDest::MarkText:
        m_current.marker += text;
        break;
    case TDest::PnText:
        (m_listReading.pnAfter ? m_listReading.pn.after : m_listReading.pn.before) += text;
        break;
    case TDest::LevelText:
        m_listReading.levelText += text;
        break;
    case TDest::ShapeName:
        m_propertyName += text;
        break;
    case TDest::Note:
        if (s.note >= 0) m_notes.appendText(s.note, text);
        break;
    default:
        // Covers FieldInst and the destinations that keep no text.
        break; // field instructions show nothing in the text
    }
}

void TParser::special(char32_t c)
{
    flushBytes();
    if (m_stack.empty()) return;
    // Past U+FFFF the character becomes a surrogate pair: U+1F600 gives 0xF600, then high 0xD800 +
    // 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
        c -= 0x10000;
        appendText(std::u16string{char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))});
    } else {
        appendText(std::u16string(1, char16_t(c)));
    }
}

void TParser::unicode(int value)
{
    long long v = value;
    if (v < 0) v += 65536;
    if (v > 0 && v <= 0x10FFFF) {
        const int cp = m_fonts.codePageOf(top().chr.font);
        // In a symbol font, 0xF020..0xF0FF map through the font's code page by their low byte, so
        // 0xF0B7 looks up 0xB7.
        if (codepages::IsSymbol(cp) && v >= 0xF020 && v <= 0xF0FF)
            v = codepages::SymbolChar(cp, static_cast<unsigned char>(v - 0xF000));
        special(char32_t(v));
    }
    // The fallback is skipped even when the value gave no character, such as 0.
    m_scan.skip = top().uc;
}

// --- paragraphs and tables ------------------------------------------------------------------

void TParser::endParagraph(int depth)
{
    // Pending bytes belong to the paragraph being ended.
    flushBytes();
    m_notes.dropPendingMark(m_current);
    TState& s = top();
    TParagraph p = std::move(m_current.para);
    m_current.para = TParagraph();
    p.markFormat = m_formats.index(format(s.chr));
    // A list-table list wins over a legacy \pn one; the level is held to 0..8.
    if (s.para.ls > 0)
        p.list = m_lists.tableList(s.para.ls, std::clamp(s.para.ilvl, 0, 8));
    else if (s.para.pn.active)
        p.list = m_lists.legacyList(s.para.pn);
    // A paragraph with no active \pn ends the legacy lists.
    if (!s.para.pn.active) m_lists.endLegacyLists();
    // A \listtext marker becomes text only when the paragraph has no list of its own to number it.
    if (p.list < 0 && !m_current.marker.empty())
        p.runs.insert(p.runs.begin(), TRun{m_current.marker, p.markFormat, false});
    m_current.marker.clear();
    ++m_current.number;
    // A paragraph in a text box goes at the box's depth unless the caller chose one.
    if (depth < 0 && s.inBox && m_box.open) depth = m_box.depth;
    m_tables.place(std::move(p), depth >= 0 ? depth : tableDepthOf(s.para));
}

void TParser::cellEnd(int depth)
{
    if (top().inBox) {
        // A text box has no cells of its own: its cell ends are paragraph ends.
        endParagraph();
        return;
    }
    // Depths outside 1..kMaxTableDepth are held to its ends.
    depth = std::clamp(depth, 1, kMaxTableDepth);
    endParagraph(depth);
    m_tables.endCell(depth);
}

void TParser::rowEnd(int depth)
{
    // A text box has no rows of its own: a row end in it is ignored.
    if (top().inBox) return;
    depth = std::clamp(depth, 1, kMaxTableDepth);
    flushBytes();
    // Text still pending ends the row's last cell before the row ends.
    if (!m_current.para.empty() || !m_current.marker.empty()) cellEnd(depth);
    m_tables.endRow(depth);
}

// A text box's text (\shptxt, \dptxbxtext) starts in the group on top: the paragraph it is
// anchored in waits while the box's own paragraphs are read. A box in a box is read as part of
// the outer one; a second text in one drawing object is left out.
void TParser::openBox()
{
    TState& s = top();
    // A second text while a box is open, and not inside that box's text, is dropped.
    if (m_box.open && !s.inBox) {
        setDest(TDest::Drop);
        return;
    }
    setDest(TDest::Text);
    // A box in a box adds its paragraphs to the open box.
    if (s.inBox) return;
    s.inBox = true;
    flushBytes();
    m_box.open = true;
    // The box's paragraphs take the table depth of the group around its text.
    m_box.depth = tableDepthOf(parent().para);
    m_box.textGroup = int(m_stack.size());
    // The anchoring paragraph waits in m_box; the paragraph numbers go on from it.
    m_box.anchor = std::move(m_current);
    m_current = TCurrentParagraph();
    m_current.number = m_box.anchor.number;
}

// The end of a text box's text: its last paragraph, and the anchor goes on.
void TParser::closeBox()
{
    flushBytes();
    // The box's last paragraph, if it has content, goes at the box's depth.
    if (!m_current.para.empty() || !m_current.marker.empty()) endParagraph(m_box.depth);
    // The number goes back with the anchor, so the box's paragraphs stay counted.
    const unsigned long long number = m_current.number;
    m_current = std::move(m_box.anchor);
    m_box = TTextBox();
    m_current.number = number;
}

void TParser::finish()
{
    flushBytes();
    // Groups left open by a document cut short end here.
    while (m_stack.size() > 1) {
        endOfGroup();
        m_stack.pop_back();
        flushBytes();
    }
    // No "{" at all leaves the stack empty; one state keeps top() valid.
    if (m_stack.empty()) m_stack.emplace_back();
    // The last paragraph; an empty one after a table is the paragraph that follows it. An
    // empty one after the last \par is where the document ends, not one more list item
    // (the attributes of the last paragraph are still in force there).
    const bool empty = m_current.para.empty() && m_current.marker.empty();
    // number > 0 means a paragraph ended before; the cleared lists keep the empty last one out of
    // them.
    if (empty && m_current.number > 0) {
        top().para.ls = 0;
        top().para.pn.active = false;
    }
    // Depth 0 sets the empty last paragraph outside any table.
    endParagraph(empty ? 0 : -1);
    m_tables.closeDeeperThan(0);
    m_model.notes = m_notes.notes();
}

// --- control words --------------------------------------------------------------------------

void TParser::controlWord()
{
    if (m_p >= m_end) return;
    const char c = *m_p;
    // A non-letter after the backslash is a control symbol.
    if (!isLetter(c)) {
        ++m_p;
        controlSymbol(c);
        return;
    }
    const char* word = m_p;
    while (m_p < m_end && isLetter(*m_p))
        ++m_p;
    const std::ptrdiff_t length = m_p - word;
    bool negative = false;
    // A '-' counts as a sign only before a digit.
    if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
        negative = true;
        ++m_p;
    }
    bool hasParam = false;
    long long value = 0;
    for (int digits = 0; m_p < m_end && isDigit(*m_p); ++m_p) {
        hasParam = true;
        // Only the first ten digits count, and the value is then held to the int range.
        if (digits++ < 10) value = value * 10 + (*m_p - '0');
    }
    if (m_p < m_end && *m_p == ' ') ++m_p;
    value = std::clamp<long long>(negative ? -value : value, -2147483647, 2147483647);
    // Names are cut at 64 letters; those past 32 letters never match a keyword.
    const std::string_view name(word, std::size_t(std::min<std::ptrdiff_t>(length, 64)));
    const Kw kw = length > 32 ? Kw::Unknown : Keyword(name);

    // \bin's data is stepped over before any other check, and counts as one fallback character.
    if (kw == Kw::k_bin) {
        m_p += std::clamp<long long>(value, 0, m_end - m_p);
        if (m_scan.skip > 0) --m_scan.skip;
        return;
    }
    if (m_scan.skip > 0) {
        --m_scan.skip;
        return;
    }
    const bool star = m_scan.star;
    // A starred word counts as first in its group even though "\*" came between.
    m_scan.firstInGroup = m_scan.groupStart || star;
    m_scan.star = false;
    m_scan.groupStart = false;
    // A "\*" in mid-group drops only this word.
    if (m_scan.ignoreNext) {
        m_scan.ignoreNext = false;
        return;
    }
    flushBytes();
    // Skipped words, and starred words that open no known destination, lose their whole group.
    if (kw == Kw::Skipped || (star && !IsDestination(kw))) {
        skipGroup();
        return;
    }
    // Points at the backslash, one byte before the name.
    m_wordStart = word - 1;
    apply(kw, name, int(value), hasParam);
}

void TParser::controlSymbol(char c)
{
    if (c == '\'') {
        // The escape needs two hex digits after "\'".
        if (!(m_p + 1 < m_end && isHex(m_p[0]) && isHex(m_p[1]))) {
            // A broken escape: its one hex digit goes with it.
            if (m_p < m_end && isHex(m_p[0])) ++m_p;
            return;
        }
        const char byte = char(hexValue(m_p[0]) << 4 | hexValue(m_p[1]));
        m_p += 2;
        // A hex escape counts as one fallback character.
        if (m_scan.skip > 0) {
            --m_scan.skip;
            return;
        }
        // The raw byte is decoded later with the font's code page, so multi-byte characters
        // written as escapes stay whole.
        if (collectsText(top().dest)) m_bytes += byte;
        return;
    }
    if (c == '*') {
        // "\*" marks a destination to skip when unknown; elsewhere in a group it marks only
        // the control word after it.
        if (m_scan.groupStart)
            m_scan.star = true;
        else
            m_scan.ignoreNext = true;
        m_scan.groupStart = false;
        return;
    }
    m_scan.groupStart = false;
    if (m_scan.skip > 0) {
        --m_scan.skip;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped backslashes and braces are literal text.
        if (collectsText(top().dest)) m_bytes += c;
        return;
    case '~':
        // U+00A0, U+00AD and U+2011 are the no-break space, soft hyphen and no-break hyphen.
        special(0x00A0);
        return;
    case '-':
        special(0x00AD);
        return;
    case '_':
        special(0x2011);
        return;
    case '\r':
    case '\n':
        flushBytes();
        // A backslash before a line break ends a paragraph in the body text.
        if (top().dest == TDest::Text) endParagraph();
        return;
    case '\t':
        special(u'\t');
        return;
    default:
        return;
    }
}

void TParser::apply(Kw kw, std::string_view name, int value, bool hasParam)
{
    TState& s = top();
    if (!belongsHere(kw, s)) {
        // A word out of place loses its group only when it opened it; otherwise it is ignored.
        if (IsDestination(kw) && m_scan.firstInGroup) skipGroup();
        return;
    }
    // The order matters: applyFontWord takes \f only in the font table and returns false
    // elsewhere, so applyStateWord gets it as a character attribute.
    if (applyFontWord(kw, value) || applyStateWord(kw, value, hasParam) || applyDestinationWord(kw, value) ||
        applyListWord(kw, value) || applyLegacyListWord(kw, value) || applyObjectWord(kw) ||
        applyShapeWord(kw) || applyNoteWord(kw, name, value) || applyTableWord(kw, value))
        return;
    // Break words come last, as a fall-through for everything the others did not claim.
    applyBreakWord(kw);
}

// The document's character set and the font table.
bool TParser::applyFontWord(Kw kw, int value)
{
    // The character set is the document's: a word in an inner group changes nothing.
    const bool documentLevel = m_stack.size() <= 1;
    const bool inFontTable = top().dest == TDest::FontTable;
    switch (kw) {
    case Kw::k_ansi:
    case Kw::k_mac:
    case Kw::k_pc:
    case Kw::k_pca:
        // \ansi gives code page 1252, \mac 10000, \pc 437 and \pca 850.
        if (documentLevel)
            m_fonts.setCodePage(kw == Kw::k_ansi  ? 1252
                                : kw == Kw::k_mac ? 10000
                                : kw == Kw::k_pc  ? 437
                                                  : 850);
        return true;
    case Kw::k_ansicpg:
        if (value > 0 && documentLevel) m_fonts.setCodePage(value);
        return true;
    case Kw::k_deff:
        m_fonts.setDefault(value);
        return true;
    case Kw::k_f:
        if (!inFontTable) return false; // elsewhere \f is a character attribute
        flushBytes();
        // The entry remembers its group depth, so endOfGroup can end an unfinished name.
        m_fonts.define(value, int(m_stack.size()));
        return true;
    case Kw::k_fcharset:
        if (inFontTable) m_fonts.setCharset(value);
        return true;
    case Kw::k_cpg:
        if (inFontTable) m_fonts.setCodePageOfFont(value);
        return true;
    default:
        return false;
    }
}

// Character and paragraph attributes that the text depends on, and Unicode characters.
bool TParser::applyStateWord(Kw kw, int value, bool hasParam)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_plain:
        s.chr = m_defaultChar;
        return true;
    case Kw::k_f:
        s.chr.font = value;
        return true;
    case Kw::k_v:
        // \v or \v1 hides the text; \v0 shows it.
        s.chr.hidden = !hasParam || value != 0;
        return true;
    case Kw::k_pard:
        s.para = m_defaultPara;
        return true;
    case Kw::k_intbl:
        s.para.intbl = !hasParam || value != 0;
        return true;
    case Kw::k_itap:
        s.para.itap = std::clamp(value, 0, kMaxTableDepth);
        return true;
    case Kw::k_ilvl:
        s.para.ilvl = std::clamp(value, 0, 8);
        return true;
    case Kw::k_uc:
        s.uc = std::clamp(value, 0, kMaxSkip);
        return true;
    case Kw::k_u:
        unicode(value);
        return true;
    case Kw::k_upr:
        setDest(TDest::Drop);
        s.upr = true;
        return true;
    case Kw::k_ud:
        setDest(TDest::Text);
        return true;
    default:
        return false;
    }
}

// The tables and defaults the document has, and fields.
bool TParser::applyDestinationWord(Kw kw, int)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_fonttbl:
        setDest(TDest::FontTable);
        return true;
    case Kw::k_colortbl:
        setDest(TDest::ColorTable);
        return true;
    case Kw::k_listtable:
        setDest(TDest::ListTable);
        return true;
    case Kw::k_listoverridetable:
        setDest(TDest::ListOverrides);
        return true;
    case Kw::k_nesttableprops:
        setDest(TDest::NestTableProps);
        return true;
    case Kw::k_nonesttables:
        // Text for readers without nested tables repeats the nested table, so it is skipped.
        skipGroup();
        return true;
    case Kw::k_defchp:
        setDest(TDest::DefChp);
        // Defaults start from blank attributes, so only the words in this group define them.
        s.chr = TCharState();
        return true;
    case Kw::k_defpap:
        setDest(TDest::DefPap);
        s.para = TParaState();
        return true;
    case Kw::k_field:
        s.field = 1;
        return true;
    case Kw::k_fldinst:
        // The instruction is not shown; a hyperlink's result is its text.
        if (s.field < 0 || s.dest != TDest::Text)
            skipGroup();
        else
            setDest(TDest::FieldInst);
        return true;
    case Kw::k_fldrslt:
        // The result group goes on reading in its current destination.
        return true;
    default:
        return false;
    }
}

// The list table, list overrides and list marks.
bool TParser::applyListWord(Kw kw, int value)
{
    TState& s = top();
    TListReading& r = m_listReading;
    switch (kw) {
    case Kw::k_list:
        // \list only counts in the list table; setting the destination again makes this group its
        // owner, so its close defines the list.
        if (s.dest == TDest::ListTable) {
            setDest(TDest::ListTable);
            r.list = TListDef();
        }
        return true;
    case Kw::k_listlevel:
        // At most nine levels are kept per list.
        if (r.list && s.dest == TDest::ListTable && r.list->levels.size() < 9) r.list->levels.emplace_back();
        return true;
    case Kw::k_levelnfc:
    case Kw::k_levelnfcn:
        if (r.list && !r.list->levels.empty()) r.list->levels.back().nfc = value;
        return true;
    case Kw::k_levelstartat:
        if (s.dest == TDest::ListOverrides) {
            // Only an override marked with \listoverridestartat sets a start, and only for its
            // levels 0..8.
            if (r.lfoStartAt && r.lfoLevel >= 0 && r.lfoLevel < 9)
                r.entry.starts[r.lfoLevel] = std::clamp(value, 0, 32767);
        } else if (r.list && !r.list->levels.empty()) {
            r.list->levels.back().start = std::clamp(value, 0, 32767);
        }
        return true;
    case Kw::k_lfolevel:
        if (s.dest == TDest::ListOverrides) {
            // Each \lfolevel moves to the override's next level.
            ++r.lfoLevel;
            r.lfoStartAt = false;
        }
        return true;
    case Kw::k_listoverridestartat:
        if (s.dest == TDest::ListOverrides) r.lfoStartAt = true;
        return true;
    case Kw::k_leveltext:
        setDest(TDest::LevelText);
        r.levelText.clear();
        return true;
    case Kw::k_listid:
        if (s.dest == TDest::ListTable && r.list)
            r.list->id = value;
        else if (s.dest == TDest::ListOverrides)
            r.entry.listId = value;
        return true;
    case Kw::k_listoverride:
        r.entry = TListOverride();
        r.lfoLevel = -1;
        r.lfoStartAt = false;
        return true;
    case Kw::k_ls:
        if (s.dest == TDest::ListOverrides)
            m_lists.mapOverride(value, r.entry);
        else
            s.para.ls = value;
        return true;
    case Kw::k_listtext:
    case Kw::k_pntext:
        setDest(TDest::MarkText);
        // A new marker replaces the one read before.
        m_current.marker.clear();
        return true;
    default:
        return false;
    }
}

// Legacy list definitions (\pn).
bool TParser::applyLegacyListWord(Kw kw, int value)
{
    TListReading& r = m_listReading;
    switch (kw) {
    case Kw::k_pn:
        setDest(TDest::Pn);
        // A fresh active definition; endOfGroup passes it to the enclosing group.
        r.pn = TPn();
        r.pn.active = true;
        return true;
    case Kw::k_pnlvlblt:
        r.pn.bullet = true;
        r.pn.style = TListStyle::Disc;
        return true;
    case Kw::k_pnlvlbody:
        r.pn.bullet = false;
        // Leaving bullet mode turns a bullet's disc back into decimal numbers.
        if (r.pn.style == TListStyle::Disc) r.pn.style = TListStyle::Decimal;
        return true;
    case Kw::k_pnlvl:
        // \pnlvl1 gives level 0, and \pnlvl10 or above gives 8.
        r.pn.level = std::clamp(value - 1, 0, 8);
        return true;
    case Kw::k_pnlvlcont:
        // A continuation paragraph gets no legacy list.
        r.pn.active = false;
        return true;
    case Kw::k_pndec:
    case Kw::k_pnucltr:
    case Kw::k_pnlcltr:
    case Kw::k_pnucrm:
    case Kw::k_pnlcrm:
        r.pn.style = legacyNumberStyle(kw);
        r.pn.bullet = false;
        return true;
    case Kw::k_pnstart:
        r.pn.start = std::clamp(value, 0, 32767);
        return true;
    case Kw::k_pntxtb:
    case Kw::k_pntxta:
        // Marker text outside a \pn group is skipped.
        if (top().dest != TDest::Pn) {
            skipGroup();
            return true;
        }
        setDest(TDest::PnText);
        r.pnAfter = kw == Kw::k_pntxta;
        (r.pnAfter ? r.pn.after : r.pn.before).clear();
        return true;
    default:
        return false;
    }
}

// Pictures and objects: they show no text, but a picture fills its paragraph. A picture in its
// new form (\shppict) and in its old one (\nonshppict): the old one counts only when it stands
// alone.
bool TParser::applyObjectWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_pict:
        // Pictures are read in the body text, in a shape's picture or in an object's result;
        // elsewhere they are skipped.
        if (s.dest == TDest::Text || s.dest == TDest::ShapePicture || (s.object >= 0 && s.inResult))
            setDest(TDest::Pict);
        else
            skipGroup();
        return true;
    case Kw::k_shppict:
        // Only a \shppict that opens its group marks its parent.
        if (m_scan.firstInGroup && m_stack.size() >= 2) parent().altShown = true;
        return true;
    case Kw::k_nonshppict:
        // The old form is skipped only after a new form came first; the flag resets, so it covers
        // one pair.
        if (m_stack.size() >= 2 && parent().altShown) {
            parent().altShown = false;
            skipGroup();
        }
        return true;
    case Kw::k_object:
        // A \object word that did not open its group is ignored.
        if (!m_scan.firstInGroup) return true;
        // Objects inside objects or outside the body text are skipped.
        if (s.object >= 0 || s.dest != TDest::Text) {
            skipGroup();
            return true;
        }
        setDest(TDest::Object);
        s.object = m_objects++;
        return true;
    case Kw::k_result:
        if (s.object >= 0) s.inResult = true;
        return true;
    default:
        return false;
    }
}

// Shapes: a picture in a shape's "pib" property is the shape's picture; the shape's result
// (the form for older readers) is read only when neither it nor a text box was read.
bool TParser::applyShapeWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_shp:
    case Kw::k_shpgrp:
        // A shape inside a shape group keeps the outer shape's index, since the index is
        // inherited.
        if (m_scan.firstInGroup && s.shape < 0) {
            s.shape = int(m_shapePictures.size());
            m_shapePictures.push_back(false);
        }
        return true;
    case Kw::k_shpinst:
        setDest(TDest::ShapeInst);
        return true;
    case Kw::k_shprslt:
        // A shape whose picture or text box was read skips its result.
        if (s.shape >= 0 && m_shapePictures[std::size_t(s.shape)]) skipGroup();
        return true;
    case Kw::k_shptxt:
        // A text box's text shows in place of the shape, and its result is not read.
        if (!m_scan.firstInGroup) return true;
        // belongsHere has already checked that s.shape is not negative.
        m_shapePictures[std::size_t(s.shape)] = true;
        openBox();
        return true;
    case Kw::k_do:
        // A drawing object takes no text of its own; only its text box opens one.
        if (m_scan.firstInGroup) setDest(TDest::Drawing);
        return true;
    case Kw::k_dptxbxtext:
        if (m_scan.firstInGroup) openBox();
        return true;
    case Kw::k_sp:
        // A property outside a shape instruction is skipped when it opened its group.
        if (s.dest == TDest::ShapeInst)
            setDest(TDest::ShapeProp);
        else if (m_scan.firstInGroup)
            skipGroup();
        return true;
    case Kw::k_sn:
        setDest(TDest::ShapeName);
        m_propertyName.clear();
        return true;
    case Kw::k_sv: {
        static const std::u16string pib = u"pib";
        std::u16string name = m_propertyName;
        // Spaces, tab through carriage return and no-break spaces are trimmed, so " pib " matches.
        const auto blank = [](char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0; };
        while (!name.empty() && blank(name.back()))
            name.pop_back();
        while (!name.empty() && blank(name.front()))
            name.erase(name.begin());
        // Only the "pib" value is read, as a shape picture; every other value is skipped.
        if (name == pib)
            setDest(TDest::ShapePicture);
        else
            skipGroup();
        return true;
    }
    default:
        return false;
    }
}

// Note marks, notes and their numbering.
bool TParser::applyNoteWord(Kw kw, std::string_view name, int value)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_chftn:
        // A note mark in the body text; its word offset is stored with it.
        if (s.dest == TDest::Text && s.note < 0) {
            m_notes.mark(format(s.chr), m_current, m_formats);
            m_notes.setMarkWord(m_wordStart - m_data.data());
        }
        return true;
    case Kw::k_footnote:
        // A note is a group of its own: the word starts it.
        if (m_scan.firstInGroup) {
            const int index = m_notes.start(format(s.chr), m_current, m_formats);
            setDest(TDest::Note);
            s.note = index;
            if (m_groupOpen) m_notes.setGroup(index, m_groupOpen - m_data.data());
        } else {
            skipGroup();
        }
        return true;
    case Kw::k_ftnalt:
        if (s.dest == TDest::Note && s.note >= 0) m_notes.setEndnote(s.note);
        return true;
    case Kw::k_ftnstart:
    case Kw::k_aftnstart:
    case Kw::k_ftnnar:
    case Kw::k_ftnnalc:
    case Kw::k_ftnnauc:
    case Kw::k_ftnnrlc:
    case Kw::k_ftnnruc:
    case Kw::k_aftnnar:
    case Kw::k_aftnnalc:
    case Kw::k_aftnnauc:
    case Kw::k_aftnnrlc:
    case Kw::k_aftnnruc:
        // The numbering words go to the notes by name with their value.
        m_notes.applyNumberingWord(name, value);
        return true;
    default:
        return false;
    }
}

// Row definitions, and the ends of cells and rows.
bool TParser::applyTableWord(Kw kw, int value)
{
    const TDest dest = top().dest;
    switch (kw) {
    case Kw::k_trowd:
        // \trowd starts a new row definition at its depth.
        m_tables.rowDef(rowDefDepth()) = TRowDef();
        return true;
    case Kw::k_trleft:
        m_tables.rowDef(rowDefDepth()).left = std::clamp(value, -kMaxTwips, kMaxTwips);
        return true;
    case Kw::k_cellx: {
        TRowDef& def = m_tables.rowDef(rowDefDepth());
        // The cell attributes read since the last \cellx are committed with its right edge; past
        // kMaxCellsPerRow they are dropped, but still reset.
        if (int(def.cells.size()) < kMaxCellsPerRow) {
            def.pending.right = std::clamp(value, -kMaxTwips, 2 * kMaxTwips);
            def.cells.push_back(def.pending);
        }
        def.pending = TCellDef();
        return true;
    }
    case Kw::k_clvmgf:
        m_tables.rowDef(rowDefDepth()).pending.vmergeFirst = true;
        return true;
    case Kw::k_clvmrg:
        m_tables.rowDef(rowDefDepth()).pending.vmergeNext = true;
        return true;
    case Kw::k_clmgf:
        m_tables.rowDef(rowDefDepth()).pending.mergeFirst = true;
        return true;
    case Kw::k_clmrg:
        m_tables.rowDef(rowDefDepth()).pending.mergeNext = true;
        return true;
    case Kw::k_cell:
        // Cell and row ends count only in the body text, and row ends also in \nesttableprops.
        if (dest == TDest::Text) cellEnd(1);
        return true;
    case Kw::k_nestcell:
        if (dest == TDest::Text) cellEnd(nestedDepth());
        return true;
    case Kw::k_row:
        if (dest == TDest::Text || dest == TDest::NestTableProps) rowEnd(1);
        return true;
    case Kw::k_nestrow:
        if (dest == TDest::Text || dest == TDest::NestTableProps) rowEnd(nestedDepth());
        return true;
    default:
        // Row-definition words with no handling here are taken without effect.
        return isRowDefinitionWord(kw);
    }
}

// Paragraph, page and line breaks, tabs and the characters words stand for.
bool TParser::applyBreakWord(Kw kw)
{
    const TDest dest = top().dest;
    switch (kw) {
    case Kw::k_par:
    case Kw::k_sect:
    case Kw::k_page:
        // In a note, \par and \sect become line separators (U+2028) and \page is dropped.
        if (dest == TDest::Text)
            endParagraph();
        else if (dest == TDest::Note && kw != Kw::k_page)
            special(0x2028);
        return true;
    case Kw::k_line:
        special(0x2028);
        return true;
    case Kw::k_tab:
        special(u'\t');
        return true;
    default:
        // SpecialCharacter gives 0 for words that stand for no character.
        if (const char32_t c = SpecialCharacter(kw)) {
            special(c);
            return true;
        }
        return false;
    }
}

} // namespace

// Reads the whole of data into model.
void Read(std::string_view data, TModel& model)
{
    TParser(data, model).run();
}

} // namespace winbook::rtf
