/*
 * Finds and sets links, which are anchor formats with an address. Qt splits a paragraph's text
 * into fragments by format, so linkAround merges adjacent fragments with the same address into one
 * run. linkAt uses that run for the caret or the selection. setLink can first replace a range's
 * text when it differs from rangeText. It then rewrites every fragment's format in the range
 * within one edit block.
 */
#include "richtext/TextLinks.h"

#include "richtext/RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace RichText {

namespace {

QString hrefOf(const QTextCharFormat& format)
{
    // A format that is not an anchor gives an empty address, even if an AnchorHref property
    // remains on it.
    return format.isAnchor() ? format.anchorHref() : QString();
}

// The link of the character at `position` with its run of fragments in the paragraph.
TLinkRange linkAround(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return {};
    struct Run
    {
        int start, end;
        QString href;
    };
    QList<Run> runs;
    // Runs with an empty address are merged too. A link whose parts differ in other ways, such as
    // a bold word inside it, therefore still forms one run.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid()) continue;
        const QString href = hrefOf(f.charFormat());
        const int start = f.position(), end = f.position() + f.length();
        if (!runs.isEmpty() && runs.last().end == start && runs.last().href == href)
            runs.last().end = end;
        else
            runs.append({start, end, href});
    }
    // A run covers [start, end), so the position at a link's end belongs to the next run. The
    // paragraph's end position lies in no run and gives an empty range.
    for (const Run& r : runs)
        if (position >= r.start && position < r.end) return {r.start, r.end, r.href};
    return {};
}

} // namespace

TLinkRange linkAt(const QTextCursor& cursor)
{
    const QTextDocument* document = cursor.document();
    if (!document) return {};
    if (cursor.hasSelection()) {
        const TLinkRange link = linkAround(*document, cursor.selectionStart());
        // The selection must start inside a link and not end past it. With a link at [10,20), the
        // selection [12,20) counts and [12,21) does not.
        return link.IsLink() && cursor.selectionEnd() <= link.End ? link : TLinkRange{};
    }
    const int position = cursor.position();
    TLinkRange link = linkAround(*document, position);
    // A caret just after a link's last character is retried one place back, but never at the
    // paragraph's start, where position-1 would fall into the previous paragraph.
    if (!link.IsLink() && position > 0 && cursor.block().position() < position)
        link = linkAround(*document, position - 1);
    return link.IsLink() ? link : TLinkRange{};
}

QString rangeText(const QTextDocument& document, int start, int end)
{
    // QTextCursor needs a non-const document; this cursor only reads from it.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ');
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

TLinkRange setLink(QTextDocument& document, int start, int end, const QString& text, const QString& href)
{
    QTextCursor cursor(&document);
    // The edit block makes the text replacement and all the format changes undo together.
    cursor.beginEditBlock();
    if (text != rangeText(document, start, end)) {
        cursor.setPosition(start);
        QTextCharFormat format;
        // charFormat is the format of the character before the cursor, so start+1 picks the
        // range's first character. An empty range takes the format before start.
        if (end > start) {
            cursor.setPosition(start + 1);
            format = cursor.charFormat();
        } else {
            format = cursor.charFormat();
        }
        // The new text is plain text in that format: no picture or note comes with it.
        if (format.isImageFormat()) format = cursor.block().charFormat();
        format.clearProperty(NoteGroup);
        format.clearProperty(NoteEndnote);
        format.clearProperty(NoteAuto);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        const QString line = sanitized(text, false).replace(QChar::LineSeparator, u' ');
        cursor.insertText(line, format);
        // The inserted text can be shorter or longer than the old range, so end moves to where it
        // now ends.
        end = start + int(line.size());
    }
    // The address goes on every fragment of the range, each keeping its own format.
    struct Part
    {
        int from, to;
        QTextCharFormat format;
    };
    QList<Part> parts;
    // Formats are gathered first and applied afterwards, because setting a format while iterating
    // would change the fragments still being walked.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position()), to = std::min(end, f.position() + f.length());
            if (!f.isValid() || from >= to) continue;
            QTextCharFormat format = f.charFormat();
            const bool wasLink = format.isAnchor() && !format.anchorHref().isEmpty();
            if (href.isEmpty()) {
                format.clearProperty(QTextFormat::IsAnchor);
                format.clearProperty(QTextFormat::AnchorHref);
                // The look a link was given goes with it.
                if (wasLink && format.foreground().color() == kLinkColour) {
                    format.clearForeground();
                    format.setFontUnderline(false);
                }
            } else {
                format.setAnchor(true);
                format.setAnchorHref(href);
                // Text that was already a link keeps its look when only its address changes.
                if (!wasLink) {
                    format.setForeground(kLinkColour);
                    format.setFontUnderline(true);
                }
            }
            parts.append({from, to, format});
        }
    }
    for (const Part& p : parts) {
        QTextCursor part(&document);
        part.setPosition(p.from);
        part.setPosition(p.to, QTextCursor::KeepAnchor);
        part.setCharFormat(p.format);
    }
    cursor.endEditBlock();
    return {start, end, href};
}

} // namespace RichText
