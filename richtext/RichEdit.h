#pragma once

#include "richtext/RichTextBuffer.h"

#include <QTextEdit>
#include <QTextFormat>

#include <functional>
#include <optional>
#include <vector>

class TDisplayLayer;
class TListMarkDisplay;

// What an undo or redo step of the editor would take back: the caption of the Undo and
// Redo commands names it.
enum class TUndoKind
{
    None,
    Typing,
    Delete,
    DragDrop,
    Cut,
    Paste
};
// "typing", "delete", "drag and drop", "cut", "paste", or empty for none.
QString UndoKindName(TUndoKind kind);

// The rich-text control of the chapter editor: a text edit over the rich-text engine,
// which loads and saves files and streams as RTF or plain text through its buffer.
//
// Edits by the author (typing, deleting, cutting, pasting) that would change protected text
// are refused unless ProtectChange allows them; changes the program makes through the
// buffer are not checked.
class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // The engine's operations on this control's document, with its selection.
    TRichTextBuffer& Buffer();
    // Takes back the buffer's selection and caret format after an operation through Buffer().
    void TakeBufferCursor();

    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path);
    bool Modified() const;
    void SetModified(bool modified);
    // The caret's line and column, counted from 1.
    int CaretLine();
    int CaretColumn();

    // --- undo --------------------------------------------------------------------------
    bool CanUndo() const;
    bool CanRedo() const;
    TUndoKind UndoKind() const;
    TUndoKind RedoKind() const;
    void Undo();
    void Redo();

    // --- clipboard -----------------------------------------------------------------------
    void Cut();
    void Copy();
    void Paste();
    // Pastes the clipboard's data in one format ("text/rtf", "text/html", "text/plain" or
    // "image/png" and the other picture formats).
    void PasteFormat(const QString& mimeType);
    bool CanPaste() const;

    // --- protection ------------------------------------------------------------------------
    // Asked before an edit of the author changes protected text; the edit happens only when
    // it answers true. Unset, such edits are refused.
    std::function<bool()> ProtectChange;
    // Whether characters in [start, end) carry the protected attribute; an empty range asks
    // about the insertion point (protected when the characters on both sides are).
    bool IsProtected(int start, int end) const;

    // --- display -------------------------------------------------------------------------------
    // How the document shows on screen (hidden, disabled and protected text, the zoom): it
    // never changes the document.
    TDisplayLayer& Display() const { return *m_display; }
    // The list marks drawn over Qt's (lists that start at another number than 1).
    TListMarkDisplay& ListMarks() const { return *m_listMarks; }
    // Sets the extra selections, keeping those that show the list marks.
    void setExtraSelections(const QList<QTextEdit::ExtraSelection>& selections);
    // The zoom in percent; Ctrl with the mouse wheel steps it.
    int Zoom() const;
    void SetZoom(int percent);
    // Steps the zoom in (`steps` > 0) or out along the zoom's steps.
    void ZoomBy(int steps);

    // --- objects -----------------------------------------------------------------------------
    // The image format of the selection when it is exactly one picture or object.
    std::optional<QTextImageFormat> SelectedObject() const;

    // --- links ------------------------------------------------------------------------------
    // Web and mail addresses in the text are shown as links (only on screen: the document
    // keeps its formats) and reported when clicked, as are the links a file brings.
    // The link under a point of the viewport, or empty.
    QString LinkAt(const QPoint& point) const;
    // The addresses of one line of text with their starts and lengths.
    struct TLinkSpan
    {
        int Start = 0;
        int Length = 0;
    };
    static std::vector<TLinkSpan> FindLinks(const QString& text);

    // --- notes ---------------------------------------------------------------------------------
    // A click on a footnote's or endnote's mark shows the note's whole text beside it (its
    // tool tip shows the beginning). The position of the note mark's character under a point
    // of the viewport, or -1.
    int NoteMarkAt(const QPoint& point) const;
    // Shows the note whose mark is under the point; false when there is none.
    bool ShowNoteAt(const QPoint& point);

signals:
    // A link was clicked (the button that went up over it, without a drag).
    void UrlClicked(const QString& url, Qt::MouseButton button);
    // An edit of protected text was refused.
    void ProtectedRefused();
    // What Undo and Redo would take back has changed.
    void UndoStateChanged();
    // The zoom has changed.
    void ZoomChanged(int percent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the edit of [start, end) may go ahead; refuses it otherwise.
    bool mayEdit(int start, int end);
    bool mayEditSelection();
    // Whether removing [start, end) would join paragraphs at protected text.
    bool joinsProtected(int start, int end) const;
    void startEdit(TUndoKind kind);

    TRichTextBuffer m_buffer;
    TDisplayLayer* m_display; // a child of the document
    TListMarkDisplay* m_listMarks;
    int m_wheelAngle = 0;  // the Ctrl+wheel turn not yet taken as zoom steps
    QString m_pressedLink; // the link under the mouse when a button went down
    TUndoKind m_pending = TUndoKind::None;
    std::vector<TUndoKind> m_undoKinds; // the kinds of the undo steps, the next one last
    std::vector<TUndoKind> m_redoKinds;
};
