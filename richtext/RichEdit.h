#pragma once

#include "richtext/RichTextBuffer.h"

#include <QTextEdit>

// The rich-text control of the chapter editor: a text edit over the rich-text engine,
// which loads and saves files and streams as RTF or plain text through its buffer.
class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // The engine's operations on this control's document, with its selection.
    TRichTextBuffer& Buffer();

    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path);
    bool Modified() const;
    void SetModified(bool modified);
    // The caret's line and column, counted from 1.
    int CaretLine();
    int CaretColumn();

private:
    TRichTextBuffer m_buffer;
};
