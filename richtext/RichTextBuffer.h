#pragma once

#include "richtext/RichText.h"
#include "richtext/TextAttributes.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <memory>

class QIODevice;
class QTextDocument;

// The rich-text control's document operations, without a window: loading and saving files
// and streams as RTF or plain text, the selection and caret, and the text and paragraph
// attributes. It is the conversion buffer of the compilers and of "Insert Text", and the
// editor and preview controls work through it on the document they show.
//
// Formats: RTF, or plain text in Windows-1252 with CR LF line ends (reading takes CR LF, CR
// or LF); a character plain text cannot hold is written as "?". Plain text leaves out
// formatting, pictures, objects, notes and hidden text (a note's mark keeps its number); list
// paragraphs start with their mark and a tab, table cells are separated by tabs.
//
// Failures: a file that cannot be read or written throws TFileError naming the file and the
// cause; a stream that cannot be read or written throws TFileError; data that is not RTF
// where RTF is required throws TFormatError.
class TRichTextBuffer
{
public:
    TRichTextBuffer();                                 // works on a document of its own
    explicit TRichTextBuffer(QTextDocument* document); // works on a document it does not own
    ~TRichTextBuffer();
    TRichTextBuffer(const TRichTextBuffer&) = delete;
    TRichTextBuffer& operator=(const TRichTextBuffer&) = delete;

    QTextDocument* Document() const { return m_document; }
    // The selection and the caret (its position); an editor keeps it in step with its own.
    const QTextCursor& Cursor() const { return m_cursor; }
    void SetCursor(const QTextCursor& cursor);

    // --- files and streams ---------------------------------------------------------------
    // A file's format follows its extension, without regard to letter case: ".txt" is plain
    // text and ".rtf" is RTF whatever the mode; any other extension follows the plain-text
    // mode. A file that is not RTF where RTF is expected is read as plain text. With
    // SelectionOnly the file replaces the selection, else the whole document.
    void LoadFromFile(const QString& path);
    // Writes the document (with SelectionOnly the selection) in the format the extension
    // chooses; the file is replaced only when it has been written completely.
    void SaveToFile(const QString& path) const;
    // The stream's format follows the plain-text mode.
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;
    // What SaveToStream writes.
    QByteArray Content() const;
    // How many characters the last plain-text content written (Content, SaveToStream,
    // SaveToFile) could not hold and wrote as "?"; 0 after RTF.
    int LostCharacters() const { return m_lost; }
    // What plain-text content (of the selection with SelectionOnly) would lose.
    RichText::TPlainTextLoss PlainTextLoss() const;

    bool PlainText() const { return m_plainText; }
    void SetPlainText(bool plainText) { m_plainText = plainText; }
    bool SelectionOnly() const { return m_selectionOnly; }
    void SetSelectionOnly(bool selectionOnly) { m_selectionOnly = selectionOnly; }

    // --- text and selection ---------------------------------------------------------------
    // Empties the document; new text takes the default attributes.
    void Clear();
    void SelectAll();
    // Positions count every character, a paragraph end as one.
    int SelStart() const;
    void SetSelStart(int start); // puts the caret there, selecting nothing
    int SelLength() const;
    void SetSelLength(int length); // selects from SelStart
    // The selected text, paragraphs and line breaks ending in CR LF.
    QString SelText() const;
    // Replaces the selection with the text (CR LF, CR or LF start a new paragraph) in the
    // caret's attributes; the caret follows the new text.
    void SetSelText(const QString& text);
    // The caret's line (paragraphs and line breaks, counted from 0) and its column in the line
    // (from 0).
    int CaretLine() const;
    int CaretColumn() const;

    bool Modified() const;
    void SetModified(bool modified);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // --- attributes -------------------------------------------------------------------------
    // The selection's attributes (with nothing selected: those new text at the caret takes).
    TTextAttributes SelAttributes() const;
    void SetSelAttributes(const TTextAttributes& attributes);
    // The attributes of the word at the caret (with no word there: those of the caret).
    TTextAttributes WordAttributes() const;
    void SetWordAttributes(const TTextAttributes& attributes);
    // The attributes of text that has none of its own: plain text, and new documents.
    TTextAttributes DefAttributes() const;
    void SetDefAttributes(const TTextAttributes& attributes);
    // The attributes of the paragraphs the selection touches (the caret's paragraph).
    TParaAttributes Paragraph() const;
    void SetParagraph(const TParaAttributes& attributes);

private:
    void loadBytes(const QByteArray& data, bool plain, const QString& source);
    QByteArray contentBytes(bool plain) const;
    TTextAttributes attributesOf(int start, int end, const QTextCursor& caret) const;
    void applyAttributes(int start, int end, const TTextAttributes& attributes);
    QTextCursor wordCursor() const;

    std::unique_ptr<QTextDocument> m_own;
    QTextDocument* m_document;
    QTextCursor m_cursor;
    QTextCharFormat m_defaultFormat;
    bool m_plainText = false;
    bool m_selectionOnly = false;
    bool m_readOnly = false;
    mutable int m_lost = 0;
};
