#pragma once

// The RTF reader's parser: it reads the groups, control words and text of a document into the
// model. The font and colour tables, pictures and objects, notes, attributes, lists and tables
// each keep their own state; the parser keeps the groups and the paragraph being read, and
// hands each control word to the part it belongs to. Internal to the reader.

#include "richtext/RtfCollectors.h"
#include "richtext/RtfFontTables.h"
#include "richtext/RtfFormats.h"
#include "richtext/RtfNotes.h"
#include "richtext/RtfPictures.h"
#include "richtext/RtfReaderState.h"
#include "richtext/RtfSyntax.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace Rtf::detail {

struct TField
{
    QString instruction;
    bool parsed = false;
    int link = -1;
};

// The fields read so far and the targets of those that are hyperlinks.
struct TFields
{
    std::vector<TField> fields;
    QStringList links;
};

// The list table and legacy list definitions being read.
struct TListReading
{
    std::optional<TListDef> list; // the list definition being read
    QString levelText;            // the text of its last level
    TListOverride entry;          // the override being read
    int lfoLevel = -1;            // its level override being read (\lfolevel, in order)
    bool lfoStartAt = false;      // that level override restarts the level
    TPn pn;                       // the legacy list definition being read
    bool pnAfter = false;         // its text being read is the one after the number
};

// The paragraph styles of the style sheet: the heading level of those that are headings.
struct TStyles
{
    QHash<int, int> headings; // style number -> heading level
    int number = 0;           // the number of the style being read (\sN)
    QString name;             // its name, as read so far
};

// Where the scan stands between groups and control words.
struct TScan
{
    int excessDepth = 0;       // groups open beyond the deepest one read
    bool star = false;         // "\*" began the group
    bool groupStart = false;   // nothing has come since the group's "{"
    bool ignoreNext = false;   // the next control word is to be ignored
    bool firstInGroup = false; // the control word being applied starts its group
    int skip = 0;              // characters of a \uN fallback still to skip
    bool whole = false;        // the data is a whole document, not a fragment
};

// A text box being read: its paragraphs come before the paragraph it is anchored in, which
// waits meanwhile, at that paragraph's table depth.
struct TTextBox
{
    bool open = false;
    int depth = 0;     // the depth its paragraphs are placed at
    int textGroup = 0; // the group of its text (its depth in the group stack)
    TCurrentParagraph anchor;
};

class TParser
{
public:
    TParser(QByteArrayView data, TModel& model);

    void run();

private:
    // --- groups (RtfParser.cpp) ---
    TState& top() { return m_stack.back(); }
    TState& parent() { return m_stack[m_stack.size() - 2]; }
    void openGroup(qsizetype offset);
    void closeGroup();
    void endOfGroup(qsizetype end);
    void skipGroup();
    void setDest(TDest dest);

    // --- text ---
    void textSpan();
    static bool collectsText(TDest dest);
    void flushBytes();
    void appendText(const QString& text);
    void special(char32_t c);
    void unicode(int value);
    void nameFont();

    // --- paragraphs and tables ---
    void endParagraph(int depth = -1);
    void cellEnd(int depth);
    void rowEnd(int depth);
    void openBox();
    void closeBox();
    int nestedDepth() { return std::max(2, tableDepthOf(top().para)); }
    int rowDefDepth() { return top().dest == TDest::NestTableProps ? nestedDepth() : 1; }

    // --- pictures, objects and notes ---
    void startPicture();
    void finishPicture();
    void finishObject(int index, qsizetype end);
    void startNote();

    // --- styles ---
    void endStyle(int heading);

    void finish();

    // --- control words (RtfControlWords.cpp) ---
    void controlWord();
    void controlSymbol(char c);
    void apply(Kw kw, std::string_view name, int value, bool hasParam);
    bool applyDocumentWord(Kw kw, int value);
    bool applyDestinationWord(Kw kw);
    bool applyFieldWord(Kw kw);
    bool applyListWord(Kw kw, int value);
    bool applyPictureWord(Kw kw);
    bool applyShapeWord(Kw kw);
    bool applyNoteWord(Kw kw);
    bool applyStyleWord(Kw kw, int value);
    bool applyTableWord(Kw kw, std::string_view name, int value);
    bool applyBreakWord(Kw kw);

    QByteArrayView m_data;
    TModel& m_model;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    std::vector<TState> m_stack;
    TScan m_scan;
    QByteArray m_bytes; // text not yet decoded

    TFontTables m_fonts;
    TFields m_fields;
    TNotes m_notes;
    TCharFormats m_formats;
    TDefaults m_defaults;
    TCurrentParagraph m_current;

    TListCollector m_lists;
    TListReading m_listReading;
    TTableCollector m_tables;
    bool m_borderPending = false; // a cell or row border word waits for its style

    TPictures m_pictures;
    TTextBox m_box;
    TStyles m_styles;
};

} // namespace Rtf::detail
