#pragma once

#include <QColor>
#include <QString>

class QTextCursor;
class QTextDocument;

// Links in a document: text whose character format is an anchor with an address, which the
// RTF writer writes as a HYPERLINK field.
namespace RichText {

// A stretch of one paragraph, [Start, End) in document positions, and its link address
// (empty when it is no link).
struct TLinkRange
{
    int Start = 0;
    int End = 0;
    QString Href;

    bool IsLink() const { return !Href.isEmpty() && End > Start; }
};

// The link the cursor is in: the run of text with one address around the caret (the
// character after it, else the one before), or around a selection that lies inside one
// link. Not a link (IsLink false) otherwise.
TLinkRange linkAt(const QTextCursor& cursor);

// The text of [start, end) as one line: paragraph ends and line breaks as spaces, pictures
// and objects left out.
QString rangeText(const QTextDocument& document, int start, int end);

// The colour a link is shown in, underlined, as word processors show links.
inline const QColor kLinkColour(0x00, 0x00, 0xEE);

// Makes [start, end) the link to `href` (no link when empty) in one undo step. When `text`
// differs from rangeText the range is replaced by it first, in the format of its first
// character. Text that becomes a link takes the link's look (kLinkColour, underlined), and
// loses it with the link. Returns the range the link (or the text) now covers.
TLinkRange setLink(QTextDocument& document, int start, int end, const QString& text, const QString& href);

} // namespace RichText
