#pragma once

// The RTF reader's character and paragraph attributes: the control words that set them, the
// character formats of the model (one per distinct set of attributes) and the block format
// of a paragraph. Internal to the reader.

#include "richtext/RtfReaderState.h"
#include "richtext/RtfSyntax.h"

#include <QHash>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <vector>

namespace Rtf::detail {

class TFontTables;
class TNotes;

// Acts on a character attribute word (\plain returns to `defaults`); false for other words.
bool applyCharacterWord(Kw kw, int value, bool hasParam, TCharState& chr, const TCharState& defaults);
// Acts on a paragraph attribute word (\pard returns to `defaults`); false for other words.
bool applyParagraphWord(Kw kw, int value, bool hasParam, TParaState& para, const TParaState& defaults);

// The block format of paragraph attributes.
QTextBlockFormat blockFormat(const TParaState& p);

// The table depth of paragraph attributes: \itap, or 1 for \intbl.
int tableDepthOf(const TParaState& p);

// The model's character formats, one for each set of attributes the text has.
class TCharFormats
{
public:
    // The formats resolve fonts and colours by `fonts`, hyperlinks (indices into `links`) and
    // note marks by `notes`.
    TCharFormats(std::vector<QTextCharFormat>& formats, const TFontTables& fonts, const QStringList& links,
                 const TNotes& notes)
        : m_formats(formats), m_fonts(fonts), m_links(links), m_notes(notes)
    {
    }

    // The format of a set of attributes (an index into the model's formats).
    int index(const TCharState& c);
    // The attributes of a format, or null for an index that is none.
    const TCharState* state(int format) const;
    // Makes a format anew, when its note has changed.
    void refresh(int format);

private:
    QTextCharFormat make(const TCharState& c) const;

    std::vector<QTextCharFormat>& m_formats;
    const TFontTables& m_fonts;
    const QStringList& m_links;
    const TNotes& m_notes;
    std::vector<TCharState> m_states; // the state of each format
    QHash<TCharState, int> m_index;
    TCharState m_lastState;
    int m_last = 0;
    bool m_lastValid = false;
};

} // namespace Rtf::detail
