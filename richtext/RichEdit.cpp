#include "richtext/RichEdit.h"

#include "richtext/RichText.h"

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), m_buffer(document())
{
    setObjectName(QStringLiteral("Editor"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
    // Text typed after a footnote mark is text of its own, not part of the mark (which is
    // written back as the note's number and its note).
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        if (!format.hasProperty(RichText::NoteGroup))
            return;
        QTextCharFormat plain = format;
        for (int property : {int(RichText::NoteGroup), int(RichText::NoteEndnote), int(RichText::NoteAuto),
                             int(QTextFormat::TextToolTip)})
            plain.clearProperty(property);
        if (format.boolProperty(RichText::NoteAuto))
            plain.setVerticalAlignment(QTextCharFormat::AlignNormal);
        if (!textCursor().hasSelection())
            setCurrentCharFormat(plain);
    });
}

TRichTextBuffer& TRichEdit::Buffer()
{
    m_buffer.SetCursor(textCursor());
    return m_buffer;
}

void TRichEdit::LoadFromFile(const QString& path)
{
    TRichTextBuffer& buffer = Buffer();
    buffer.SetSelectionOnly(false);
    buffer.LoadFromFile(path);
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
