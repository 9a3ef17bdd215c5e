/*
 * A QTextEdit for rich text that reads and writes files and clipboard RTF through TRichTextBuffer,
 * refuses edits that would change protected text, and names the kind of each undo step. It also
 * zooms through TDisplayLayer, treats web and mail addresses as links and opens note popups on
 * click. Every editing path sets m_pending before it hands over to QTextEdit, and the
 * undoCommandAdded handler stores that kind, so the kind lists follow the document's undo steps.
 * Protection goes through mayEdit. List marks are kept up through setExtraSelections and
 * paintEvent.
 */
#include "richtext/RichEdit.h"

#include "platform/Commands.h"
#include "richtext/DisplayLayer.h"
#include "richtext/DocumentNotes.h"
#include "richtext/ListMarkDisplay.h"
#include "richtext/NotePopup.h"
#include "richtext/RichText.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QWheelEvent>

namespace {

// RTF is read and written under this one name; PasteFormat stores the other names for rich text
// under it.
const QString kRtfMime = QStringLiteral("text/rtf");

bool isProtectedFormat(const QTextCharFormat& format)
{
    return format.boolProperty(RichText::Protected);
}

// A web or mail address: a scheme that names one, or "www." and a host.
const QRegularExpression& linkPattern()
{
    // A match runs up to whitespace, one of the listed characters, or U+FFFC, the object
    // replacement character that stands for a picture in the text. Trailing punctuation is taken
    // off afterwards by FindLinks.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:\b(?:https?|ftps?|news|nntp)://|\bmailto:|\bwww\.)[^\s<>"{}|\\^`\x{FFFC}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString UndoKindName(TUndoKind kind)
{
    switch (kind) {
    case TUndoKind::Typing:
        return QStringLiteral("typing");
    case TUndoKind::Delete:
        return QStringLiteral("delete");
    case TUndoKind::DragDrop:
        return QStringLiteral("drag and drop");
    case TUndoKind::Cut:
        return QStringLiteral("cut");
    case TUndoKind::Paste:
        return QStringLiteral("paste");
    case TUndoKind::None:
        break;
    }
    return QString();
}

// m_buffer is built on the edit's document before the body runs; Buffer() hands it the current
// cursor before each use.
TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), m_buffer(document())
{
    setObjectName(QStringLiteral("Editor"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
    // Text typed after a footnote mark is text of its own, not part of the mark (which is
    // written back as the note's number and its note).
    Commands::connect(this, &QTextEdit::currentCharFormatChanged, this,
                      [this](const QTextCharFormat& format) {
                          // Only a current format that carries NoteGroup is changed; any other
                          // format is left as it is.
                          if (!format.hasProperty(RichText::NoteGroup)) return;
                          QTextCharFormat plain = format;
                          for (int property :
                               {int(RichText::NoteGroup), int(RichText::NoteEndnote), int(RichText::NoteAuto),
                                int(RichText::NoteText), int(QTextFormat::TextToolTip)})
                              plain.clearProperty(property);
                          // For a numbered mark, the vertical alignment is also reset, so that
                          // text typed after it does not take the mark's raised or lowered
                          // position.
                          if (format.boolProperty(RichText::NoteAuto))
                              plain.setVerticalAlignment(QTextCharFormat::AlignNormal);
                          // With a selection, the current format belongs to the selected text and
                          // is left alone.
                          if (!textCursor().hasSelection()) setCurrentCharFormat(plain);
                      });
    m_display = new TDisplayLayer(document(), this);
    m_listMarks = new TListMarkDisplay(*this);
    // Mouse tracking lets mouseMoveEvent run with no button held, which the hand cursor over links
    // needs.
    viewport()->setMouseTracking(true);
    Commands::connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // A new step takes the kind of the edit in progress, which is None for steps made outside
        // the wrapped paths. As with the document's own redo steps, a new step drops the redo
        // kinds.
        m_undoKinds.push_back(m_pending);
        m_redoKinds.clear();
        emit UndoStateChanged();
    });
    // The document forgets its steps on loading and clearing; so do the kinds.
    Commands::connect(document(), &QTextDocument::undoAvailable, this, [this](bool available) {
        if (!available) m_undoKinds.clear();
    });
    Commands::connect(document(), &QTextDocument::redoAvailable, this, [this](bool available) {
        if (!available) m_redoKinds.clear();
    });
}

TRichTextBuffer& TRichEdit::Buffer()
{
    // The buffer gets the edit's cursor on every call, so it works on the current caret or
    // selection. TakeBufferCursor hands a moved buffer cursor back.
    m_buffer.SetCursor(textCursor());
    return m_buffer;
}

void TRichEdit::TakeBufferCursor()
{
    const QTextCursor cursor = m_buffer.Cursor();
    setTextCursor(cursor);
    // A caret keeps the format set for the text typed next.
    if (!cursor.hasSelection()) setCurrentCharFormat(cursor.charFormat());
}

void TRichEdit::LoadFromFile(const QString& path)
{
    TRichTextBuffer& buffer = Buffer();
    // A file load replaces the whole document, not just the selection.
    buffer.SetSelectionOnly(false);
    {
        // The display is laid over the whole text once it is in, not over each piece read.
        struct TPaused
        {
            TDisplayLayer& Display;
            // Resume runs in the destructor, so the display is laid over the text even when the
            // load leaves by an exception.
            ~TPaused() { Display.Resume(); }
        } paused{*m_display};
        m_display->Pause();
        buffer.LoadFromFile(path);
    }
    QTextCursor start(document());
    setTextCursor(start);
    // A freshly loaded document counts as unmodified, and it starts with no kinds of undo or redo
    // steps.
    document()->setModified(false);
    m_undoKinds.clear();
    m_redoKinds.clear();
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
    // The buffer counts lines and columns from 0, and these count from 1.
    return Buffer().CaretLine() + 1;
}

int TRichEdit::CaretColumn()
{
    return Buffer().CaretColumn() + 1;
}

// --- undo ----------------------------------------------------------------------------------

bool TRichEdit::CanUndo() const
{
    // A read-only edit offers no undo even when the document has steps.
    return !isReadOnly() && document()->isUndoAvailable();
}

bool TRichEdit::CanRedo() const
{
    return !isReadOnly() && document()->isRedoAvailable();
}

TUndoKind TRichEdit::UndoKind() const
{
    // An empty list of kinds gives None, and so does an edit that cannot undo.
    return CanUndo() && !m_undoKinds.empty() ? m_undoKinds.back() : TUndoKind::None;
}

TUndoKind TRichEdit::RedoKind() const
{
    return CanRedo() && !m_redoKinds.empty() ? m_redoKinds.back() : TUndoKind::None;
}

void TRichEdit::Undo()
{
    if (!CanUndo()) return;
    const TUndoKind kind = UndoKind();
    // The kind moves from the undo list to the redo list around the document's own undo. After
    // typing and then a paste, Undo undoes the paste, after which RedoKind is Paste and UndoKind
    // is Typing.
    if (!m_undoKinds.empty()) m_undoKinds.pop_back();
    undo();
    m_redoKinds.push_back(kind);
    emit UndoStateChanged();
}

void TRichEdit::Redo()
{
    if (!CanRedo()) return;
    const TUndoKind kind = RedoKind();
    if (!m_redoKinds.empty()) m_redoKinds.pop_back();
    redo();
    m_undoKinds.push_back(kind);
    emit UndoStateChanged();
}

// --- clipboard -------------------------------------------------------------------------------

void TRichEdit::startEdit(TUndoKind kind)
{
    // This only records the kind. Each caller resets m_pending to None once the QTextEdit call
    // returns, so a later step made another way is not given this kind.
    m_pending = kind;
}

void TRichEdit::Cut()
{
    // Cutting protected text is refused through mayEditSelection before anything is copied.
    if (isReadOnly() || !textCursor().hasSelection() || !mayEditSelection()) return;
    startEdit(TUndoKind::Cut);
    cut();
    m_pending = TUndoKind::None;
}

void TRichEdit::Copy()
{
    copy();
}

void TRichEdit::Paste()
{
    if (isReadOnly()) return;
    startEdit(TUndoKind::Paste);
    // paste() goes through insertFromMimeData, which makes the protection check.
    paste();
    m_pending = TUndoKind::None;
}

void TRichEdit::PasteFormat(const QString& mimeType)
{
    const QMimeData* source = QApplication::clipboard()->mimeData();
    if (isReadOnly() || !source) return;
    // A copy holding only the chosen format makes insertFromMimeData take that format rather than
    // the one it would prefer from the full clipboard.
    QMimeData one;
    if (mimeType.startsWith(QLatin1String("image/")) && source->hasImage())
        one.setImageData(source->imageData());
    else if (mimeType == QLatin1String("application/rtf") || mimeType == QLatin1String("text/richtext"))
        one.setData(kRtfMime, source->data(mimeType)); // rich text under the names other programs give it
    else
        one.setData(mimeType, source->data(mimeType));
    startEdit(TUndoKind::Paste);
    insertFromMimeData(&one);
    ensureCursorVisible();
    m_pending = TUndoKind::None;
}

bool TRichEdit::CanPaste() const
{
    const QMimeData* source = QApplication::clipboard()->mimeData();
    return !isReadOnly() && source && canInsertFromMimeData(source);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // RTF and bare images are accepted on top of what QTextEdit itself takes.
    return source->hasFormat(kRtfMime) || source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

QMimeData* TRichEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    // RTF keeps what HTML cannot carry: protection, hidden text, pictures' own bytes.
    TRichTextBuffer selection(document());
    selection.SetCursor(textCursor());
    selection.SetSelectionOnly(true);
    data->setData(kRtfMime, selection.Content());
    return data;
}

void TRichEdit::insertFromMimeData(const QMimeData* source)
{
    if (!mayEditSelection()) return;
    // Cut, Paste, PasteFormat and drops set their kind first; any other route into this method is
    // recorded as a paste.
    if (m_pending == TUndoKind::None) m_pending = TUndoKind::Paste;
    QTextCursor cursor = textCursor();
    // RTF comes first. An image is taken on its own only when no HTML or text comes with it, and
    // everything else goes to QTextEdit.
    if (source->hasFormat(kRtfMime)) {
        TRichTextBuffer buffer;
        QByteArray bytes = source->data(kRtfMime);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        buffer.LoadFromStream(stream);
        // The RTF is read into a separate buffer, and its document is inserted as a fragment at
        // the cursor, replacing any selection.
        cursor.insertFragment(QTextDocumentFragment(buffer.Document()));
        setTextCursor(cursor);
    } else if (source->hasImage() && !source->hasHtml() && !source->hasText()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            // The edit block makes the removed selection and the inserted picture one undo step.
            cursor.beginEditBlock();
            cursor.removeSelectedText();
            RichText::insertPicture(cursor, RichText::pictureFromImage(image, image.size()),
                                    cursor.charFormat());
            cursor.endEditBlock();
            setTextCursor(cursor);
        }
    } else {
        QTextEdit::insertFromMimeData(source);
    }
    m_pending = TUndoKind::None;
}

void TRichEdit::dropEvent(QDropEvent* event)
{
    startEdit(TUndoKind::DragDrop);
    QTextEdit::dropEvent(event);
    m_pending = TUndoKind::None;
}

// --- protection --------------------------------------------------------------------------------

bool TRichEdit::IsProtected(int start, int end) const
{
    // Take protected "abc" at 10 to 13. Inserting at 11 or 12 is refused, because both neighbours
    // are protected. Inserting at 10 or 13 passes when the neighbour outside the run is
    // unprotected. Position 0 always passes.
    if (start == end) {
        // Insertion between two protected characters would change protected text.
        return start > 0 && IsProtected(start - 1, start) && IsProtected(start, start + 1);
    }
    // A fragment touches the range when it shares at least one character with [start, end). The
    // walk stops at the first block that begins at or after end.
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = fragment.position();
            const int to = from + fragment.length();
            if (to > start && from < end && isProtectedFormat(fragment.charFormat())) return true;
        }
    }
    return false;
}

bool TRichEdit::joinsProtected(int start, int end) const
{
    // The range removes at least one paragraph break when its two ends lie in different blocks.
    const QTextBlock first = document()->findBlock(start);
    const QTextBlock last = document()->findBlock(end);
    if (first == last) return false;
    // A paragraph break of protected text is part of it...
    for (QTextBlock block = first; block.isValid() && block != last; block = block.next())
        if (isProtectedFormat(block.next().charFormat())) return true;
    // ...and protected text is not run on into the next paragraph, nor pulled back into the
    // one before.
    return (start > first.position() && IsProtected(start - 1, start)) || IsProtected(end, end + 1);
}

bool TRichEdit::mayEdit(int start, int end)
{
    // An edit passes when it touches no protected text and joins no protected paragraph. Otherwise
    // ProtectChange, when one is set, may allow it, and only when it does not is ProtectedRefused
    // emitted.
    if (!IsProtected(start, end) && (start == end || !joinsProtected(start, end))) return true;
    if (ProtectChange && ProtectChange()) return true;
    emit ProtectedRefused();
    return false;
}

bool TRichEdit::mayEditSelection()
{
    const QTextCursor cursor = textCursor();
    return mayEdit(cursor.selectionStart(), cursor.selectionEnd());
}

void TRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Cut) {
        Cut();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        Paste();
        event->accept();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        if (event == QKeySequence::Undo)
            Undo();
        else
            Redo();
        event->accept();
        return;
    }
    QTextCursor cursor = textCursor();
    const int key = event->key();
    // Word deletions count as deleting, whether or not their key is Backspace or Delete.
    const bool deleting = key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                          event == QKeySequence::DeleteStartOfWord || event == QKeySequence::DeleteEndOfWord;
    const QString text = event->text();
    const bool typing =
        !deleting && !text.isEmpty() &&
        (text[0].isPrint() || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab);
    // Moves, shortcuts and other keys that neither type nor delete go straight to QTextEdit
    // without a protection check.
    if (!deleting && !typing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    // Without a selection, the range the key will remove is found by moving a copy of the cursor,
    // one word with Ctrl. With the caret at 20, Backspace checks 19 to 20, and Ctrl+Delete checks
    // up to where the next word starts.
    if (deleting && !cursor.hasSelection()) {
        QTextCursor reach = cursor;
        const bool back = key == Qt::Key_Backspace || event == QKeySequence::DeleteStartOfWord;
        const bool word = event->modifiers().testFlag(Qt::ControlModifier);
        reach.movePosition(back ? (word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter)
                                : (word ? QTextCursor::NextWord : QTextCursor::NextCharacter),
                           QTextCursor::KeepAnchor);
        start = reach.selectionStart();
        end = reach.selectionEnd();
    }
    if (!mayEdit(start, end)) {
        event->accept();
        return;
    }
    // A caret's character format is that of the character before it. When that character is
    // protected and ProtectChange does not consent, the typed text takes the format without
    // protection.
    if (typing && !cursor.hasSelection() && isProtectedFormat(cursor.charFormat()) &&
        !(ProtectChange && ProtectChange())) {
        // New text beside protected text is the author's own, not protected.
        QTextCharFormat format = cursor.charFormat();
        format.clearProperty(RichText::Protected);
        setCurrentCharFormat(format);
    }
    startEdit(deleting ? TUndoKind::Delete : TUndoKind::Typing);
    QTextEdit::keyPressEvent(event);
    m_pending = TUndoKind::None;
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Only input that commits text is checked; composing text passes through, so the input method
    // can show it.
    if (!event->commitString().isEmpty() && !mayEditSelection()) {
        event->accept();
        return;
    }
    startEdit(TUndoKind::Typing);
    QTextEdit::inputMethodEvent(event);
    m_pending = TUndoKind::None;
}

// --- display -----------------------------------------------------------------------------------

int TRichEdit::Zoom() const
{
    return m_display->Zoom();
}

void TRichEdit::SetZoom(int percent)
{
    // SetZoom returns false when the zoom stays as it was, and then no signal is sent.
    if (m_display->SetZoom(percent)) {
        ensureCursorVisible();
        emit ZoomChanged(m_display->Zoom());
    }
}

void TRichEdit::ZoomBy(int steps)
{
    SetZoom(TDisplayLayer::SteppedZoom(Zoom(), steps));
}

void TRichEdit::wheelEvent(QWheelEvent* event)
{
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        // A wheel turn without Ctrl drops any partly turned notch.
        m_wheelAngle = 0;
        QTextEdit::wheelEvent(event);
        return;
    }
    // Ctrl with the wheel zooms the view (the text edit's own zoom would change the
    // document's default font); a wheel of fine steps zooms once a notch has turned.
    m_wheelAngle += event->angleDelta().y();
    // Take a wheel that sends 40 per event. The first two events gather 80, which makes no step,
    // and the third reaches 120, which makes one. Division truncates toward zero, so a partial
    // turn in either direction is kept for later events.
    const int steps = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    m_wheelAngle -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) ZoomBy(steps);
    event->accept();
}

void TRichEdit::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A palette change makes the display layer take its colours again.
    if (event->type() == QEvent::PaletteChange) m_display->Refresh();
}

// --- objects -----------------------------------------------------------------------------------

std::optional<QTextImageFormat> TRichEdit::SelectedObject() const
{
    const QTextCursor cursor = textCursor();
    // Exactly one character has to be selected. A cursor at the selection's end reports the format
    // of the character before it, which is the selected one.
    if (cursor.selectionEnd() - cursor.selectionStart() != 1) return std::nullopt;
    QTextCursor at(document());
    at.setPosition(cursor.selectionEnd());
    const QTextCharFormat format = at.charFormat();
    if (!format.isImageFormat()) return std::nullopt;
    return format.toImageFormat();
}

// --- links -----------------------------------------------------------------------------------

std::vector<TRichEdit::TLinkSpan> TRichEdit::FindLinks(const QString& text)
{
    std::vector<TLinkSpan> spans;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString url = match.captured();
        // Punctuation that ends a sentence is not part of the address; a closing bracket
        // only when the address opened none.
        while (!url.isEmpty()) {
            const QChar last = url.back();
            if (QStringLiteral(".,;:!?'\"").contains(last) ||
                (last == u')' && url.count(u'(') < url.count(u')')) ||
                (last == u']' && url.count(u'[') < url.count(u']')))
                url.chop(1);
            else
                break;
        }
        const qsizetype scheme = url.indexOf(QStringLiteral("://"));
        const bool bare =
            scheme >= 0 ? url.size() <= scheme + 3
                        : url.size() <= (url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ? 4 : 7);
        // Trimming only shortens the end, so the span still starts where the match started.
        if (!bare) spans.push_back({int(match.capturedStart()), int(url.size())});
    }
    return spans;
}

QString TRichEdit::LinkAt(const QPoint& point) const
{
    // A real anchor in the text's format comes before an address found in the plain text.
    const QString anchor = anchorAt(point);
    if (!anchor.isEmpty()) return anchor;
    const QTextCursor cursor = cursorForPosition(point);
    const QTextBlock block = cursor.block();
    // The cursor lands between characters: the point must be over the link's text itself.
    const QRect caret = cursorRect(cursor);
    // With the point left of the caret's middle at position 15 in a block starting at 10, the
    // index in the block is 4.
    const int inBlock = cursor.position() - block.position() - (point.x() < caret.center().x() ? 1 : 0);
    for (const TLinkSpan& span : FindLinks(block.text()))
        if (inBlock >= span.Start && inBlock < span.Start + span.Length)
            return block.text().mid(span.Start, span.Length);
    return QString();
}

void TRichEdit::mousePressEvent(QMouseEvent* event)
{
    // The link under the press is remembered, and the release emits UrlClicked only when it ends
    // over the same link.
    m_pressedLink = LinkAt(event->position().toPoint());
    QTextEdit::mousePressEvent(event);
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    // Only a move with no button held sets the hover cursor, so drags keep the cursor QTextEdit
    // gives them.
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(LinkAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                            : Qt::PointingHandCursor);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const QString pressed = m_pressedLink;
    m_pressedLink.clear();
    QTextEdit::mouseReleaseEvent(event);
    // A click on a link, not the end of a selection made by dragging.
    if (!pressed.isEmpty() && LinkAt(event->position().toPoint()) == pressed && !textCursor().hasSelection())
        emit UrlClicked(pressed, event->button());
    else if (pressed.isEmpty() && event->button() == Qt::LeftButton && !textCursor().hasSelection())
        ShowNoteAt(event->position().toPoint());
}

int TRichEdit::NoteMarkAt(const QPoint& point) const
{
    QTextCursor cursor = cursorForPosition(point);
    // The cursor lands between characters: the character under the point is the one before it
    // when the point is left of the caret's middle.
    const QRect caret = cursorRect(cursor);
    const int at = cursor.position() - (point.x() < caret.center().x() ? 1 : 0);
    if (at < 0) return -1;
    cursor.setPosition(at + 1);
    // The cursor now stands after the character at `at` and reports its format. When at + 1 begins
    // a new block, the character is the paragraph break, which is never a mark.
    if (cursor.block().position() > at) return -1;
    const QTextCharFormat format = cursor.charFormat();
    return format.hasProperty(RichText::NoteGroup) ? at : -1;
}

bool TRichEdit::ShowNoteAt(const QPoint& point)
{
    const int at = NoteMarkAt(point);
    if (at < 0) return false;
    QTextCursor cursor(document());
    cursor.setPosition(at + 1);
    const QTextCharFormat format = cursor.charFormat();
    // The whole mark: the characters of the same note around this one.
    QTextBlock block = cursor.block();
    QString mark;
    int start = at, end = at + 1;
    // The mark is the fragment holding `at`, so it is whole only while all its characters share
    // one format.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.position() <= at && at < fragment.position() + fragment.length()) {
            mark = fragment.text();
            start = fragment.position();
            end = start + fragment.length();
        }
    }
    cursor.setPosition(start);
    QRect rect = cursorRect(cursor);
    cursor.setPosition(end);
    // The mark's rectangle joins the caret rectangles at both its ends and is moved to global
    // coordinates, which is what ShowNote expects.
    rect = rect.united(cursorRect(cursor));
    rect.moveTopLeft(viewport()->mapToGlobal(rect.topLeft()));
    TNotePopup::ShowNote(this, rect, RichText::noteTitle(mark, format.boolProperty(RichText::NoteEndnote)),
                         RichText::noteText(format), true);
    return true;
}

void TRichEdit::setExtraSelections(const QList<QTextEdit::ExtraSelection>& selections)
{
    // Every set of extra selections passes through WithCovers, so setting other selections does
    // not drop the list-mark covers.
    QTextEdit::setExtraSelections(m_listMarks->WithCovers(selections));
}

void TRichEdit::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // The marks are painted after QTextEdit has painted, so they lie over the text.
    m_listMarks->Paint(*event);
}
