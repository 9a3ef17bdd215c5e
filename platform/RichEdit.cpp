/*
 * Wraps QTextEdit with a TRichTextBuffer over its document, and turns a packed colour number into
 * a QColor.
 */
#include "platform/RichEdit.h"


TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), m_buffer(document())
{
    setObjectName(QStringLiteral("Editor"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
}

TRichTextBuffer& TRichEdit::Buffer()
{
    // The buffer gets the widget's current cursor on every access, so it sees the caret the user
    // sees.
    m_buffer.SetCursor(textCursor());
    return m_buffer;
}

void TRichEdit::LoadFromFile(const QString& path)
{
    TRichTextBuffer& buffer = Buffer();
    buffer.SetSelectionOnly(false);
    buffer.LoadFromFile(path);
    // After loading, the caret moves to the start and the document is marked unmodified, so a
    // freshly loaded file does not count as changed.
    QTextCursor start(document());
    setTextCursor(start);
    document()->setModified(false);
}

void TRichEdit::SaveToFile(const QString& path)
{
    Buffer().SaveToFile(path);
}

bool TRichEdit::Modified() const
{
    return document()->isModified();
}

void TRichEdit::SetModified(bool modified)
{
    document()->setModified(modified);
}

int TRichEdit::CaretLine()
{
    return Buffer().CaretLine() + 1;
}

int TRichEdit::CaretColumn()
{
    return Buffer().CaretColumn() + 1;
}

QColor ColourFromValue(qint32 value, const QPalette& palette)
{
    const quint32 raw = quint32(value);
    // A high byte of 0x80 picks a palette colour by the low byte, with unknown entries giving
    // Base. Otherwise the bytes from the lowest are red, green and blue: 0x00332211 gives red
    // 0x11, green 0x22 and blue 0x33.
    if ((raw & 0xFF000000u) == 0x80000000u) {
        switch (raw & 0xFF) {
        case 4: // menu
        case 15: // button face
            return palette.color(QPalette::Button);
        case 8: // window text
        case 7: // menu text
            return palette.color(QPalette::Text);
        case 13: // highlight
            return palette.color(QPalette::Highlight);
        case 5: // window background
        default:
            return palette.color(QPalette::Base);
        }
    }
    return QColor(int(raw & 0xFF), int((raw >> 8) & 0xFF), int((raw >> 16) & 0xFF));
}
