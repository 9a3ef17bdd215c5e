#include "richtext/RtfParser.h"

#include <algorithm>

namespace Rtf::detail {

TParser::TParser(QByteArrayView data, TModel& model)
    : m_data(data), m_model(model), m_formats(model.formats, m_fonts, m_fields.links, m_notes),
      m_lists(model), m_tables(model.body, m_fonts.colours())
{
}

void TParser::run()
{
    const char* const begin = m_data.data();
    const char* const end = begin + m_data.size();
    m_p = begin;
    m_end = end;
    // The first group is the document; anything before it is blank.
    while (m_p < end && *m_p != '{')
        ++m_p;
    {
        const char* q = m_p + 1;
        while (q < end && (*q == ' ' || *q == '\r' || *q == '\n' || *q == '\t'))
            ++q;
        m_scan.whole = end - q >= 4 && std::string_view(q, 4) == "\\rtf";
    }
    while (m_p < end) {
        const char c = *m_p;
        if (c == '{') {
            openGroup(m_p - begin);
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

// --- groups ------------------------------------------------------------------------------

void TParser::openGroup(qsizetype offset)
{
    flushBytes();
    m_scan.skip = 0;
    m_scan.groupStart = true;
    m_scan.ignoreNext = false;
    if (m_stack.empty()) {
        m_stack.emplace_back();
        m_stack.back().start = offset;
        return;
    }
    if (int(m_stack.size()) >= kMaxGroupDepth) {
        ++m_scan.excessDepth;
        return;
    }
    m_stack.push_back(m_stack.back());
    TState& s = m_stack.back();
    s.owner = false;
    s.start = offset;
    m_scan.star = false;
    m_scan.groupStart = true;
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
        // A document ends with its outermost group: whatever follows is not part of it.
        // A fragment (groups one after another, as some programs write them) reads on.
        if (m_scan.whole) m_p = m_end - 1;
        return;
    }
    endOfGroup(m_p - m_data.data() + 1);
    m_stack.pop_back();
}

// What ends with a group; `end` is the offset after its "}" (or the end of the data).
void TParser::endOfGroup(qsizetype end)
{
    TState& s = top();
    if (s.dest == TDest::FontTable && m_fonts.definesFontAt(int(m_stack.size()))) nameFont();
    if (m_box.open && int(m_stack.size()) == m_box.textGroup) closeBox();
    // A group directly inside the style sheet defines one style.
    if (s.dest == TDest::StyleSheet && !s.owner && m_stack.size() >= 2 && parent().owner)
        endStyle(s.para.heading);
    if (!s.owner) return;
    switch (s.dest) {
    case TDest::Pict:
        finishPicture();
        break;
    case TDest::Pn:
        parent().para.pn = m_listReading.pn;
        break;
    case TDest::LevelText:
        if (m_listReading.list && !m_listReading.list->levels.empty())
            m_listReading.list->levels.back().text = m_listReading.levelText;
        break;
    case TDest::Object:
        finishObject(s.object, end);
        break;
    case TDest::DefChp:
        m_defaults.chr = s.chr;
        m_defaults.chr.link = -1;
        break;
    case TDest::DefPap:
        m_defaults.para = s.para;
        break;
    case TDest::Note:
        m_notes.finish(s.note, m_data, s.start, end, m_current, m_formats);
        break;
    case TDest::ListTable:
        if (m_listReading.list) {
            m_lists.define(*m_listReading.list);
            m_listReading.list.reset();
        }
        break;
    default:
        break;
    }
}

// Skips a group's content quickly, up to (not including) its closing brace.
void TParser::skipGroup()
{
    int depth = 1;
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '\\') {
            ++m_p;
            if (m_p >= m_end) break;
            if (!isLetter(*m_p)) {
                ++m_p;
                continue;
            }
            const char* word = m_p;
            while (m_p < m_end && isLetter(*m_p))
                ++m_p;
            const bool bin = m_p - word == 3 && std::string_view(word, 3) == "bin";
            qint64 value = 0;
            if (m_p < m_end && *m_p == '-') ++m_p;
            int digits = 0;
            while (m_p < m_end && isDigit(*m_p)) {
                if (digits++ < 10) value = value * 10 + (*m_p - '0');
                ++m_p;
            }
            if (m_p < m_end && *m_p == ' ') ++m_p;
            if (bin) m_p += std::min<qint64>(value, m_end - m_p);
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

void TParser::setDest(TDest dest)
{
    top().dest = dest;
    top().owner = true;
}

// --- text --------------------------------------------------------------------------------

// Plain characters between control words.
void TParser::textSpan()
{
    const TDest dest = top().dest;
    if (dest == TDest::Pict) {
        m_pictures.readHex(m_p, m_end);
        return;
    }
    const char* p = m_p;
    while (p < m_end) {
        const char c = *p;
        if (c == '\\' || c == '{' || c == '}') break;
        if (static_cast<unsigned char>(c) < 0x20) {
            if (p > m_p) break;
            ++p;
            m_p = p;
            if (c == '\t') special(u'\t');
            continue;
        }
        if (m_scan.skip > 0) {
            --m_scan.skip;
            ++p;
            m_p = p;
            continue;
        }
        if (dest == TDest::FontTable && c == ';') {
            if (p > m_p) break;
            m_p = ++p;
            nameFont();
            continue;
        }
        if (dest == TDest::ColorTable && c == ';') {
            m_p = ++p;
            m_fonts.endColour();
            continue;
        }
        ++p;
    }
    if (p > m_p) {
        m_scan.groupStart = false;
        if (collectsText(dest)) m_bytes.append(m_p, p - m_p);
    }
    m_p = p;
}

bool TParser::collectsText(TDest dest)
{
    switch (dest) {
    case TDest::Text:
    case TDest::FontTable:
    case TDest::FieldInst:
    case TDest::MarkText:
    case TDest::PnText:
    case TDest::LevelText:
    case TDest::ShapeName:
    case TDest::Note:
    case TDest::StyleSheet:
        return true;
    default:
        return false;
    }
}

void TParser::flushBytes()
{
    if (m_bytes.isEmpty()) return;
    const TState& s = top();
    const QString text =
        s.dest == TDest::FontTable ? m_fonts.decodeName(m_bytes) : m_fonts.decode(m_bytes, s.chr.font);
    m_bytes.resize(0); // keeps its room for the next text
    appendText(text);
}

void TParser::appendText(const QString& text)
{
    TState& s = top();
    switch (s.dest) {
    case TDest::Text: {
        const int format = m_formats.index(s.chr);
        std::vector<TRun>& runs = m_current.para.runs;
        if (!runs.empty() && runs.back().format == format && !runs.back().picture)
            runs.back().text += text;
        else
            runs.push_back(TRun{text, format, nullptr});
        break;
    }
    case TDest::FontTable:
        m_fonts.appendName(text);
        break;
    case TDest::FieldInst:
        if (s.field >= 0) m_fields.fields[size_t(s.field)].instruction += text;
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
        m_pictures.propertyName() += text;
        break;
    case TDest::Note:
        if (s.note >= 0) m_notes.appendText(s.note, text);
        break;
    case TDest::StyleSheet:
        if (m_styles.name.size() < 256) m_styles.name += text;
        break;
    default:
        break;
    }
}

// A character given by a control word or \uN.
void TParser::special(char32_t c)
{
    flushBytes();
    if (c > 0xFFFF) {
        const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        appendText(QString::fromUtf16(pair, 2));
    } else {
        appendText(QString(QChar(char16_t(c))));
    }
}

void TParser::unicode(int value)
{
    qint64 v = value;
    if (v < 0) v += 65536;
    if (v >= 0 && v <= 0x10FFFF && v != 0) {
        const int cp = m_fonts.codePageOf(top().chr.font);
        if (CodePages::isSymbol(cp) && v >= 0xF020 && v <= 0xF0FF)
            v = CodePages::symbolChar(cp, static_cast<unsigned char>(v - 0xF000));
        special(char32_t(v));
    }
    m_scan.skip = top().uc;
}

void TParser::nameFont()
{
    flushBytes();
    m_fonts.nameFont();
}

// --- paragraphs and tables ---------------------------------------------------------------

// Ends the paragraph being read; `depth` overrides the table depth its attributes give.
void TParser::endParagraph(int depth)
{
    flushBytes();
    m_notes.dropPendingMark(m_current);
    TState& s = top();
    TParagraph p = std::move(m_current.para);
    m_current.para = TParagraph();
    p.block = blockFormat(s.para);
    if (m_current.pageBreak) {
        p.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_current.pageBreak = false;
    }
    p.markFormat = m_formats.index(s.chr);
    if (s.para.ls > 0)
        p.list = m_lists.tableList(s.para.ls, std::clamp(s.para.ilvl, 0, 8));
    else if (s.para.pn.active)
        p.list = m_lists.legacyList(s.para.pn);
    if (!s.para.pn.active) m_lists.endLegacyLists();
    if (p.list >= 0) {
        // Qt draws the mark left of the text: the text starts at the left indent, and the
        // first-line indent is kept for writing back.
        p.block.setProperty(RichText::ListMarkIndent, RichText::twipsToPixels(s.para.fi));
        p.block.clearProperty(QTextFormat::TextIndent);
    } else if (!m_current.marker.isEmpty()) {
        p.runs.insert(p.runs.begin(), TRun{m_current.marker, p.markFormat, nullptr});
    }
    RichText::layoutTabs(p.block, s.para.li, s.para.fi, p.list >= 0);
    m_current.marker.clear();
    ++m_current.number;
    if (depth < 0 && s.inBox && m_box.open) depth = m_box.depth;
    m_tables.place(std::move(p), depth >= 0 ? depth : tableDepthOf(s.para));
}

// \cell and \nestcell: the paragraph being read is the cell's last.
void TParser::cellEnd(int depth)
{
    if (top().inBox) {
        // A text box is one cell: its cell ends are paragraph ends.
        endParagraph();
        return;
    }
    depth = std::clamp(depth, 1, kMaxTableDepth);
    endParagraph(depth);
    m_tables.endCell(depth);
}

// \row and \nestrow.
void TParser::rowEnd(int depth)
{
    if (top().inBox) return;
    depth = std::clamp(depth, 1, kMaxTableDepth);
    flushBytes();
    if (!m_current.para.empty() || !m_current.marker.isEmpty()) cellEnd(depth);
    m_tables.endRow(depth);
}

// A text box's text (\shptxt, \dptxbxtext) starts in the group on top: the paragraph it is
// anchored in waits while the box's own paragraphs are read, which come before it, at its
// table depth. A box in a box is read as part of the outer one; a second text in one drawing
// object is left out.
void TParser::openBox()
{
    TState& s = top();
    if (m_box.open && !s.inBox) {
        setDest(TDest::Drop);
        return;
    }
    setDest(TDest::Text);
    if (s.inBox) return;
    s.inBox = true;
    flushBytes();
    m_box.open = true;
    m_box.depth = tableDepthOf(parent().para);
    m_box.textGroup = int(m_stack.size());
    m_box.anchor = std::move(m_current);
    m_current = TCurrentParagraph();
    m_current.number = m_box.anchor.number;
}

// The end of a text box's text: its last paragraph, and the anchor goes on.
void TParser::closeBox()
{
    flushBytes();
    if (!m_current.para.empty() || !m_current.marker.isEmpty()) endParagraph(m_box.depth);
    const quint64 number = m_current.number;
    m_current = std::move(m_box.anchor);
    m_box = TTextBox();
    m_current.number = number;
}

// --- pictures, objects and notes ---------------------------------------------------------

void TParser::startPicture()
{
    const TState& s = top();
    const bool wanted =
        s.dest == TDest::Text || s.dest == TDest::ShapePicture || (s.object >= 0 && s.inResult);
    if (!wanted) {
        skipGroup();
        return;
    }
    setDest(TDest::Pict);
    m_pictures.startPicture();
}

// A picture goes to the object whose result it is in, or else (unless it is in an object
// elsewhere) into the text, where it is its shape's picture too.
void TParser::finishPicture()
{
    RichText::TPicture picture = m_pictures.takePicture();
    const TState& s = top();
    if (s.object >= 0 && s.inResult) {
        m_pictures.offerResultPicture(s.object, std::move(picture));
        return;
    }
    if (s.object >= 0) return;
    if (s.shape >= 0 && parent().dest == TDest::ShapePicture) m_pictures.setShapeShown(s.shape);
    auto run = std::make_shared<TPictureRun>();
    run->picture = std::move(picture);
    m_current.para.runs.push_back(TRun{QString(), m_formats.index(parent().chr), std::move(run)});
}

void TParser::finishObject(int index, qsizetype end)
{
    auto run = m_pictures.finishObject(index, m_data, end);
    if (!run) return;
    const TState& around = parent();
    if (around.dest == TDest::Text && !(around.object >= 0))
        m_current.para.runs.push_back(TRun{QString(), m_formats.index(around.chr), std::move(run)});
}

// {\footnote ...}: the group is the note of the mark before it.
void TParser::startNote()
{
    TState& s = top();
    const int index = m_notes.start(s.chr, m_current, m_formats);
    setDest(TDest::Note);
    s.note = index;
}

// --- styles ------------------------------------------------------------------------------

// The end of a style's definition: a heading style has an outline level of 0-8, or is named
// "heading N" (its first name, before any alias after a comma).
void TParser::endStyle(int heading)
{
    const QString name = m_styles.name.section(u';', 0, 0).section(u',', 0, 0).trimmed();
    if (heading == 0 && name.startsWith(QLatin1String("heading"), Qt::CaseInsensitive)) {
        const QString level = name.mid(7).trimmed();
        if (level.size() == 1 && level.front() >= u'1' && level.front() <= u'9')
            heading = level.front().unicode() - u'0';
    }
    if (heading > 0)
        m_styles.headings.insert(m_styles.number, heading);
    else
        m_styles.headings.remove(m_styles.number);
    m_styles.number = 0;
    m_styles.name.clear();
}

// --- the end -----------------------------------------------------------------------------

void TParser::finish()
{
    flushBytes();
    // Groups left open by a document cut short end here; an object cut short keeps only
    // its picture.
    const qsizetype end = m_data.size();
    while (m_stack.size() > 1) {
        TState& s = top();
        if (s.owner && s.dest == TDest::Object) m_pictures.cutShort(s.object, end);
        endOfGroup(end);
        m_stack.pop_back();
        flushBytes();
    }
    if (m_stack.empty()) m_stack.emplace_back();
    // The last paragraph; an empty one after a table is the paragraph that follows it. An
    // empty one after the last \par is where the document ends, not one more list item
    // (the attributes of the last paragraph are still in force there).
    const bool empty = m_current.para.empty() && m_current.marker.isEmpty();
    if (empty && m_current.number > 0) {
        top().para.ls = 0;
        top().para.pn.active = false;
    }
    endParagraph(empty ? 0 : -1);
    m_tables.closeDeeperThan(0);
}

} // namespace Rtf::detail
