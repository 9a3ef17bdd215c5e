/*
 * Keeps the reader's font table, colour table and document code page, fed word by word through
 * apply and name text through appendName and nameFont, and answers which family, colour and code
 * page a font number or colour index has. A font entry is opened by \f inside the font table. Its
 * name gathers in m_fontName until nameFont stores it trimmed, which the next \f also triggers.
 * Colour components gather until endColour appends one entry per ";". Decoders are made per code
 * page on first use and kept, and the last one used is cached for runs in the same code page.
 */
#include "richtext/RtfFontTables.h"

#include <algorithm>

namespace Rtf::detail {

bool TFontTables::apply(Kw kw, int value, bool inFontTable, bool documentLevel, int depth)
{
    switch (kw) {
    // The character set is the document's: a word in an inner group (an object's, say)
    // changes nothing, else the rest of the document would read in another code page.
    case Kw::k_ansi:
        if (documentLevel) m_codePage = 1252;
        return true;
    case Kw::k_mac:
        if (documentLevel) m_codePage = 10000;
        return true;
    case Kw::k_pc:
        if (documentLevel) m_codePage = 437;
        return true;
    case Kw::k_pca:
        if (documentLevel) m_codePage = 850;
        return true;
    case Kw::k_ansicpg:
        if (value > 0 && documentLevel) m_codePage = value;
        return true;
    case Kw::k_deff:
        m_deff = value;
        return true;
    case Kw::k_f:
        // Elsewhere \f is a character attribute.
        if (!inFontTable) return false;
        // The previous font is named before a new entry opens. operator[] creates the entry or
        // finds an existing number, which is then reset, so a repeated \fN replaces the earlier
        // definition.
        nameFont();
        m_fontNumber = value;
        m_font = &m_fonts[value];
        *m_font = TFont();
        // Recorded so definesFontAt can tell when the group defining this font closes.
        m_fontDepth = depth;
        return true;
    case Kw::k_fcharset:
        // Ignored before any \f in the table, since there is no font to attach it to.
        if (inFontTable && m_font) m_font->charset = value;
        return true;
    case Kw::k_cpg:
        if (inFontTable && m_font) m_font->cpg = value;
        return true;
    case Kw::k_red:
        // Components are clamped to 0..255, so \red300 reads as 255. m_colourSet records that the
        // entry has at least one component.
        m_red = std::clamp(value, 0, 255);
        m_colourSet = true;
        return true;
    case Kw::k_green:
        m_green = std::clamp(value, 0, 255);
        m_colourSet = true;
        return true;
    case Kw::k_blue:
        m_blue = std::clamp(value, 0, 255);
        m_colourSet = true;
        return true;
    default:
        return false;
    }
}

void TFontTables::appendName(const QString& text)
{
    // Text after the font is named (after its ";") is dropped, so later text in the group does not
    // extend the name.
    if (m_font && !m_font->named) m_fontName += text;
}

void TFontTables::nameFont()
{
    if (m_font && !m_font->named) {
        m_font->name = m_fontName.trimmed();
        m_font->named = true;
    }
    // Cleared in every case, so one entry's text never leaks into the next.
    m_fontName.clear();
}

void TFontTables::endColour()
{
    // An entry without components becomes an invalid (automatic) colour:
    // "{\colortbl;\red255\green0\blue0;}" gives [invalid, (255,0,0)]. The reset means a component
    // left out of the next entry reads as 0.
    m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
    m_colourSet = false;
    m_red = m_green = m_blue = 0;
}

QColor TFontTables::colour(int index) const
{
    // Negative and out-of-range indices give an invalid colour, which make() treats as no colour.
    return index >= 0 && index < m_colours.size() ? m_colours.at(index) : QColor();
}

QString TFontTables::family(int font) const
{
    // A negative number stands for the \deff font. An unknown number gives an empty family.
    const auto it = m_fonts.constFind(font < 0 ? m_deff : font);
    return it != m_fonts.constEnd() ? it->name : QString();
}

int TFontTables::codePageOf(int font) const
{
    const auto it = m_fonts.constFind(font < 0 ? m_deff : font);
    if (it != m_fonts.constEnd()) {
        if (it->cpg > 0) return it->cpg;
        if (it->charset >= 0) {
            const int cp = CodePages::fromCharset(it->charset);
            // A symbol character set is resolved through the font's name.
            if (cp == CodePages::kSymbol) return CodePages::symbolCodePage(it->name);
            // A font whose character set maps to 1252 reads in 10000 when the document's code page
            // is 10000.
            if (cp == 1252 && m_codePage == 10000) return 10000;
            // A result of 0 means the character set has no mapping, so the document's code page is
            // used.
            if (cp != 0) return cp;
        }
    }
    return m_codePage;
}

QString TFontTables::decode(QByteArrayView bytes, int font)
{
    return decoder(codePageOf(font)).decode(bytes);
}

QString TFontTables::decodeName(QByteArrayView bytes)
{
    // Uses the font now being defined, because its \fcharset or \cpg comes before its name.
    int codePage = codePageOf(m_fontNumber);
    if (CodePages::isSymbol(codePage)) codePage = 1252; // a symbol font's name is in letters
    return decoder(codePage).decode(bytes);
}

CodePages::TDecoder& TFontTables::decoder(int codePage)
{
    // Consecutive runs usually share a code page, so this skips the map lookup.
    if (m_lastDecoder && m_lastDecoder->codePage() == codePage) return *m_lastDecoder;
    // The decoders sit behind unique_ptr in a std::map, so each keeps its address as entries are
    // added and m_lastDecoder stays usable.
    auto& slot = m_decoders[codePage];
    if (!slot) slot = std::make_unique<CodePages::TDecoder>(codePage);
    m_lastDecoder = slot.get();
    return *slot;
}

} // namespace Rtf::detail
