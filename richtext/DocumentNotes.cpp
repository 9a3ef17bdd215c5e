/*
 * Collects the note marks a document shows and builds the strings that readers use to list and
 * title a note. documentNotes walks every fragment of every block in text order and reads a note's
 * properties from the fragment's character format. The other helpers work only on a TDocumentNote
 * or a mark and need no document.
 */
#include "richtext/DocumentNotes.h"

#include "richtext/RichText.h"

#include <QTextBlock>
#include <QTextDocument>

namespace RichText {

QList<TDocumentNote> documentNotes(const QTextDocument& document)
{
    QList<TDocumentNote> notes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            // A fragment counts as a mark only when its format carries NoteGroup, and a hidden
            // mark is skipped along with its note. Each fragment gives one entry, so a mark split
            // over two differing formats is listed twice.
            if (!format.hasProperty(NoteGroup) || format.boolProperty(Hidden)) continue;
            TDocumentNote note;
            note.Position = fragment.position();
            note.Length = fragment.length();
            note.Mark = fragment.text();
            note.Text = noteText(format);
            note.Endnote = format.boolProperty(NoteEndnote);
            note.Automatic = format.boolProperty(NoteAuto);
            notes << note;
        }
    }
    return notes;
}

QStringList noteLines(const QString& text)
{
    QString kept = text;
    // The split is made on QChar::LineSeparator. Each "\n" is turned into one first, and the text
    // is sanitized as a whole before it is cut into paragraphs.
    kept.replace(u'\n', QChar::LineSeparator);
    return sanitized(kept).split(QChar::LineSeparator);
}

QString noteLabel(const TDocumentNote& note)
{
    return note.Automatic ? note.Mark + u'.' : note.Mark;
}

QString noteListLine(const TDocumentNote& note, const QString& first)
{
    // An author's mark is not repeated when the first paragraph already begins with it: mark "*"
    // and first "* See above" give "* See above". A numbered mark "3" with first "Text" gives "3.
    // Text", and with an empty first it gives "3.".
    if (!note.Automatic && first.startsWith(note.Mark)) return first;
    return first.isEmpty() ? noteLabel(note) : noteLabel(note) + u' ' + first;
}

QString noteTitle(const QString& mark, bool endnote)
{
    return (endnote ? QStringLiteral("Endnote ") : QStringLiteral("Note ")) + mark;
}

} // namespace RichText
