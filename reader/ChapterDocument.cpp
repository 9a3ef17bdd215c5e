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
#include <QUrl>

#include <vector>

void LoadChapterDocument(QTextDocument& document, const QByteArray& data)
{
    TRichTextBuffer buffer(&document);
    buffer.Clear();
    buffer.SetPlainText(!TBook::IsRtf(data));
    QByteArray copy = data;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);
    document.setModified(false);
}

QString ChapterPlainText(const QByteArray& data)
{
    QTextDocument document;
    LoadChapterDocument(document, data);
    QString text = RichText::visibleText(document);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

int MarkWebAddresses(QTextDocument& document)
{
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
            const int start = block.position() + int(match.capturedStart());
            QTextCursor cursor(&document);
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
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

void ScaleDocument(QTextDocument& document, double factor)
{
    if (factor == 1.0) return;
    QFont base = document.defaultFont();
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
            if (format.fontPointSize() > 0) {
                format.setFontPointSize(format.fontPointSize() * factor);
                changed = true;
            }
            if (format.isImageFormat()) {
                QTextImageFormat image = format.toImageFormat();
                if (image.width() > 0) image.setWidth(image.width() * factor);
                if (image.height() > 0) image.setHeight(image.height() * factor);
                format = image;
                changed = true;
            }
            if (changed) changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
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
