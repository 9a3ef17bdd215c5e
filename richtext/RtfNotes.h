#pragma once

// The RTF reader's footnotes and endnotes: each note's mark in the text (shown as its number,
// or the author's own character), the note's group and text kept with the mark, and the
// document's note numbering. Internal to the reader.

#include "richtext/RtfReaderState.h"
#include "richtext/RtfSyntax.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTextCharFormat>

#include <vector>

namespace Rtf::detail {

class TCharFormats;

enum class TNumbering : quint8
{
    Arabic,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};

// A footnote or endnote and its mark.
struct TNote
{
    QByteArray group; // the note's whole group
    QString text;
    bool endnote = false;
    bool automatic = true; // the mark is the note's number (\chftn)
    int number = 0;
    int format = -1;       // the mark's format
    qsizetype run = -1;    // the mark's run in the paragraph being read
    quint64 paragraph = 0; // which paragraph that is
};

// The notes: the marks go into the paragraph being read, and their formats (made by
// `formats`) show what the notes are.
class TNotes
{
public:
    // Acts on a note numbering word of the document; false for other words.
    bool applyNumberingWord(Kw kw, int value);

    // \chftn in the text (with attributes `chr`): the mark of the note that follows, shown as
    // its number.
    void mark(const TCharState& chr, TCurrentParagraph& current, TCharFormats& formats);
    // A mark whose note did not follow it is no mark: it shows nothing and takes no number.
    void dropPendingMark(TCurrentParagraph& current);
    // {\footnote ...}: the note of the mark before it, or of the character before it when
    // there was no mark. Its index.
    int start(const TCharState& chr, TCurrentParagraph& current, TCharFormats& formats);
    // \ftnalt: the note is an endnote.
    void setEndnote(int index) { m_notes[size_t(index)].endnote = true; }
    void appendText(int index, const QString& text) { m_notes[size_t(index)].text += text; }
    // The note's group, from `start` to `end` in `data`, has been read: its mark takes the
    // note (and an endnote its number).
    void finish(int index, QByteArrayView data, qsizetype start, qsizetype end, TCurrentParagraph& current,
                TCharFormats& formats);

    // Gives the format of a note's mark what it shows and keeps of the note.
    void decorateMark(QTextCharFormat& format, int index) const;

private:
    QString number(const TNote& note) const;
    QByteArray numberingWords() const;
    bool markIsInPlace(const TNote& note, const TCurrentParagraph& current) const;
    int takeCharacterAsMark(TCurrentParagraph& current, TCharFormats& formats);

    std::vector<TNote> m_notes;
    int m_pending = -1; // the note whose mark was read last, until its group comes
    int m_footnotes = 0, m_endnotes = 0;
    int m_footnoteStart = 1, m_endnoteStart = 1;
    TNumbering m_footnoteStyle = TNumbering::Arabic;
    TNumbering m_endnoteStyle = TNumbering::LowerRoman;
};

} // namespace Rtf::detail
