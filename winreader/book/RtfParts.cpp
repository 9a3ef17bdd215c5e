/*
 * Keeps the reader's state for fonts, run formats, lists, notes and nested tables while an RTF
 * document is read. The format, list and table parts write straight into the model vectors they
 * are given. TFonts picks the code page for a run's bytes from the font table. TFormats interns
 * run formats so that equal ones share an index. TLists turns list-table and legacy \pn
 * definitions into entries numbered per family and level. TNotes places note marks as runs of the
 * current paragraph and renumbers them when their group ends, and TTables builds tables level by
 * level, handing each finished one to the level above or to the body.
 */
#include "RtfParts.h"

#include "CodePages.h"

#include <algorithm>

namespace winbook::rtf {

// --- fonts ----------------------------------------------------------------------------------

namespace {

bool isSpace16(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u16string trimmed16(const std::u16string& text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && isSpace16(text[start]))
        ++start;
    while (end > start && isSpace16(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

} // namespace

void TFonts::define(int number, int depth)
{
    // Any font still being defined is named first, so its collected name is stored before the
    // buffer is reused. A number defined twice is reset to a fresh font. m_font points into a
    // std::map, whose nodes do not move on insertion.
    nameFont();
    m_fontNumber = number;
    m_font = &m_fonts[number];
    *m_font = TFont();
    m_fontDepth = depth;
}

void TFonts::setCharset(int charset)
{
    if (m_font) m_font->charset = charset;
}

void TFonts::setCodePageOfFont(int codePage)
{
    if (m_font) m_font->cpg = codePage;
}

void TFonts::appendName(const std::u16string& text)
{
    if (m_font && !m_font->named) m_fontName += text;
}

void TFonts::nameFont()
{
    if (m_font && !m_font->named) {
        m_font->name = trimmed16(m_fontName);
        m_font->named = true;
    }
    // The buffer is cleared even when no font is being defined, so stray text never joins the next
    // font's name.
    m_fontName.clear();
}

int TFonts::codePageOf(int font) const
{
    // A negative font means none was chosen, and the default font from setDefault is used.
    const auto it = m_fonts.find(font < 0 ? m_deff : font);
    if (it != m_fonts.end()) {
        // The font's own code page wins, then the one its charset maps to, then the document's.
        // For example, with document code page 10000, a font whose charset maps to 1252 reads as
        // 10000.
        if (it->second.cpg > 0) return it->second.cpg;
        if (it->second.charset >= 0) {
            const int cp = codepages::FromCharset(it->second.charset);
            if (cp == codepages::kSymbol) return codepages::SymbolCodePage(it->second.name);
            if (cp == 1252 && m_codePage == 10000) return 10000;
            if (cp != 0) return cp;
        }
    }
    return m_codePage;
}

std::u16string TFonts::decode(std::string_view bytes, int font) const
{
    return codepages::Decode(codePageOf(font), bytes);
}

std::u16string TFonts::decodeName(std::string_view bytes) const
{
    int codePage = codePageOf(m_fontNumber);
    if (codepages::IsSymbol(codePage)) codePage = 1252; // a symbol font's name is in letters
    return codepages::Decode(codePage, bytes);
}

// --- formats --------------------------------------------------------------------------------

int TFormats::index(const TFormat& format)
{
    // Formats are interned by (hidden, note). An equal format gets back the index it was first
    // given, and a new one is appended to the model's vector under the next index.
    const auto [it, added] = m_index.emplace(std::pair(format.hidden, format.note), int(m_formats.size()));
    if (added) m_formats.push_back(format);
    return it->second;
}

const TFormat* TFormats::state(int index) const
{
    // Out-of-range indices give null. The pointer points into the model's vector, and an index
    // call that appends can invalidate it, so callers copy the format before adding one.
    return index >= 0 && std::size_t(index) < m_formats.size() ? &m_formats[std::size_t(index)] : nullptr;
}

// --- lists ----------------------------------------------------------------------------------

namespace {

// The text before or after a list number: no control characters but tabs, at most 100.
std::u16string affix(const std::u16string& text)
{
    std::u16string out;
    for (const char16_t c : text)
        if ((c >= 0x20 || c == u'\t') && out.size() < 100) out += c;
    return out;
}

TListStyle bulletStyle(const std::u16string& text)
{
    // Only the first printable character decides. The listed circle-like characters give Circle
    // and the square-like ones Square; anything else, empty text, or text made only of controls
    // gives Disc.
    for (const char16_t u : text) {
        if (u < 0x20) continue;
        if (u == u'o' || u == 0x25CB || u == 0x25E6 || u == 0xF06F) return TListStyle::Circle;
        if (u == 0xF0A7 || u == 0x25AA || u == 0x25A0 || u == 0xF06E || u == 0x00A7 || u == 0xF0FC)
            return TListStyle::Square;
        return TListStyle::Disc;
    }
    return TListStyle::Disc;
}

TListStyle numberStyle(int nfc)
{
    // Values 1 to 4 map to roman and alphabetic styles; every other value numbers in decimal.
    switch (nfc) {
    case 1:
        return TListStyle::UpperRoman;
    case 2:
        return TListStyle::LowerRoman;
    case 3:
        return TListStyle::UpperAlpha;
    case 4:
        return TListStyle::LowerAlpha;
    default:
        return TListStyle::Decimal;
    }
}

// A numbered level's prefix and suffix: the level text is its length, then text with the
// level numbers as the characters 0 to 8.
void levelAffixes(const std::u16string& levelText, TList& list)
{
    // The first code unit is a length, not text, and substr clamps it to what is there. For
    // example, {5, '(', 0, '.', 1, ')'} has placeholders at 1 and 3, which gives prefix "(" and
    // suffix ")"; the "." between two level numbers is dropped.
    const std::size_t length = levelText.empty() ? 0 : levelText.front();
    const std::u16string text = levelText.substr(std::min<std::size_t>(1, levelText.size()), length);
    std::size_t first = std::u16string::npos, last = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < 9) {
            if (first == std::u16string::npos) first = i;
            last = i;
        }
    list.hasSuffix = true;
    // Without a placeholder the list gets only a "." suffix and no prefix.
    if (first == std::u16string::npos) {
        list.suffix.assign(1, u'.');
        return;
    }
    list.hasPrefix = true;
    list.prefix = affix(text.substr(0, first));
    list.suffix = affix(text.substr(last + 1));
}

} // namespace

int TLists::newList(const TList& list)
{
    m_model.lists.push_back(list);
    return int(m_model.lists.size()) - 1;
}

int TLists::tableList(int ls, int level)
{
    const TListOverride* entry = nullptr;
    if (const auto ov = m_overrides.find(ls); ov != m_overrides.end()) entry = &ov->second;
    const bool own = !entry || !entry->starts.empty();
    // Entries with no override entry, or with restarts, number on their own. They are keyed by ls
    // with bit 40 set, so the key can never equal a 32-bit list id. Other entries share their list
    // id's numbering: ls 1 and ls 2 both naming list 7 without restarts continue one count.
    const long long sharer = own ? ((long long)1 << 40 | (unsigned)ls) : (long long)(unsigned)entry->listId;
    const int family = m_numberings.emplace(sharer, int(m_numberings.size())).first->second;
    // Family goes in the high bits and level in the low 8 bits.
    const long long key = (long long)family << 8 | level;
    // A paragraph at this level ends the deeper levels of its family, so the next deeper paragraph
    // starts a new list.
    for (int deeper = level + 1; deeper < 9; ++deeper)
        m_lsLists.erase((long long)family << 8 | deeper);
    if (const auto it = m_lsLists.find(key); it != m_lsLists.end()) return it->second;
    const TLevel* def = nullptr;
    if (entry)
        if (const auto d = m_definitions.find(entry->listId);
            d != m_definitions.end() && std::size_t(level) < d->second.levels.size())
            def = &d->second.levels[std::size_t(level)];
    TList list;
    // Without a definition for this list and level, TList's defaults are kept: a Disc bullet
    // starting at 1.
    if (def) {
        // Nothing is remembered for such a level, so each of its paragraphs is looked up again.
        if (def->nfc == 255) return -1; // a level without number or bullet
        list.start = def->start;
        if (const auto restart = entry->starts.find(level); restart != entry->starts.end())
            list.start = restart->second;
        // Value 23 is a bullet styled by its level text; any other value is numbered, with affixes
        // taken from the level text.
        if (def->nfc == 23) {
            list.style = bulletStyle(def->text);
        } else {
            list.style = numberStyle(def->nfc);
            levelAffixes(def->text, list);
        }
    }
    const int index = newList(list);
    m_lsLists[key] = index;
    return index;
}

int TLists::legacyList(const TPn& pn)
{
    const int level = std::clamp(pn.level, 0, 8);
    for (int deeper = level + 1; deeper < 9; ++deeper)
        m_pnLists.erase(deeper);
    bool other = false;
    if (const auto it = m_pnLists.find(level); it != m_pnLists.end()) {
        const TList& f = m_model.lists[std::size_t(it->second)];
        // Bullets match on style alone; numbered lists also need their before and after texts to
        // equal the stored prefix and suffix.
        if (f.style == pn.style && (pn.bullet || (f.prefix == pn.before && f.suffix == pn.after)))
            return it->second;
        other = true; // a different list at the same level: a list of its own
    }
    TList list;
    list.style = pn.style;
    list.start = pn.start;
    // Bullets keep no affixes and leave hasPrefix and hasSuffix false.
    if (!pn.bullet) {
        list.hasPrefix = list.hasSuffix = true;
        list.prefix = affix(pn.before);
        list.suffix = affix(pn.after);
    }
    // A different list at a used level forgets every remembered level, so shallower levels after
    // it also start new lists.
    if (m_pnLists.empty() || other) m_pnLists.clear();
    const int index = newList(list);
    m_pnLists[level] = index;
    return index;
}

// --- notes ----------------------------------------------------------------------------------

namespace {

std::u16string numberText(int n, TNumbering style)
{
    std::string out;
    switch (style) {
    case TNumbering::LowerAlpha:
    case TNumbering::UpperAlpha:
        // a..z, then aa..zz, as word processors count notes
        out.assign(std::size_t((n - 1) / 26 + 1),
                   char((style == TNumbering::LowerAlpha ? 'a' : 'A') + (n - 1) % 26));
        break;
    case TNumbering::LowerRoman:
    case TNumbering::UpperRoman: {
        static const std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        // Greedy subtraction from the largest value: 1994 gives "mcmxciv", and 0 gives an empty
        // string.
        int rest = n;
        for (const auto& [value, text] : numerals)
            for (; rest >= value; rest -= value)
                out += text;
        if (style == TNumbering::UpperRoman)
            for (char& c : out)
                c = char(c - 'a' + 'A');
        break;
    }
    case TNumbering::Arabic:
        out = std::to_string(n);
        break;
    }
    return std::u16string(out.begin(), out.end());
}

} // namespace

bool TNotes::applyNumberingWord(std::string_view word, int value)
{
    static const std::pair<const char*, TNumbering> kStyles[] = {{"nar", TNumbering::Arabic},
                                                                 {"nalc", TNumbering::LowerAlpha},
                                                                 {"nauc", TNumbering::UpperAlpha},
                                                                 {"nrlc", TNumbering::LowerRoman},
                                                                 {"nruc", TNumbering::UpperRoman}};
    // The start is clamped to 1..32767, whatever value the word carries.
    if (word == "ftnstart" || word == "aftnstart") {
        (word == "ftnstart" ? m_footnoteStart : m_endnoteStart) = std::clamp(value, 1, 32767);
        return true;
    }
    // Other accepted words are ftn or aftn followed by a style name: "ftnnalc" sets lower-alpha
    // footnotes and "aftnnruc" upper-roman endnotes. Anything else returns false and changes
    // nothing.
    const bool endnote = word.substr(0, 4) == "aftn";
    const std::string_view rest = word.substr(endnote ? 4 : 3);
    if (word.substr(endnote ? 1 : 0, 3) != "ftn") return false;
    for (const auto& [name, style] : kStyles)
        if (rest == name) {
            (endnote ? m_endnoteStyle : m_footnoteStyle) = style;
            return true;
        }
    return false;
}

std::u16string TNotes::number(const TNote& note) const
{
    return numberText(note.number, note.read.endnote ? m_endnoteStyle : m_footnoteStyle);
}

bool TNotes::markIsInPlace(const TNote& note, const TCurrentParagraph& current) const
{
    const std::vector<TRun>& runs = current.para.runs;
    // The mark is in place only while its paragraph is still current and the run at its index
    // still carries the note's own format.
    return note.paragraph == current.number && note.run >= 0 && note.run < (long long)runs.size() &&
           runs[std::size_t(note.run)].format == note.format;
}

void TNotes::mark(TFormat format, TCurrentParagraph& current, TFormats& formats)
{
    // A previous mark that never got its note group is withdrawn first, so at most one mark is
    // pending.
    dropPendingMark(current);
    const int index = int(m_notes.size());
    TNote note;
    // Every automatic mark is first numbered as a footnote; finish renumbers it if its group is an
    // endnote.
    note.number = m_footnoteStart + m_footnotes++;
    note.run = (long long)current.para.runs.size();
    note.paragraph = current.number;
    // The note's index makes this format unique, so the mark run never shares a format index with
    // other text.
    format.note = index;
    note.format = formats.index(format);
    m_notes.push_back(note);
    current.para.runs.push_back(TRun{number(note), note.format, false});
    m_pending = index;
}

void TNotes::dropPendingMark(TCurrentParagraph& current)
{
    if (m_pending < 0) return;
    TNote& note = m_notes[std::size_t(m_pending)];
    m_pending = -1;
    if (!markIsInPlace(note, current)) return;
    // The run keeps its place with empty text, so the run indices of other marks stay valid. The
    // footnote number is given back only when the run is still found.
    current.para.runs[std::size_t(note.run)].text.clear();
    --m_footnotes;
}

int TNotes::start(TFormat format, TCurrentParagraph& current, TFormats& formats)
{
    // A pending mark takes the group only if it is in this paragraph, its run still exists and it
    // has no group yet; a rejected mark keeps its text and number.
    int index = m_pending;
    m_pending = -1;
    if (index >= 0) {
        const TNote& note = m_notes[std::size_t(index)];
        if (note.paragraph != current.number || note.run >= (long long)current.para.runs.size() ||
            note.read.closed)
            index = -1;
    }
    if (index >= 0) return index;
    const TRun* last = current.para.runs.empty() ? nullptr : &current.para.runs.back();
    const TFormat* lastState = last ? formats.state(last->format) : nullptr;
    // With no character to borrow (no run, a picture, empty text, an unknown format, or a run that
    // is itself a mark), an automatic mark is made and claimed at once.
    if (!last || last->picture || last->text.empty() || !lastState || lastState->note >= 0) {
        mark(format, current, formats);
        index = m_pending;
        m_pending = -1;
        return index;
    }
    return takeCharacterAsMark(current, formats);
}

// A note without an automatic mark takes the character before it as its mark.
int TNotes::takeCharacterAsMark(TCurrentParagraph& current, TFormats& formats)
{
    TRun* last = &current.para.runs.back();
    // start guarantees the last run has text. A low surrogate preceded by a high one is taken
    // along with it, so a character outside the BMP is never split.
    std::size_t cut = last->text.size() - 1;
    if (cut > 0 && last->text[cut] >= 0xDC00 && last->text[cut] <= 0xDFFF && last->text[cut - 1] >= 0xD800 &&
        last->text[cut - 1] <= 0xDBFF)
        --cut;
    // For example, run "see *" becomes "see " with a mark run "*"; a one-character run is removed
    // and replaced by the mark.
    const std::u16string markText = last->text.substr(cut);
    TFormat mark = *formats.state(last->format);
    last->text.resize(cut);
    if (last->text.empty()) current.para.runs.pop_back();
    const int index = int(m_notes.size());
    TNote note;
    // A borrowed mark takes no number, changes no counter, and finish leaves its text alone.
    note.read.automatic = false;
    note.run = (long long)current.para.runs.size();
    note.paragraph = current.number;
    mark.note = index;
    note.format = formats.index(mark);
    m_notes.push_back(note);
    current.para.runs.push_back(TRun{markText, note.format, false});
    return index;
}

void TNotes::finish(int index, TCurrentParagraph& current)
{
    // An index of -1 or one out of range is ignored.
    if (index < 0 || std::size_t(index) >= m_notes.size()) return;
    TNote& note = m_notes[std::size_t(index)];
    note.read.closed = true;
    // setEndnote must come before finish. The footnote number is given back for the next footnote,
    // and the next endnote number is taken; the third footnote mark becoming the first endnote
    // shows "i" in the default lower-roman style.
    if (note.read.endnote && note.read.automatic) {
        --m_footnotes;
        note.number = m_endnoteStart + m_endnotes++;
    }
    // A mark whose paragraph has already ended keeps the number it was first given.
    if (markIsInPlace(note, current) && note.read.automatic)
        current.para.runs[std::size_t(note.run)].text = number(note);
}

std::vector<TReadNote> TNotes::notes() const
{
    std::vector<TReadNote> out;
    out.reserve(m_notes.size());
    for (const TNote& note : m_notes)
        out.push_back(note.read);
    return out;
}

// --- tables ---------------------------------------------------------------------------------

std::vector<TItem>& TTables::container(int depth)
{
    // Depth 0 is the body; depth d is the open cell of level d, which must already exist.
    return depth == 0 ? m_body : m_levels[std::size_t(depth) - 1].cell.items;
}

void TTables::place(TParagraph&& paragraph, int depth)
{
    // Deeper tables are finished first and missing levels opened, so the paragraph lands in the
    // current cell of its own depth.
    closeDeeperThan(depth);
    open(depth);
    TItem item;
    item.paragraph = std::move(paragraph);
    container(depth).push_back(std::move(item));
}

void TTables::open(int depth)
{
    while (int(m_levels.size()) < depth)
        m_levels.emplace_back();
}

void TTables::closeDeeperThan(int depth)
{
    // Levels close from the innermost outward, and each unfinished cell and row is flushed. A
    // table with rows becomes an item one level up (container is called after pop_back); a table
    // without rows is dropped.
    while (int(m_levels.size()) > depth) {
        TLevelState& level = m_levels.back();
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

void TTables::endCellAt(int depth)
{
    TLevelState& level = m_levels[std::size_t(depth) - 1];
    level.row.cells.push_back(std::move(level.cell));
    level.cell = TCell();
    // Past 512 cells, each further cell is popped and its items appended to the 512th.
    if (int(level.row.cells.size()) > 4 * kMaxCellsPerRow) {
        // An endless row: its further cells join its last one.
        TCell last = std::move(level.row.cells.back());
        level.row.cells.pop_back();
        for (TItem& item : last.items)
            level.row.cells.back().items.push_back(std::move(item));
    }
}

TRowDef& TTables::rowDef(int depth)
{
    // Definitions grow on demand, and endRowAt leaves them unchanged. Depth must be at least 1.
    if (int(m_rowDefs.size()) < depth) m_rowDefs.resize(std::size_t(depth));
    return m_rowDefs[std::size_t(depth) - 1];
}

void TTables::endRowAt(int depth)
{
    TLevelState& level = m_levels[std::size_t(depth) - 1];
    const TRowDef& def = rowDef(depth);
    TRow row = std::move(level.row);
    level.row = TRow();
    row.left = def.left;
    int previous = def.left;
    // Cells take boundaries and merge flags from the definition by position. Cells beyond it sit
    // 1440 twips past the furthest boundary so far: left 0, one definition at 2000 and three cells
    // give 2000, 3440 and 4880.
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        TCell& cell = row.cells[i];
        if (i < def.cells.size()) {
            const TCellDef& d = def.cells[i];
            cell.right = d.right;
            cell.mergeFirst = d.mergeFirst;
            cell.mergeNext = d.mergeNext;
            cell.vmergeFirst = d.vmergeFirst;
            cell.vmergeNext = d.vmergeNext;
        } else {
            cell.right = previous + 1440;
        }
        previous = std::max(previous, cell.right);
    }
    // The table is created with its first row, so a level that never ends a row leaves no table.
    if (!level.table) level.table = std::make_unique<TTable>();
    level.table->rows.push_back(std::move(row));
}

void TTables::endCell(int depth)
{
    // The cell is ended whatever it holds, so an empty cell still takes its place in the row.
    open(depth);
    endCellAt(depth);
}

void TTables::endRow(int depth)
{
    // A pending cell is flushed only if it has items, so an empty trailing cell is not added, and
    // a row with no cells adds nothing.
    closeDeeperThan(depth);
    open(depth);
    TLevelState& level = m_levels[std::size_t(depth) - 1];
    if (!level.cell.items.empty()) endCellAt(depth);
    if (!level.row.cells.empty()) endRowAt(depth);
}

} // namespace winbook::rtf
