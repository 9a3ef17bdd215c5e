/*
 * Turns character and paragraph control words into changes of TCharState and TParaState, and turns
 * those states into Qt formats. applyCharacterWord and applyParagraphWord each return whether they
 * handled the word, so the caller can route unhandled words elsewhere. \plain and \pard restore
 * caller-supplied defaults. blockFormat converts a paragraph's twips values into a
 * QTextBlockFormat. TCharFormats interns each distinct character state as one QTextCharFormat in
 * the model's list, resolving font family, colours, hyperlink and note mark when the format is
 * first made.
 */
#include "richtext/RtfFormats.h"

#include "richtext/RtfFontTables.h"
#include "richtext/RtfNotes.h"

#include <QLocale>

#include <algorithm>

namespace Rtf::detail {

namespace {

void resetChar(TCharState& c, const TCharState& defaults)
{
    // The hyperlink index survives \plain, so text after \plain inside a link keeps its anchor.
    const int link = c.link;
    c = defaults;
    c.link = link;
}

// Every underline variant maps to a single plain underline; the kind of line is not kept.
bool isUnderlineWord(Kw kw)
{
    switch (kw) {
    case Kw::k_ul:
    case Kw::k_uld:
    case Kw::k_uldash:
    case Kw::k_uldashd:
    case Kw::k_uldashdd:
    case Kw::k_uldb:
    case Kw::k_ulhwave:
    case Kw::k_ulldash:
    case Kw::k_ulth:
    case Kw::k_ulthd:
    case Kw::k_ulthdash:
    case Kw::k_ulthdashd:
    case Kw::k_ulthdashdd:
    case Kw::k_ulthldash:
    case Kw::k_ululdbwave:
    case Kw::k_ulw:
    case Kw::k_ulwave:
        return true;
    default:
        return false;
    }
}

// \txN: a tab stop of the type the words before it gave.
void addTabStop(TParaState& para, int value)
{
    // Stops beyond kMaxTabStops are ignored, but the pending tab type is still reset.
    if (para.tabs.size() < kMaxTabStops) {
        QTextOption::Tab tab;
        tab.position = std::clamp(value, 0, 2 * kMaxTwips); // twips until the paragraph is laid out
        tab.type = para.tabType;
        // A decimal tab aligns on the C locale's decimal point, whatever the system locale is.
        if (tab.type == QTextOption::DelimiterTab) tab.delimiter = QLocale::c().decimalPoint().front();
        para.tabs.append(tab);
    }
    // The type applies to one stop only: in \tqr\tx1000\tx2000 only the first stop is
    // right-aligned.
    para.tabType = QTextOption::LeftTab;
}

} // namespace

bool applyCharacterWord(Kw kw, int value, bool hasParam, TCharState& chr, const TCharState& defaults)
{
    // A word without a parameter or with a nonzero one turns the attribute on: \b sets bold and
    // \b0 clears it.
    const bool on = !hasParam || value != 0;
    if (isUnderlineWord(kw)) {
        chr.underline = on;
        return true;
    }
    switch (kw) {
    case Kw::k_plain:
        resetChar(chr, defaults);
        return true;
    case Kw::k_f:
        chr.font = value;
        return true;
    case Kw::k_b:
        chr.bold = on;
        return true;
    case Kw::k_i:
        chr.italic = on;
        return true;
    case Kw::k_ulnone:
        chr.underline = false;
        return true;
    case Kw::k_strike:
    case Kw::k_striked:
        chr.strike = on;
        return true;
    case Kw::k_cf:
        chr.color = value;
        return true;
    case Kw::k_cb:
    case Kw::k_highlight:
    case Kw::k_chcbpat:
        chr.background = value;
        return true;
    case Kw::k_super:
    case Kw::k_up:
        // script is 0 for none, 1 for superscript and 2 for subscript. \super0 clears either kind,
        // not only superscript.
        chr.script = on ? 1 : 0;
        return true;
    case Kw::k_sub:
    case Kw::k_dn:
        chr.script = on ? 2 : 0;
        return true;
    case Kw::k_nosupersub:
        chr.script = 0;
        return true;
    case Kw::k_protect:
        chr.protect = on;
        return true;
    case Kw::k_v:
        chr.hidden = on;
        return true;
    case Kw::k_disabled:
        chr.disabled = on;
        return true;
    case Kw::k_fs:
        // Half-points: a bare \fs gives 24 (12 pt), and the clamp keeps sizes between 1 and 1638
        // pt once make() halves them.
        chr.size = hasParam ? std::clamp(value, 2, 3276) : 24;
        return true;
    default:
        return false;
    }
}

bool applyParagraphWord(Kw kw, int value, bool hasParam, TParaState& para, const TParaState& defaults)
{
    const bool on = !hasParam || value != 0;
    // Clamped once for all the length words below; words that take no length ignore it.
    const int twips = std::clamp(value, -kMaxTwips, kMaxTwips);
    switch (kw) {
    case Kw::k_pard:
        para = defaults;
        return true;
    case Kw::k_ql:
        para.align = 0;
        return true;
    case Kw::k_qr:
        para.align = 1;
        return true;
    case Kw::k_qc:
        para.align = 2;
        return true;
    case Kw::k_qj:
    case Kw::k_qd:
        para.align = 3;
        return true;
    case Kw::k_fi:
        para.fi = twips;
        return true;
    case Kw::k_li:
    case Kw::k_lin:
        para.li = twips;
        return true;
    case Kw::k_ri:
    case Kw::k_rin:
        para.ri = twips;
        return true;
    case Kw::k_sb:
        // Space before and after cannot be negative, unlike indents.
        para.sb = std::clamp(twips, 0, kMaxTwips);
        return true;
    case Kw::k_sa:
        para.sa = std::clamp(twips, 0, kMaxTwips);
        return true;
    case Kw::k_sl:
        // Kept signed: blockFormat reads a positive value as an at-least height and a negative one
        // as an exact height.
        para.sl = twips;
        return true;
    case Kw::k_slmult:
        para.slmult = on;
        return true;
    case Kw::k_intbl:
        para.intbl = on;
        return true;
    case Kw::k_itap:
        para.itap = std::clamp(value, 0, kMaxTableDepth);
        return true;
    case Kw::k_pagebb:
        para.pagebb = on;
        return true;
    case Kw::k_tqr:
        para.tabType = QTextOption::RightTab;
        return true;
    case Kw::k_tqc:
        para.tabType = QTextOption::CenterTab;
        return true;
    case Kw::k_tqdec:
        para.tabType = QTextOption::DelimiterTab;
        return true;
    case Kw::k_tx:
        addTabStop(para, value);
        return true;
    case Kw::k_tb:
        para.tabType = QTextOption::LeftTab;
        return true;
    case Kw::k_ilvl:
        // Nine list levels, 0..8, matching the limit TListCollector uses.
        para.ilvl = std::clamp(value, 0, 8);
        return true;
    case Kw::k_outlinelevel:
        // Levels 0-8 are headings; 9 is body text.
        para.heading = value >= 0 && value <= 8 ? value + 1 : 0;
        return true;
    default:
        return false;
    }
}

// A paragraph marked \intbl is in a table whatever its \itap says: Word states \itap0 in
// its default paragraph attributes, which every \pard brings back, and marks the paragraphs
// of a table's first level with \intbl alone.
int tableDepthOf(const TParaState& p)
{
    // \itap2 gives 2 even without \intbl. \intbl with \itap0 gives 1.
    if (p.itap >= 1) return std::min(p.itap, kMaxTableDepth);
    return p.intbl ? 1 : 0;
}

QTextBlockFormat blockFormat(const TParaState& p)
{
    QTextBlockFormat b;
    // The align codes are the ones applyParagraphWord sets: 0 left, 1 right, 2 centre, 3
    // justified.
    switch (p.align) {
    case 1:
        b.setAlignment(Qt::AlignRight);
        break;
    case 2:
        b.setAlignment(Qt::AlignHCenter);
        break;
    case 3:
        b.setAlignment(Qt::AlignJustify);
        break;
    default:
        b.setAlignment(Qt::AlignLeft);
        break;
    }
    // Zero values leave the property unset instead of writing an explicit 0.
    if (p.li) b.setLeftMargin(RichText::twipsToPixels(p.li));
    if (p.ri) b.setRightMargin(RichText::twipsToPixels(p.ri));
    if (p.fi) b.setTextIndent(RichText::twipsToPixels(p.fi));
    if (p.sb) b.setTopMargin(RichText::twipsToPixels(p.sb));
    if (p.sa) b.setBottomMargin(RichText::twipsToPixels(p.sa));
    if (p.sl != 0) {
        if (p.slmult) {
            // With \slmult the value is in 240ths of a line, so \sl360\slmult1 gives 150%. 100% is
            // left unset, and a negative value with \slmult is ignored.
            const int percent = std::clamp(p.sl * 100 / 240, 10, 1000);
            if (percent != 100 && p.sl > 0) b.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        } else if (p.sl > 0) {
            b.setLineHeight(RichText::twipsToPixels(p.sl), QTextBlockFormat::MinimumHeight);
        } else {
            // \sl-240 without \slmult gives an exact line height equal to 240 twips.
            b.setLineHeight(RichText::twipsToPixels(-p.sl), QTextBlockFormat::FixedHeight);
        }
    }
    if (!p.tabs.isEmpty()) {
        // The stops go into a custom property as a QVariantList, with positions still in twips.
        QVariantList stops;
        for (const QTextOption::Tab& tab : p.tabs)
            stops.append(QVariant::fromValue(tab));
        b.setProperty(RichText::TabStops, stops);
    }
    if (p.pagebb) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.heading > 0) b.setHeadingLevel(p.heading);
    return b;
}

int TCharFormats::index(const TCharState& c)
{
    // Consecutive runs usually share a state, so the last result is returned without hashing.
    if (m_lastValid && m_lastState == c) return m_last;
    auto it = m_index.constFind(c);
    int index;
    if (it != m_index.constEnd()) {
        index = *it;
    } else {
        // The new index is the current size, and m_formats and m_states grow together so that
        // index i names both.
        index = int(m_formats.size());
        m_formats.push_back(make(c));
        m_states.push_back(c);
        m_index.insert(c, index);
    }
    m_lastState = c;
    m_last = index;
    m_lastValid = true;
    return index;
}

const TCharState* TCharFormats::state(int format) const
{
    // The unsigned cast makes negative indices fail the bound check as well.
    return size_t(format) < m_states.size() ? &m_states[size_t(format)] : nullptr;
}

void TCharFormats::refresh(int format)
{
    // Rebuilt from the stored state, so a change in the note the state points to, such as its
    // group being set, reaches the format.
    if (format >= 0 && size_t(format) < m_formats.size())
        m_formats[size_t(format)] = make(m_states[size_t(format)]);
}

QTextCharFormat TCharFormats::make(const TCharState& c) const
{
    QTextCharFormat f;
    // An unknown font leaves the family unset rather than setting an empty one.
    if (const QString family = m_fonts.family(c.font); !family.isEmpty()) f.setFontFamilies({family});
    f.setFontPointSize(c.size / 2.0);
    if (c.bold) f.setFontWeight(QFont::Bold);
    if (c.italic) f.setFontItalic(true);
    if (c.underline) f.setFontUnderline(true);
    if (c.strike) f.setFontStrikeOut(true);
    if (const QColor fg = m_fonts.colour(c.color); fg.isValid()) f.setForeground(fg);
    if (const QColor bg = m_fonts.colour(c.background); bg.isValid()) f.setBackground(bg);
    if (c.script == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.script == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (c.protect) f.setProperty(RichText::Protected, true);
    if (c.hidden) f.setProperty(RichText::Hidden, true);
    if (c.disabled) f.setProperty(RichText::Disabled, true);
    // A link index outside the list adds no anchor.
    if (c.link >= 0 && c.link < m_links.size()) {
        f.setAnchor(true);
        f.setAnchorHref(m_links.at(c.link));
    }
    // The note must already be in TNotes' list, since decorateMark indexes it directly.
    if (c.note >= 0) m_notes.decorateMark(f, c.note);
    return f;
}

} // namespace Rtf::detail
