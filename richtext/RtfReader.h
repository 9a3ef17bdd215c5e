#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Reading rich-text (RTF) documents into a QTextDocument.
//
// What the reader takes: the font, colour and list tables; Windows and Macintosh code pages
// (\ansicpg, font character sets, \'hh bytes, multi-byte code pages) and Unicode (\uN with its
// \ucN fallback); character attributes (font, size, bold, italic, underline, strike-out,
// colours, super- and subscript, protected, hidden and disabled text); paragraph attributes
// (alignment, indents, spacing, line spacing, tab stops, page breaks before); bullets and
// numbering; line breaks and tabs; hyperlink fields; pictures, also in shapes (a shape's
// picture property before its result) and in their old form (\nonshppict) when no new form
// (\shppict) comes before it; tables, nested ones too; embedded objects, kept whole and shown
// by their result's picture; footnote and endnote marks, shown as their numbers, each keeping
// its note's group (written back unchanged) and text (its tool tip). Destinations it does not
// know are left out, and so is anything after the document's outermost group.
//
// Damaged documents (cut short, unbalanced braces, garbage, absurd numbers, very deep
// nesting) read as far as they make sense; nothing in the data makes the reader crash, loop
// or take memory out of proportion to the data.
namespace Rtf {

// True when the data starts like an RTF document: "{\rtf", or a group that starts with a
// control word (a fragment of a document, as some programs write them), after blanks.
bool isRtf(QByteArrayView data);

// Replaces the document's content with the RTF document in `data`. Throws TFormatError,
// naming `source` (a file name, or a description such as "the stream"), when the data is not
// an RTF document at all.
void read(QByteArrayView data, QTextDocument& document, const QString& source = QString());

} // namespace Rtf
