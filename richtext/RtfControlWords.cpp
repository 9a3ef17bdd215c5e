// The RTF parser's control words and symbols: how they are read, where each may take effect,
// and the part of the reader each family goes to.

#include "richtext/RtfParser.h"

#include <algorithm>

namespace Rtf::detail {

namespace {

// The words that open a destination. A starred word outside this set has its group skipped, and a
// word here that cannot take effect where it stands also skips its group when it opens it.
bool isDestination(Kw kw)
{
    switch (kw) {
    case Kw::k_fonttbl:
    case Kw::k_colortbl:
    case Kw::k_listtable:
    case Kw::k_listoverridetable:
    case Kw::k_list:
    case Kw::k_listlevel:
    case Kw::k_leveltext:
    case Kw::k_listoverride:
    case Kw::k_listtext:
    case Kw::k_pntext:
    case Kw::k_pn:
    case Kw::k_pntxtb:
    case Kw::k_pntxta:
    case Kw::k_pict:
    case Kw::k_shppict:
    case Kw::k_object:
    case Kw::k_result:
    case Kw::k_field:
    case Kw::k_fldinst:
    case Kw::k_fldrslt:
    case Kw::k_nesttableprops:
    case Kw::k_defchp:
    case Kw::k_defpap:
    case Kw::k_ud:
    case Kw::k_upr:
    case Kw::k_shp:
    case Kw::k_shpgrp:
    case Kw::k_shpinst:
    case Kw::k_shprslt:
    case Kw::k_sp:
    case Kw::k_sn:
    case Kw::k_sv:
    case Kw::k_shptxt:
    case Kw::k_do:
    case Kw::k_dptxbxtext:
    case Kw::k_footnote:
    case Kw::k_stylesheet:
        return true;
    default:
        return false;
    }
}

// The words that define a table row and its cells.
bool isRowDefinitionWord(Kw kw)
{
    // Every one of these words only changes the row definition being read, so belongsHere can
    // accept or drop them all with one test.
    switch (kw) {
    case Kw::k_trowd:
    case Kw::k_trleft:
    case Kw::k_trgaph:
    case Kw::k_cellx:
    case Kw::k_clvmgf:
    case Kw::k_clvmrg:
    case Kw::k_clmgf:
    case Kw::k_clmrg:
    case Kw::k_clcbpat:
    case Kw::k_clbrdrt:
    case Kw::k_clbrdrl:
    case Kw::k_clbrdrb:
    case Kw::k_clbrdrr:
    case Kw::k_trbrdrt:
    case Kw::k_trbrdrl:
    case Kw::k_trbrdrb:
    case Kw::k_trbrdrr:
    case Kw::k_trbrdrh:
    case Kw::k_trbrdrv:
        return true;
    default:
        return false;
    }
}

// Whether a control word may take effect where it stands: destinations open only where
// they belong (a list mark inside an object is no list mark), and table definitions only
// where tables are.
bool belongsHere(Kw kw, const TState& s)
{
    // Row definitions count only in the body text or in nested table properties. Elsewhere the
    // word is ignored, but because none of these words is a destination, its group is still read.
    if (isRowDefinitionWord(kw)) return s.dest == TDest::Text || s.dest == TDest::NestTableProps;
    // Any word not listed below may take effect in every destination.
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
    case Kw::k_stylesheet:
        return s.dest == TDest::Text;
    case Kw::k_leveltext:
        return s.dest == TDest::ListTable;
    case Kw::k_ud:
        return s.upr;
    case Kw::k_shpinst:
        // A shape instance needs an open shape. It is read in the body text, inside another shape
        // instance, or inside the result of an object.
        return s.shape >= 0 &&
               (s.dest == TDest::Text || s.dest == TDest::ShapeInst || (s.object >= 0 && s.inResult));
    case Kw::k_sp:
        return s.dest == TDest::ShapeInst || s.dest == TDest::ShapeProp;
    case Kw::k_sn:
    case Kw::k_sv:
        return s.dest == TDest::ShapeProp;
    case Kw::k_shptxt:
        // A text box is read only for a shape that is not inside an object.
        return s.shape >= 0 && s.object < 0 && s.dest == TDest::ShapeInst;
    case Kw::k_do:
        return s.dest == TDest::Text && s.object < 0;
    case Kw::k_dptxbxtext:
        return s.dest == TDest::Drawing;
    case Kw::k_footnote:
        // A note is not opened inside another note.
        return s.dest == TDest::Text && s.note < 0;
    default:
        return true;
    }
}

// The character a control word stands for, or 0 for other words.
char32_t specialCharacter(Kw kw)
{
    // Returns 0 for words that stand for no character; applyBreakWord relies on this to tell them
    // apart.
    switch (kw) {
    case Kw::k_lquote:
        return 0x2018;
    case Kw::k_rquote:
        return 0x2019;
    case Kw::k_ldblquote:
        return 0x201C;
    case Kw::k_rdblquote:
        return 0x201D;
    case Kw::k_bullet:
        return 0x2022;
    case Kw::k_endash:
        return 0x2013;
    case Kw::k_emdash:
        return 0x2014;
    case Kw::k_enspace:
        return 0x2002;
    case Kw::k_emspace:
        return 0x2003;
    case Kw::k_qmspace:
        return 0x2005;
    case Kw::k_zwj:
        return 0x200D;
    case Kw::k_zwnj:
        return 0x200C;
    case Kw::k_ltrmark:
        return 0x200E;
    case Kw::k_rtlmark:
        return 0x200F;
    case Kw::k_zwbo:
        return 0x200B;
    default:
        return 0;
    }
}

// \pndec and any other word fall back to decimal numbering.
QTextListFormat::Style legacyNumberStyle(Kw kw)
{
    switch (kw) {
    case Kw::k_pnucltr:
        return QTextListFormat::ListUpperAlpha;
    case Kw::k_pnlcltr:
        return QTextListFormat::ListLowerAlpha;
    case Kw::k_pnucrm:
        return QTextListFormat::ListUpperRoman;
    case Kw::k_pnlcrm:
        return QTextListFormat::ListLowerRoman;
    default:
        return QTextListFormat::ListDecimal;
    }
}

} // namespace

// m_p points just past the backslash. The word is letters, then an optional '-' followed by
// digits, then one space used as a delimiter. For example, "\fs24 x" gives the name "fs", value 24
// and hasParam true, and m_p stops on "x".
void TParser::controlWord()
{
    // A backslash at the very end of the input does nothing.
    if (m_p >= m_end) return;
    const char c = *m_p;
    // Anything other than a letter is a one-character control symbol, consumed here.
    if (!isLetter(c)) {
        ++m_p;
        controlSymbol(c);
        return;
    }
    const char* word = m_p;
    while (m_p < m_end && isLetter(*m_p))
        ++m_p;
    const qsizetype length = m_p - word;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows it. Otherwise it stays in the input and is
    // read as text.
    if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
        negative = true;
        ++m_p;
    }
    bool hasParam = false;
    qint64 value = 0;
    int digits = 0;
    while (m_p < m_end && isDigit(*m_p)) {
        hasParam = true;
        // Only the first 10 digits are added up, which always fits in qint64; further digits are
        // consumed and dropped. For example, 11 nines add up to 9999999999, which is then clamped
        // to 2147483647.
        if (digits++ < 10) value = value * 10 + (*m_p - '0');
        ++m_p;
    }
    if (m_p < m_end && *m_p == ' ') ++m_p;
    // The range is symmetric, so a negative value also fits in int when apply narrows it.
    value = std::clamp<qint64>(negative ? -value : value, -2147483647, 2147483647);
    // The view is capped at 64 characters, but any word longer than 32 letters is looked up as
    // Unknown anyway.
    const std::string_view name(word, size_t(std::min<qsizetype>(length, 64)));
    const Kw kw = length > 32 ? Kw::Unknown : keyword(name);

    // \bin N is followed by N raw bytes. N is clamped to what is left of the input, so m_p never
    // runs past m_end, and a negative N reads nothing. The bytes go to the picture only in a
    // picture destination that is not skipping fallback characters.
    if (kw == Kw::k_bin) {
        const qint64 n = std::clamp<qint64>(value, 0, m_end - m_p);
        if (top().dest == TDest::Pict && m_scan.skip == 0) m_pictures.appendData(m_p, n);
        m_p += n;
        if (m_scan.skip > 0) --m_scan.skip;
        return;
    }
    if (m_scan.skip > 0) {
        --m_scan.skip;
        return;
    }
    // The word consumes the star and the group start. firstInGroup is true when the word opens its
    // group, directly or right after a leading \*; the handlers use it to tell a destination's own
    // group from a stray word.
    const bool star = m_scan.star;
    m_scan.firstInGroup = m_scan.groupStart || star;
    m_scan.star = false;
    m_scan.groupStart = false;
    // A \* that did not open its group drops just this word.
    if (m_scan.ignoreNext) {
        m_scan.ignoreNext = false;
        return;
    }
    // Pending bytes are decoded before the word can change the formatting, so they keep the state
    // they were written under.
    flushBytes();
    // A starred word that is not a known destination skips its whole group, as does any word the
    // keyword table marks Skipped.
    if (kw == Kw::Skipped || (star && !isDestination(kw))) {
        skipGroup();
        return;
    }
    // Narrowing to int is lossless because of the clamp above.
    apply(kw, name, int(value), hasParam);
}

void TParser::controlSymbol(char c)
{
    // \'hh gives one byte from two hex digits, high digit first.
    if (c == '\'') {
        // The malformed escape is dropped, and no fallback character is counted for it.
        if (!(m_p + 1 < m_end && isHex(m_p[0]) && isHex(m_p[1]))) {
            // A broken escape: its one hex digit goes with it.
            if (m_p < m_end && isHex(m_p[0])) ++m_p;
            return;
        }
        const char byte = char(hexValue(m_p[0]) << 4 | hexValue(m_p[1]));
        m_p += 2;
        if (m_scan.skip > 0) {
            --m_scan.skip;
            return;
        }
        // Bytes wait in m_bytes until flushBytes decodes them; destinations that collect no text
        // drop them.
        if (collectsText(top().dest)) m_bytes.append(byte);
        return;
    }
    if (c == '*') {
        // "\*" marks a destination to skip when unknown; elsewhere in a group it marks only
        // the control word after it.
        if (m_scan.groupStart)
            m_scan.star = true;
        else
            m_scan.ignoreNext = true;
        // Whatever was read, the group has now started, so later words are not first in it.
        m_scan.groupStart = false;
        return;
    }
    // Any other symbol also ends the start of the group.
    m_scan.groupStart = false;
    // Symbols count as fallback characters too.
    if (m_scan.skip > 0) {
        --m_scan.skip;
        return;
    }
    switch (c) {
    // An escaped backslash or brace is kept as a literal byte with the surrounding text.
    case '\\':
    case '{':
    case '}':
        if (collectsText(top().dest)) m_bytes.append(c);
        return;
    // U+00A0, the no-break space.
    case '~':
        special(0x00A0);
        return;
    // U+00AD, the soft hyphen.
    case '-':
        special(0x00AD);
        return;
    // U+2011, the non-breaking hyphen.
    case '_':
        special(0x2011);
        return;
    // A backslash followed by a line break ends a paragraph, but only in the body text.
    case '\r':
    case '\n':
        flushBytes();
        if (top().dest == TDest::Text) endParagraph();
        return;
    case '\t':
        special(u'\t');
        return;
    // Other symbols, such as \| or \:, have no effect.
    default:
        return;
    }
}

// Hands a control word to the part of the reader it belongs to.
void TParser::apply(Kw kw, std::string_view name, int value, bool hasParam)
{
    // The handlers below are tried in order, and the first that returns true claims the word, so
    // each word reaches only one family.
    TState& s = top();
    if (!belongsHere(kw, s)) {
        // A misplaced destination skips its group only when the word opens that group. Otherwise
        // only the word is dropped and the rest of the group is read in the current destination.
        if (isDestination(kw) && m_scan.firstInGroup) skipGroup();
        return;
    }
    // The stack size is the group depth; the font reader treats depth 1 or less as the document's
    // top level.
    const int depth = int(m_stack.size());
    if (m_fonts.apply(kw, value, s.dest == TDest::FontTable, depth <= 1, depth)) return;
    if (applyCharacterWord(kw, value, hasParam, s.chr, m_defaults.chr)) return;
    if (applyParagraphWord(kw, value, hasParam, s.para, m_defaults.para)) return;
    if (m_pictures.apply(kw, name, value, s.dest == TDest::Pict)) return;
    if (m_pictures.applyObjectWord(kw, value, s.object)) return;
    if (m_notes.applyNumberingWord(kw, value)) return;
    if (applyDocumentWord(kw, value) || applyDestinationWord(kw) || applyFieldWord(kw) ||
        applyListWord(kw, value) || applyPictureWord(kw) || applyShapeWord(kw) || applyNoteWord(kw) ||
        applyStyleWord(kw, value) || applyTableWord(kw, name, value))
        return;
    // applyTableWord claims every Unknown word, so only known words get this far.
    applyBreakWord(kw);
}

// Unicode characters and their fallbacks.
bool TParser::applyDocumentWord(Kw kw, int value)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_uc:
        s.uc = quint8(std::clamp(value, 0, kMaxSkip));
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

// The destinations of tables and defaults the document has.
bool TParser::applyDestinationWord(Kw kw)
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
    // A \nonesttables group is never read.
    case Kw::k_nonesttables:
        skipGroup();
        return true;
    case Kw::k_defchp:
        setDest(TDest::DefChp);
        // The defaults group starts from a fresh character state rather than the one in force
        // around it.
        s.chr = TCharState();
        return true;
    case Kw::k_defpap:
        setDest(TDest::DefPap);
        s.para = TParaState();
        return true;
    default:
        return false;
    }
}

// Fields: a hyperlink field's result is its link's text.
bool TParser::applyFieldWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_field:
        // Each \field gets the next index in m_fields.fields. The group state keeps that index, so
        // the field's \fldinst and \fldrslt can find it.
        s.field = int(m_fields.fields.size());
        m_fields.fields.emplace_back();
        return true;
    case Kw::k_fldinst:
        // An instruction is read only in the body text of an open field; otherwise its group is
        // dropped.
        if (s.field < 0 || s.dest != TDest::Text) {
            skipGroup();
            return true;
        }
        setDest(TDest::FieldInst);
        return true;
    case Kw::k_fldrslt:
        if (s.field >= 0 && s.dest == TDest::Text) {
            TField& field = m_fields.fields[size_t(s.field)];
            // The instruction is parsed at most once. The resulting link index is kept and the
            // instruction text cleared, so a second result group reuses the link.
            if (!field.parsed) {
                field.parsed = true;
                const QString target = hyperlinkTarget(field.instruction);
                if (!target.isEmpty()) {
                    field.link = int(m_fields.links.size());
                    m_fields.links.append(target);
                }
                field.instruction.clear();
            }
            // Text in the result carries the link through its character state.
            if (field.link >= 0) s.chr.link = field.link;
        }
        return true;
    default:
        return false;
    }
}

// The list table, list overrides, list marks and legacy list definitions.
bool TParser::applyListWord(Kw kw, int value)
{
    TState& s = top();
    TListReading& r = m_listReading;
    switch (kw) {
    case Kw::k_list:
        // \list starts a new definition only inside the list table.
        if (s.dest == TDest::ListTable) {
            setDest(TDest::ListTable);
            r.list = TListDef();
        }
        return true;
    case Kw::k_listlevel:
        // At most 9 levels are kept per definition.
        if (r.list && s.dest == TDest::ListTable && r.list->levels.size() < 9) r.list->levels.emplace_back();
        return true;
    case Kw::k_levelnfc:
    case Kw::k_levelnfcn:
        if (r.list && !r.list->levels.empty()) r.list->levels.back().nfc = value;
        return true;
    case Kw::k_levelstartat:
        if (s.dest == TDest::ListOverrides) {
            // Inside an override, a starting number counts only after \listoverridestartat in the
            // same \lfolevel. lfoLevel starts at -1, so the second \lfolevel followed by
            // \listoverridestartat\levelstartat5 gives starts[1] = 5.
            if (r.lfoStartAt && r.lfoLevel >= 0 && r.lfoLevel < 9)
                r.entry.starts[r.lfoLevel] = std::clamp(value, 0, 32767);
        } else if (r.list && !r.list->levels.empty()) {
            r.list->levels.back().start = std::clamp(value, 0, 32767);
        }
        return true;
    case Kw::k_lfolevel:
        if (s.dest == TDest::ListOverrides) {
            ++r.lfoLevel;
            // Each \lfolevel needs its own \listoverridestartat.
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
        // \listoverride starts a new entry; the \ls inside it later files the entry under its
        // number.
        r.entry = TListOverride();
        r.lfoLevel = -1;
        r.lfoStartAt = false;
        return true;
    case Kw::k_ls:
        // In the override table, \ls files the entry read so far. Anywhere else it names the
        // paragraph's list.
        if (s.dest == TDest::ListOverrides)
            m_lists.mapOverride(value, r.entry);
        else
            s.para.ls = value;
        return true;
    case Kw::k_listtext:
    case Kw::k_pntext:
        // The mark text of a list paragraph collects into m_current.marker, cleared first.
        setDest(TDest::MarkText);
        m_current.marker.clear();
        return true;
    case Kw::k_pn:
        setDest(TDest::Pn);
        // Each \pn group starts a fresh, active legacy definition.
        r.pn = TPn();
        r.pn.active = true;
        return true;
    case Kw::k_pnlvlblt:
        r.pn.bullet = true;
        r.pn.style = QTextListFormat::ListDisc;
        return true;
    case Kw::k_pnlvlbody:
        r.pn.bullet = false;
        // A body level turns only the default disc into decimal, so a style given earlier, such as
        // \pnucrm, is kept.
        if (r.pn.style == QTextListFormat::ListDisc) r.pn.style = QTextListFormat::ListDecimal;
        return true;
    case Kw::k_pnlvl:
        // \pnlvl counts from 1 and the level is kept from 0: \pnlvl1 gives 0, and \pnlvl12 is
        // clamped to 8.
        r.pn.level = std::clamp(value - 1, 0, 8);
        return true;
    case Kw::k_pnlvlcont:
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
        // Text before or after the number is read only directly inside a \pn group.
        if (s.dest != TDest::Pn) {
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

// Pictures and objects; a picture in its new form (\shppict) and in its old one for older
// readers (\nonshppict): the new one is read, the old one only when it stands alone.
bool TParser::applyPictureWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_pict:
        startPicture();
        return true;
    case Kw::k_shppict:
        // \shppict opening its group marks the enclosing group, so the \nonshppict alternative
        // beside it is skipped.
        if (m_scan.firstInGroup && m_stack.size() >= 2) parent().altShown = true;
        return true;
    case Kw::k_nonshppict:
        // The mark is cleared, so it skips only one alternative; a \nonshppict with no \shppict
        // before it is read.
        if (m_stack.size() >= 2 && parent().altShown) {
            parent().altShown = false;
            skipGroup();
        }
        return true;
    case Kw::k_object:
        // An object is a group of its own: the word starts it.
        if (!m_scan.firstInGroup) return true;
        // Objects are not nested and are read only from the body text; otherwise the group is
        // dropped.
        if (s.object >= 0 || s.dest != TDest::Text) {
            skipGroup();
            return true;
        }
        setDest(TDest::Object);
        s.object = m_pictures.openObject(s.start);
        return true;
    case Kw::k_result:
        // Inside an object's result, shape instances may be read again (see belongsHere).
        if (s.object >= 0) s.inResult = true;
        return true;
    default:
        return false;
    }
}

// Shapes: a picture in a shape's "pib" property is the shape's picture; the shape's result
// (\shprslt, the form for older readers) is read only when neither it nor a text box was read.
bool TParser::applyShapeWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_shp:
    case Kw::k_shpgrp:
        // A new shape opens only at the start of its group, and only when the group is not already
        // in a shape.
        if (m_scan.firstInGroup && s.shape < 0) s.shape = m_pictures.openShape();
        return true;
    case Kw::k_shpinst:
        setDest(TDest::ShapeInst);
        return true;
    case Kw::k_shprslt:
        // The result is skipped once the shape's picture or text box has been shown.
        if (s.shape >= 0 && m_pictures.shapeShown(s.shape)) skipGroup();
        return true;
    case Kw::k_shptxt:
        // A text box's text shows in place of the shape, and its result is not read.
        if (!m_scan.firstInGroup) return true;
        // Marking the shape shown makes a later \shprslt group be skipped.
        m_pictures.setShapeShown(s.shape);
        openBox();
        return true;
    case Kw::k_do:
        if (m_scan.firstInGroup) setDest(TDest::Drawing);
        return true;
    case Kw::k_dptxbxtext:
        if (m_scan.firstInGroup) openBox();
        return true;
    case Kw::k_sp:
        // \sp opens a property only directly in a shape instance. Inside a property, a \sp that
        // opens its own group is dropped.
        if (s.dest == TDest::ShapeInst)
            setDest(TDest::ShapeProp);
        else if (m_scan.firstInGroup)
            skipGroup();
        return true;
    case Kw::k_sn:
        setDest(TDest::ShapeName);
        // The name is cleared so the ShapeName destination collects it afresh; \sv compares it
        // trimmed.
        m_pictures.propertyName().clear();
        return true;
    case Kw::k_sv:
        // Only the "pib" property is read, as the shape's picture; every other value is dropped.
        if (m_pictures.propertyName().trimmed() == QLatin1String("pib"))
            setDest(TDest::ShapePicture);
        else
            skipGroup();
        return true;
    default:
        return false;
    }
}

// Note marks and notes.
bool TParser::applyNoteWord(Kw kw)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_chftn:
        // A note mark counts only in the body text outside a note.
        if (s.dest == TDest::Text && s.note < 0) m_notes.mark(s.chr, m_current, m_formats);
        return true;
    case Kw::k_footnote:
        // A note is a group of its own: the word starts it.
        if (m_scan.firstInGroup)
            startNote();
        else
            skipGroup();
        return true;
    case Kw::k_ftnalt:
        // \ftnalt turns the open note into an endnote.
        if (s.dest == TDest::Note && s.note >= 0) m_notes.setEndnote(s.note);
        return true;
    default:
        return false;
    }
}

// The style sheet, and the style a paragraph has: a heading style makes it a heading.
bool TParser::applyStyleWord(Kw kw, int value)
{
    TState& s = top();
    switch (kw) {
    case Kw::k_stylesheet:
        // The style sheet is a group of its own: the word starts it.
        if (!m_scan.firstInGroup) {
            skipGroup();
            return true;
        }
        setDest(TDest::StyleSheet);
        // The style being read starts with no number and no name.
        m_styles.number = 0;
        m_styles.name.clear();
        return true;
    case Kw::k_s:
        // In the style sheet, \s numbers the style being defined. Elsewhere it gives the paragraph
        // that style's heading level, or 0 when the style is no heading.
        if (s.dest == TDest::StyleSheet)
            m_styles.number = value;
        else
            s.para.heading = m_styles.headings.value(value, 0);
        return true;
    default:
        return false;
    }
}

// Row definitions, and the ends of cells and rows.
bool TParser::applyTableWord(Kw kw, std::string_view name, int value)
{
    const TDest dest = top().dest;
    switch (kw) {
    case Kw::k_trowd:
        // \trowd starts the row definition for the depth rowDefDepth gives afresh.
        m_tables.rowDef(rowDefDepth()) = TRowDef();
        return true;
    case Kw::k_trleft:
        m_tables.rowDef(rowDefDepth()).left = std::clamp(value, -kMaxTwips, kMaxTwips);
        return true;
    case Kw::k_trgaph:
        // The gap between cells is kept within 0..1440.
        m_tables.rowDef(rowDefDepth()).gap = std::clamp(value, 0, 1440);
        return true;
    case Kw::k_cellx: {
        TRowDef& def = m_tables.rowDef(rowDefDepth());
        // Cells past kMaxCellsPerRow are dropped, but pending is still reset, so their properties
        // do not carry over.
        if (int(def.cells.size()) < kMaxCellsPerRow) {
            // The right edge may reach twice kMaxTwips, so a row starting at up to kMaxTwips still
            // fits.
            def.pending.right = std::clamp(value, -kMaxTwips, 2 * kMaxTwips);
            def.cells.push_back(def.pending);
        }
        // pending collects the \cl words that come before each \cellx.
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
    case Kw::k_clcbpat:
        m_tables.rowDef(rowDefDepth()).pending.background = value;
        return true;
    case Kw::k_clbrdrt:
    case Kw::k_clbrdrl:
    case Kw::k_clbrdrb:
    case Kw::k_clbrdrr:
    case Kw::k_trbrdrt:
    case Kw::k_trbrdrl:
    case Kw::k_trbrdrb:
    case Kw::k_trbrdrr:
    case Kw::k_trbrdrh:
    case Kw::k_trbrdrv:
        // A border word waits for a border style, which decides whether the row has lines;
        // \brdrnone or \brdrnil cancels it.
        m_borderPending = true;
        return true;
    case Kw::k_brdrnone:
    case Kw::k_brdrnil:
        m_borderPending = false;
        return true;
    case Kw::k_cell:
        // \cell ends a cell of the outermost table; \nestcell ends one at the nested depth.
        if (dest == TDest::Text) cellEnd(1);
        return true;
    case Kw::k_nestcell:
        if (dest == TDest::Text) cellEnd(nestedDepth());
        return true;
    case Kw::k_row:
        // Row ends also count inside nested table properties, where \nestrow stands.
        if (dest == TDest::Text || dest == TDest::NestTableProps) rowEnd(1);
        return true;
    case Kw::k_nestrow:
        if (dest == TDest::Text || dest == TDest::NestTableProps) rowEnd(nestedDepth());
        return true;
    // Every Unknown word is claimed here. Border styles reach this branch as Unknown words:
    // "\clbrdrt\brdrs" sets borders, while width, colour and spacing words such as \brdrw10 leave
    // the border pending.
    case Kw::Unknown:
        // Any border style after a cell or row border word means the table has lines.
        if (m_borderPending && name.size() > 4 && name.substr(0, 4) == "brdr" && name != "brdrw" &&
            name != "brdrcf" && name != "brdrsp") {
            m_tables.rowDef(rowDefDepth()).borders = true;
            m_borderPending = false;
        }
        return true;
    default:
        return false;
    }
}

// Paragraph, page and line breaks, tabs and the characters words stand for.
bool TParser::applyBreakWord(Kw kw)
{
    const TDest dest = top().dest;
    switch (kw) {
    case Kw::k_par:
    case Kw::k_sect:
        // \par and \sect end a paragraph in the body text and break the line in a note; other
        // destinations ignore them.
        if (dest == TDest::Text)
            endParagraph();
        else if (dest == TDest::Note)
            special(QChar::LineSeparator);
        return true;
    case Kw::k_page:
        if (dest == TDest::Text) {
            // The flag is set after endParagraph, on the paragraph state that follows.
            endParagraph();
            m_current.pageBreak = true;
        }
        return true;
    case Kw::k_line:
        special(QChar::LineSeparator);
        return true;
    case Kw::k_tab:
        special(u'\t');
        return true;
    default:
        // Words with a character of their own insert it.
        if (const char32_t c = specialCharacter(kw)) {
            special(c);
            return true;
        }
        // Words no family claims have no effect.
        return false;
    }
}

} // namespace Rtf::detail
