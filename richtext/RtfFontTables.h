#pragma once

// The RTF reader's font and colour tables, and the code pages text is read in: the document's
// own and each font's (by its character set or code page). Internal to the reader.

#include "platform/CodePages.h"
#include "richtext/RtfSyntax.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace Rtf::detail {

struct TFont
{
    QString name;
    int charset = -1;
    int cpg = 0;
    bool named = false;
};

class TFontTables
{
public:
    // Acts on a control word of the font or colour table, or on a character set word of the
    // document (only at the document's own level: `documentLevel`); false for other words.
    // `depth` is the group depth the word stands at.
    bool apply(Kw kw, int value, bool inFontTable, bool documentLevel, int depth);

    // The name text of the font being defined.
    void appendName(const QString& text);
    // The font being defined has its name (at its ";" or the end of its group).
    void nameFont();
    // Whether the group ending at `depth` is the one that defines the font being defined.
    bool definesFontAt(int depth) const { return m_font && depth == m_fontDepth; }

    // The ";" that ends a colour table entry.
    void endColour();
    const QList<QColor>& colours() const { return m_colours; }
    // The colour of a colour table index; invalid (automatic) when there is none.
    QColor colour(int index) const;

    // The family name of a font number (-1: the default font), or empty.
    QString family(int font) const;
    // The code page text in a font (-1: the default font) is in.
    int codePageOf(int font) const;
    // Text in a font, and the name of the font being defined.
    QString decode(QByteArrayView bytes, int font);
    QString decodeName(QByteArrayView bytes);

private:
    CodePages::TDecoder& decoder(int codePage);

    int m_codePage = 1252;
    int m_deff = 0;
    std::map<int, std::unique_ptr<CodePages::TDecoder>> m_decoders;
    CodePages::TDecoder* m_lastDecoder = nullptr;

    QHash<int, TFont> m_fonts;
    TFont* m_font = nullptr; // the font being defined
    int m_fontNumber = 0;
    int m_fontDepth = 0;
    QString m_fontName;

    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSet = false;
};

} // namespace Rtf::detail
