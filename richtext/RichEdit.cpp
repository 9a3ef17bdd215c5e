#include "richtext/RichEdit.h"


TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), m_buffer(document())
{
    setObjectName(QStringLiteral("Editor"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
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
