#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

// The footnotes and endnotes a document shows: their marks in the text and their texts, as
// the readers list them after a chapter.
namespace RichText {

struct TDocumentNote
{
    int Position = 0; // where the mark stands in the document
    int Length = 0;   // the mark's length
    QString Mark;     // as the text shows it
    QString Text;     // the note's whole text, paragraphs separated by "\n"
    bool Endnote = false;
    bool Automatic = true; // the mark is the note's number
};

// The notes whose marks the document shows (a hidden mark shows none), in the order of the
// text.
QList<TDocumentNote> documentNotes(const QTextDocument& document);

// A note's paragraphs, each as a document carries text.
QStringList noteLines(const QString& text);

// What a note is listed under: "1." for a numbered mark, the author's own mark as it is.
QString noteLabel(const TDocumentNote& note);
// The first line a note is listed in: its label and its first paragraph, which already begins
// with the author's own mark when the note repeats it.
QString noteListLine(const TDocumentNote& note, const QString& first);

// What a note is called where it is shown alone: "Note 1", "Endnote ii", "Note *".
QString noteTitle(const QString& mark, bool endnote);

} // namespace RichText
