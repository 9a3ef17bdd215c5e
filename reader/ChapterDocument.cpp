/*
 * Turns a chapter's stored bytes into a QTextDocument and derives from it the views the reader
 * needs. LoadChapterDocument is the plain load. LoadChapterPage builds on it: it removes hidden
 * text, greys disabled text, links each note mark as "note:N" and appends a list of the notes, and
 * NoteLinkIndex reads those links back. ChapterPlainText and NotesListing give the text form used
 * for dumps and for saving as text. MarkWebAddresses and ScaleDocument change a loaded document in
 * place, and each step that edits ends by clearing the modified flag.
 */
#include "reader/ChapterDocument.h"

#include "reader/Book.h"
#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLength>
#include <QUrl>

#include <vector>

void LoadChapterDocument(QTextDocument& document, const QByteArray& data)
{
    // The buffer writes into the given document; Clear empties it first, and SetPlainText tells it
    // whether the bytes are plain text rather than RTF.
    TRichTextBuffer buffer(&document);
    buffer.Clear();
    buffer.SetPlainText(!TBook::IsRtf(data));
    // QBuffer reads from a non-const byte array, hence the copy.
    QByteArray copy = data;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);
    // Loading counts as an edit; the flag is cleared so the fresh chapter reads as unchanged.
    document.setModified(false);
}

namespace {

const QLatin1String kNoteScheme("note");

// Takes out the hidden text and greys the disabled text.
void showOnlyVisible(QTextDocument& document)
{
    // Ranges are gathered first because removing text while walking the fragments would change the
    // very blocks and fragments being walked.
    struct TRange
    {
        int Position, Length;
        bool Hidden;
    };
    std::vector<TRange> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            // Hidden wins over Disabled when a fragment carries both: it is removed, not greyed.
            if (format.boolProperty(RichText::Hidden))
                ranges.push_back({fragment.position(), fragment.length(), true});
            else if (format.boolProperty(RichText::Disabled))
                ranges.push_back({fragment.position(), fragment.length(), false});
        }
    QTextCursor cursor(&document);
    QTextCharFormat greyed;
    // The grey is the application palette's disabled text colour at the time the page is loaded.
    greyed.setForeground(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    // From the end, so that the positions before stay where they were.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        cursor.setPosition(it->Position);
        cursor.setPosition(it->Position + it->Length, QTextCursor::KeepAnchor);
        if (it->Hidden)
            cursor.removeSelectedText();
        else
            cursor.mergeCharFormat(greyed);
    }
}

void appendNotes(QTextDocument& document, const QList<RichText::TDocumentNote>& notes)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The notes start with a rule 30% of the page wide, with a top margin of 18 above it.
    QTextBlockFormat rule;
    rule.setTopMargin(18);
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                     QTextLength(QTextLength::PercentageLength, 30));
    // The rule takes the empty paragraph that ends most chapters, or one of its own.
    if (cursor.block().length() <= 1 && !cursor.currentTable() && !cursor.currentList())
        cursor.setBlockFormat(rule);
    else
        cursor.insertBlock(rule, QTextCharFormat());
    // A little smaller than the text, as notes are printed.
    QTextCharFormat plain, heading;
    plain.setFontPointSize(10.5);
    heading.setFontPointSize(11);
    heading.setFontWeight(QFont::Bold);
    // Two passes, footnotes first and then endnotes; a heading goes in only before the first note
    // of its kind, so a chapter with footnotes alone gets no "Endnotes" heading.
    for (const bool endnotes : {false, true}) {
        bool any = false;
        for (const RichText::TDocumentNote& note : notes) {
            if (note.Endnote != endnotes) continue;
            if (!any) {
                QTextBlockFormat title;
                title.setTopMargin(6);
                title.setBottomMargin(4);
                cursor.insertBlock(title, heading);
                cursor.insertText(endnotes ? QStringLiteral("Endnotes") : QStringLiteral("Notes"), heading);
            }
            any = true;
            // A note's first paragraph shares a line with its label through noteListLine; each
            // further paragraph becomes a block of its own, indented by 24.
            const QStringList lines = RichText::noteLines(note.Text);
            QTextBlockFormat item;
            item.setBottomMargin(2);
            cursor.insertBlock(item, plain);
            cursor.insertText(RichText::noteListLine(note, lines.first()), plain);
            QTextBlockFormat more = item;
            more.setLeftMargin(24);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                cursor.insertBlock(more, plain);
                cursor.insertText(lines[i], plain);
            }
        }
    }
}

} // namespace

QList<RichText::TDocumentNote> LoadChapterPage(QTextDocument& document, const QByteArray& data)
{
    LoadChapterDocument(document, data);
    // Undo is switched off while the page is rewritten, so that none of these changes can be
    // undone in the view, and is then put back as it was.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    showOnlyVisible(document);
    // The notes are read only after the hidden text is gone, so their positions are those of the
    // page as shown.
    const QList<RichText::TDocumentNote> notes = RichText::documentNotes(document);
    if (!notes.isEmpty()) {
        QTextCursor cursor(&document);
        // Each mark becomes a link "note:i", i its index in the returned list: the third note's
        // mark links to "note:2", which NoteLinkIndex turns back into 2.
        for (qsizetype i = 0; i < notes.size(); ++i) {
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(QString(kNoteScheme) + u':' + QString::number(i));
            link.setForeground(QGuiApplication::palette().color(QPalette::Link));
            cursor.setPosition(notes[i].Position);
            cursor.setPosition(notes[i].Position + notes[i].Length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
        // The list is appended only after every mark is linked; adding text at the end leaves the
        // marks' positions as they were.
        appendNotes(document, notes);
    }
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return notes;
}

int NoteLinkIndex(const QUrl& url)
{
    // The index is the URL's path: "note:7" gives 7, while "note:x" or "note:-1" gives -1.
    if (url.scheme() != kNoteScheme) return -1;
    bool ok = false;
    const int index = url.path().toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

QString NotesListing(const QList<RichText::TDocumentNote>& notes)
{
    QString out;
    for (const bool endnotes : {false, true}) {
        bool any = false;
        for (const RichText::TDocumentNote& note : notes) {
            if (note.Endnote != endnotes) continue;
            // The same grouping as the page: footnotes, then endnotes, each under its heading line
            // only when there is a note of that kind.
            if (!any) out += endnotes ? QLatin1String("--- Endnotes\n") : QLatin1String("--- Notes\n");
            any = true;
            const QStringList lines = RichText::noteLines(note.Text);
            out += RichText::noteListLine(note, lines.first()) + u'\n';
            // Further paragraphs get three spaces in front; an empty paragraph stays an empty line
            // without them.
            for (qsizetype i = 1; i < lines.size(); ++i)
                out += (lines[i].isEmpty() ? QString() : QLatin1String("   ") + lines[i]) + u'\n';
        }
    }
    return out;
}

QString ChapterPlainText(const QByteArray& data)
{
    // Loaded plainly, not as a page: visibleText leaves out the hidden text itself, and the notes
    // come straight from this document.
    QTextDocument document;
    LoadChapterDocument(document, data);
    QString text = RichText::visibleText(document);
    // Line ends become a single "\n", so each paragraph ends in one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // E.g. the text "Hello" and a listing "--- Notes\nA\n" give "Hello\n--- Notes\nA": a line
    // break goes in only when the text does not already end in one, and the listing's last "\n" is
    // dropped.
    const QString listing = NotesListing(RichText::documentNotes(document));
    // On the line after the text's last.
    if (!listing.isEmpty())
        text +=
            (text.isEmpty() || text.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + listing.chopped(1);
    return text;
}

int MarkWebAddresses(QTextDocument& document)
{
    // Static, so the pattern is compiled once. A match runs from a known prefix up to the first
    // blank, angle bracket, double quote, line or paragraph separator, or object replacement
    // character.
    static const QRegularExpression address(
        QStringLiteral("(?:(?:https?|ftp)://|mailto:|www\\.)[^\\s<>\"\\x{2028}\\x{2029}\\x{FFFC}]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QColor linkColour = QGuiApplication::palette().color(QPalette::Link);
    int found = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (auto it = address.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QString target = match.captured();
            // Punctuation that ends a sentence is not part of the address; a closing
            // bracket is when the address opened one.
            while (!target.isEmpty()) {
                // E.g. a match ending in ")." loses the "." and then the ")" while the address
                // holds more ")" than "("; one ending in "(b)" keeps its bracket.
                const QChar last = target.back();
                if (QStringLiteral(".,;:!?'").contains(last) ||
                    (last == u')' && target.count(u'(') < target.count(u')')))
                    target.chop(1);
                else
                    break;
            }
            if (target.endsWith(QLatin1String("://")) ||
                target.compare(QLatin1String("www."), Qt::CaseInsensitive) == 0 ||
                target.compare(QLatin1String("mailto:"), Qt::CaseInsensitive) == 0)
                continue;
            // Setting a format does not change the text, so the positions of later matches in the
            // block stay right.
            const int start = block.position() + int(match.capturedStart());
            QTextCursor cursor(&document);
            // A cursor's char format is that of the character before it, so start + 1 reads the
            // address's first character; text that is already a link is left alone.
            cursor.setPosition(start + 1);
            if (cursor.charFormat().isAnchor()) continue;
            cursor.setPosition(start);
            cursor.setPosition(start + int(target.size()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(target.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                     ? QStringLiteral("http://") + target
                                     : target);
            format.setFontUnderline(true);
            format.setForeground(linkColour);
            cursor.mergeCharFormat(format);
            ++found;
        }
    }
    document.setModified(false);
    return found;
}

bool IsWebLink(const QUrl& url)
{
    // The scheme is compared in lower case, so "HTTP:" counts too; an invalid URL never does.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

void ScaleDocument(QTextDocument& document, double factor)
{
    // A factor of 1 leaves the document untouched, so zoom step 0 costs nothing.
    if (factor == 1.0) return;
    QFont base = document.defaultFont();
    // A font sized in pixels reports no point size and keeps its size.
    if (base.pointSizeF() > 0) base.setPointSizeF(base.pointSizeF() * factor);
    document.setDefaultFont(base);
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    // Collected first: changing a fragment's format can join it with its neighbours.
    struct TChange
    {
        int Position, Length;
        QTextCharFormat Format;
    };
    std::vector<TChange> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            bool changed = false;
            // E.g. a factor of 1.15 turns a 12-point fragment into 13.8 points; fragments with no
            // size of their own follow the scaled default font.
            if (format.fontPointSize() > 0) {
                format.setFontPointSize(format.fontPointSize() * factor);
                changed = true;
            }
            if (format.isImageFormat()) {
                QTextImageFormat image = format.toImageFormat();
                // Only the dimensions a picture states are scaled; a missing width or height stays
                // missing.
                if (image.width() > 0) image.setWidth(image.width() * factor);
                if (image.height() > 0) image.setHeight(image.height() * factor);
                format = image;
                changed = true;
            }
            if (changed) changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    // One edit block holds every change, applied in the order collected; a format change moves no
    // text, so the collected positions stay right.
    cursor.beginEditBlock();
    for (const TChange& change : changes) {
        cursor.setPosition(change.Position);
        cursor.setPosition(change.Position + change.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.Format);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}
