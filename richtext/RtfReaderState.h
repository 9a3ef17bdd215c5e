#pragma once

// The RTF reader's state per group (destination, character and paragraph attributes), the
// limits that keep damaged data in bounds, and the character classes of the syntax. Internal
// to the reader.

#include "richtext/RtfCollectors.h"

#include <QHashFunctions>
#include <QList>
#include <QTextOption>

namespace Rtf::detail {

// Limits that keep damaged or hostile data from taking the reader anywhere unreasonable.
constexpr int kMaxGroupDepth = 400; // deeper groups are read with their parent's state
constexpr int kMaxTabStops = 64;
constexpr int kMaxTwips = 31680;  // 22 inches, the largest page
constexpr int kMaxSkip = 64;      // longest \ucN fallback
constexpr int kMaxNoteTip = 2000; // characters of a note shown as its mark's tool tip

enum class TDest : quint8
{
    Text,           // the document's text
    Drop,           // read for its control words, text left out
    FontTable,      // font names
    ColorTable,     // colours
    Pict,           // picture data
    FieldInst,      // a field's instruction
    MarkText,       // the text of a list mark (\pntext, \listtext)
    PnText,         // text before or after a legacy list number
    Pn,             // a legacy list definition
    LevelText,      // a list level's text
    ListTable,      // list definitions
    ListOverrides,  // the list override table
    Object,         // an embedded object: its result picture is what shows
    NestTableProps, // the row definition of a nested table
    DefChp,         // the default character attributes
    DefPap,         // the default paragraph attributes
    ShapeInst,      // a shape's properties: only its picture is taken
    ShapeProp,      // one property of a shape
    ShapeName,      // a shape property's name
    ShapePicture,   // the value of a shape's picture property
    Drawing,        // a drawing object (\do): only the text of its text box is taken
    Note,           // a footnote or endnote: its text is kept with its mark
    StyleSheet,     // the paragraph styles: which of them are headings
};

struct TCharState
{
    int font = -1; // -1: the default font
    int size = 24; // half-points
    bool bold = false, italic = false, underline = false, strike = false;
    int color = -1, background = -1; // colour table index, -1: automatic
    int script = 0;                  // 1 superscript, 2 subscript
    bool protect = false, hidden = false, disabled = false;
    int link = -1; // index into the hyperlinks
    int note = -1; // the note whose mark this is

    bool operator==(const TCharState&) const = default;
};

inline size_t qHash(const TCharState& c, size_t start = 0)
{
    return qHashMulti(start, c.font, c.size, c.bold, c.italic, c.underline, c.strike, c.color, c.background,
                      c.script, c.protect, c.hidden, c.disabled, c.link, c.note);
}

struct TParaState
{
    int align = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool intbl = false;
    int itap = -1; // -1: not given
    bool pagebb = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType tabType = QTextOption::LeftTab;
    int ls = 0, ilvl = 0;
    TPn pn;
    int heading = 0; // 1-9: a heading of that level (\outlinelevel, or a heading style)
};

// The attributes \plain and \pard return to (\defchp, \defpap).
struct TDefaults
{
    TCharState chr;
    TParaState para;
};

struct TState
{
    TCharState chr;
    TParaState para;
    TDest dest = TDest::Text;
    bool owner = false; // this group began the destination
    quint8 uc = 1;
    bool inResult = false; // inside an object's result
    bool upr = false;      // inside a \upr group, whose \ud part is the text
    int object = -1;       // the object whose group this is in
    int field = -1;        // the field whose group this is in
    int shape = -1;        // the outermost shape whose group this is in
    int note = -1;         // the note whose group this is in
    bool altShown = false; // a \shppict picture was read here: the \nonshppict after it is not
    bool inBox = false;    // inside the text of a text box
    qsizetype start = 0;   // offset of the group's "{"
};

// The paragraph being read, with what goes with it until it ends.
struct TCurrentParagraph
{
    TParagraph para;
    QString marker;         // the text of its list mark
    bool pageBreak = false; // a page break came before it
    quint64 number = 0;     // paragraphs ended before it
};

inline bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

inline bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace Rtf::detail
