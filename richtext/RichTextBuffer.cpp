/*
 * Keeps a QTextDocument, either owned or borrowed, together with a cursor that holds the selection
 * and caret, and moves its content between files, streams and byte arrays as RTF or plain text.
 * Loading runs through loadBytes and saving through contentBytes. Both check m_selectionOnly and
 * then work on the selection through a scratch document instead of the whole document. m_plainText
 * picks the format wherever the extension does not. Attribute methods read the fragments or blocks
 * under a range and write new formats back inside one edit block, while m_defaultFormat is what
 * plain text and cleared documents start with.
 */
#include "richtext/RichTextBuffer.h"
#include "platform/SafeWrite.h"

#include "platform/Errors.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// The largest file the buffer reads: a chapter, however long, is far below it.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// Paths in messages use the platform's separators, for example backslashes on Windows.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What an extension decides: a fixed format, or ByMode to follow m_plainText.
enum class TFileFormat
{
    Plain,
    Rtf,
    ByMode
};

// Only the last suffix counts: "notes.rtf.txt" gives Plain, while "notes" or "notes.doc" gives
// ByMode.
TFileFormat formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) return TFileFormat::Plain;
    if (suffix.compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0) return TFileFormat::Rtf;
    return TFileFormat::ByMode;
}

// Gives a document the pictures (image resources) another document shows for its images.
void copyImages(const QTextDocument& from, QTextDocument& to)
{
    // Walks the target's fragments, not the source's, so only images the target shows are looked
    // up. An image the target already resolves is left as it is, and a name the source lacks is
    // skipped.
    for (QTextBlock block = to.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            if (to.resource(QTextDocument::ImageResource, name).isValid()) continue;
            const QVariant image = from.resource(QTextDocument::ImageResource, name);
            if (image.isValid()) to.addResource(QTextDocument::ImageResource, name, image);
        }
    }
}

// Any other value, None included, maps to a bullet; SetParagraph calls this only for numbering
// other than None.
QTextListFormat::Style styleOf(TNumbering numbering)
{
    switch (numbering) {
    case TNumbering::Decimal:
        return QTextListFormat::ListDecimal;
    case TNumbering::LowerLetter:
        return QTextListFormat::ListLowerAlpha;
    case TNumbering::UpperLetter:
        return QTextListFormat::ListUpperAlpha;
    case TNumbering::LowerRoman:
        return QTextListFormat::ListLowerRoman;
    case TNumbering::UpperRoman:
        return QTextListFormat::ListUpperRoman;
    default:
        return QTextListFormat::ListDisc;
    }
}

} // namespace

// m_own is declared before m_document, so it is built first and m_own.get() is already valid in
// this initializer.
TRichTextBuffer::TRichTextBuffer() : m_own(std::make_unique<QTextDocument>()), m_document(m_own.get())
{
    m_cursor = QTextCursor(m_document);
}

// A null document makes the buffer create and own one, as the default constructor does. A non-null
// one is only pointed to and must outlive the buffer.
TRichTextBuffer::TRichTextBuffer(QTextDocument* document) : m_document(document)
{
    if (!m_document) {
        m_own = std::make_unique<QTextDocument>();
        m_document = m_own.get();
    }
    m_cursor = QTextCursor(m_document);
}

TRichTextBuffer::~TRichTextBuffer() = default;

void TRichTextBuffer::SetCursor(const QTextCursor& cursor)
{
    // A null cursor, or one on another document, is ignored without notice, so m_cursor keeps
    // addressing m_document.
    if (!cursor.isNull() && cursor.document() == m_document) m_cursor = cursor;
}

// --- files and streams ----------------------------------------------------------------------

void TRichTextBuffer::LoadFromFile(const QString& path)
{
    // A pipe would wait for a writer for ever and a device can be endless: only regular
    // files are read.
    const QFileInfo info(path);
    // A path that does not exist passes this check and fails at open with the system's reason.
    if (info.exists() && !info.isFile())
        throw TFileError(
            QStringLiteral("The file \"%1\" cannot be read: it is not an ordinary file.").arg(shown(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(
            QStringLiteral("The file \"%1\" cannot be read: %2.").arg(shown(path), file.errorString()));
    // Built on demand so that every size check throws the same message; the limit is shown in
    // MBytes, here (1 << 30) >> 20 = 1024.
    const auto tooLarge = [&] {
        return TFileError(QStringLiteral("The file \"%1\" cannot be read: it is larger than %2 MBytes.")
                              .arg(shown(path))
                              .arg(kMaxFileSize >> 20));
    };
    if (file.size() > kMaxFileSize) throw tooLarge();
    // Never more than the limit, whatever size the file claims; room for what it claims
    // (asking for the limit at once would map and unmap a gigabyte for every file).
    QByteArray data(qsizetype(file.size() + 1), Qt::Uninitialized);
    // The buffer starts one byte larger than the claimed size, so a file of exactly that size ends
    // with read returning 0 without any resize. The loop reads until read returns 0, so a file
    // that grows while being read is still taken, up to the limit. When the buffer fills, it
    // doubles, capped at the limit plus one byte. For example, a file claimed as 100 bytes gets
    // 101, and if 101 bytes arrive the buffer grows to 202.
    qint64 got = 0;
    for (;;) {
        if (got == data.size()) {
            // got equals the buffer size here, so got above the limit means the capped buffer of
            // limit + 1 bytes was filled completely.
            if (got > kMaxFileSize) throw tooLarge();
            data.resize(qsizetype(std::min(got * 2, kMaxFileSize + 1)));
        }
        // A negative count is a read error; zero is the end of the file.
        const qint64 n = file.read(data.data() + got, data.size() - got);
        if (n < 0)
            throw TFileError(
                QStringLiteral("The file \"%1\" cannot be read: %2.").arg(shown(path), file.errorString()));
        if (n == 0) break;
        got += n;
    }
    if (got > kMaxFileSize) throw tooLarge();
    // Shrinks to what was read, dropping the spare byte and any unused growth.
    data.resize(qsizetype(got));
    const TFileFormat format = formatOf(path);
    // Extension first, then mode: "a.rtf" is RTF even in plain-text mode, and "a.dat" is RTF
    // unless m_plainText is set.
    const bool plain = format == TFileFormat::Plain || (format == TFileFormat::ByMode && m_plainText);
    // Data expected as RTF that fails Rtf::isRtf is loaded as plain text. The source passed here
    // is then only the path, but the plain branch of loadBytes never uses it.
    if (!plain && !Rtf::isRtf(data)) {
        // Not RTF after all: the file is read as plain text.
        loadBytes(data, true, shown(path));
        return;
    }
    loadBytes(data, plain, QStringLiteral("The file \"%1\"").arg(shown(path)));
}

void TRichTextBuffer::SaveToFile(const QString& path) const
{
    // Same choice as LoadFromFile but with nothing sniffed, so "a.rtf" is always written as RTF.
    const TFileFormat format = formatOf(path);
    const bool plain = format == TFileFormat::Plain || (format == TFileFormat::ByMode && m_plainText);
    const QByteArray data = contentBytes(plain);
    // QSaveFile writes to a temporary file and replaces the target only at commit. If a write
    // fails or an exception is thrown before commit, the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TFileError(
            QStringLiteral("The file \"%1\" cannot be written: %2.").arg(shown(path), WriteErrorText(file)));
    // A short write and a failed commit report the same message, both taking their cause from
    // WriteErrorText.
    if (file.write(data) != data.size() || !file.commit())
        throw TFileError(
            QStringLiteral("The file \"%1\" cannot be written: %2.").arg(shown(path), WriteErrorText(file)));
}

void TRichTextBuffer::LoadFromStream(QIODevice& stream)
{
    // Unlike files, stream data has no size limit and is not checked with Rtf::isRtf: in RTF mode
    // it goes straight to Rtf::read.
    if (!stream.isReadable())
        throw TFileError(QStringLiteral("The stream cannot be read: %1.").arg(stream.errorString()));
    const QByteArray data = stream.readAll();
    loadBytes(data, m_plainText, QStringLiteral("The stream"));
}

void TRichTextBuffer::SaveToStream(QIODevice& stream) const
{
    // Content picks the format by m_plainText and updates m_lost. A stream that is not writable
    // fails before anything is written.
    const QByteArray data = Content();
    if (!stream.isWritable() || stream.write(data) != data.size())
        throw TFileError(QStringLiteral("The stream cannot be written: %1.").arg(stream.errorString()));
}

QByteArray TRichTextBuffer::Content() const
{
    return contentBytes(m_plainText);
}

// Without SelectionOnly, the whole document is replaced and its undo history, modified flag and
// cursor are reset. With it, the data is read into a scratch document and pasted over the
// selection as one fragment, and the undo history and modified flag are left to that edit.
void TRichTextBuffer::loadBytes(const QByteArray& data, bool plain, const QString& source)
{
    if (!m_selectionOnly) {
        if (plain) {
            // Undo is switched off so that clearing and inserting record no steps, then restored
            // to its earlier state.
            const bool undo = m_document->isUndoRedoEnabled();
            m_document->setUndoRedoEnabled(false);
            m_document->clear();
            QTextCursor cursor(m_document);
            // Sets the empty first block's character format, so even an empty file leaves the
            // default attributes at the caret.
            cursor.setBlockCharFormat(m_defaultFormat);
            RichText::insertPlainText(cursor, data, m_defaultFormat);
            m_document->setUndoRedoEnabled(undo);
        } else {
            Rtf::read(data, *m_document, source);
        }
        // Runs for both branches, so the RTF reader's changes cannot be undone either.
        m_document->clearUndoRedoStacks();
        m_document->setModified(false);
        // The old cursor may point past the new content; a fresh one stands at position 0.
        m_cursor = QTextCursor(m_document);
        return;
    }
    // Only the selection is replaced.
    QTextDocument loaded;
    // The scratch document takes the target's default font, so text without a font of its own
    // looks the same once pasted.
    loaded.setDefaultFont(m_document->defaultFont());
    if (plain) {
        QTextCursor cursor(&loaded);
        RichText::insertPlainText(cursor, data, m_defaultFormat);
    } else {
        Rtf::read(data, loaded, source);
    }
    // The fragment replaces the selection, and the pictures the pasted text names are then copied
    // by name from the scratch document.
    m_cursor.insertFragment(QTextDocumentFragment(&loaded));
    copyImages(loaded, *m_document);
}

QByteArray TRichTextBuffer::contentBytes(bool plain) const
{
    const QTextDocument* document = m_document;
    QTextDocument selection;
    // With SelectionOnly, the selection is copied into a scratch document along with its images
    // and written as a whole. An empty selection writes an empty document.
    if (m_selectionOnly) {
        selection.setDefaultFont(m_document->defaultFont());
        if (m_cursor.hasSelection()) {
            QTextCursor(&selection).insertFragment(m_cursor.selection());
            copyImages(*m_document, selection);
        }
        document = &selection;
    }
    // Reset before every write so that RTF output leaves 0; m_lost is mutable because this method
    // is const.
    m_lost = 0;
    return plain ? RichText::toPlainTextBytes(*document, &m_lost) : Rtf::write(*document);
}

RichText::TPlainTextLoss TRichTextBuffer::PlainTextLoss() const
{
    // With SelectionOnly, the selection is copied into a scratch document as contentBytes does,
    // but its images are not copied.
    if (!m_selectionOnly) return RichText::plainTextLoss(*m_document);
    QTextDocument selection;
    selection.setDefaultFont(m_document->defaultFont());
    if (m_cursor.hasSelection()) QTextCursor(&selection).insertFragment(m_cursor.selection());
    return RichText::plainTextLoss(selection);
}

// --- text and selection ---------------------------------------------------------------------

void TRichTextBuffer::Clear()
{
    m_document->clear();
    m_cursor = QTextCursor(m_document);
    // The default attributes go both to the block's character format, which an empty paragraph
    // shows, and to the cursor's, which typed text takes.
    m_cursor.setBlockCharFormat(m_defaultFormat);
    m_cursor.setCharFormat(m_defaultFormat);
}

void TRichTextBuffer::SelectAll()
{
    m_cursor.select(QTextCursor::Document);
}

int TRichTextBuffer::SelStart() const
{
    return m_cursor.selectionStart();
}

void TRichTextBuffer::SetSelStart(int start)
{
    // characterCount includes the final paragraph end, so the last valid position is
    // characterCount() - 1. For example, "abc" counts 4 and allows positions 0 to 3.
    m_cursor.setPosition(std::clamp(start, 0, m_document->characterCount() - 1));
}

int TRichTextBuffer::SelLength() const
{
    return m_cursor.selectionEnd() - m_cursor.selectionStart();
}

void TRichTextBuffer::SetSelLength(int length)
{
    // Counts from selectionStart, the lower end, whichever side the anchor is on. Negative lengths
    // select nothing, and lengths past the end stop at the end. For example, start 2 and length 10
    // in "abc" selects 2 to 3.
    const int start = m_cursor.selectionStart();
    m_cursor.setPosition(start);
    m_cursor.setPosition(std::clamp(start + std::max(length, 0), 0, m_document->characterCount() - 1),
                         QTextCursor::KeepAnchor);
}

QString TRichTextBuffer::SelText() const
{
    // selectedText marks paragraph ends with U+2029 and line breaks with U+2028, and both become
    // CR LF. The characters U+FDD0 and U+FDD1 are dropped.
    QString text = m_cursor.selectedText();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += QLatin1String("\r\n");
        else if (c != QChar(0xFDD0) && c != QChar(0xFDD1))
            out += c;
    }
    return out;
}

void TRichTextBuffer::SetSelText(const QString& text)
{
    QString lines = text;
    // CR LF is replaced first, then a lone CR, so "a\r\nb\rc" gives three lines, not four.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // Each line is sanitized on its own, so no newline reaches RichText::sanitized. insertText
    // then turns each "\n" into a new paragraph in the cursor's format.
    QStringList parts = lines.split(u'\n');
    for (QString& part : parts)
        part = RichText::sanitized(part);
    m_cursor.insertText(parts.join(u'\n'));
}

int TRichTextBuffer::CaretLine() const
{
    const QTextBlock caret = m_cursor.block();
    int line = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && block != caret; block = block.next())
        line += 1 + int(block.text().count(QChar::LineSeparator));
    const int inBlock = m_cursor.position() - caret.position();
    line += int(caret.text().left(inBlock).count(QChar::LineSeparator));
    return line;
}

int TRichTextBuffer::CaretColumn() const
{
    const QTextBlock caret = m_cursor.block();
    const int inBlock = m_cursor.position() - caret.position();
    const QString before = caret.text().left(inBlock);
    return int(before.size() - 1 - before.lastIndexOf(QChar::LineSeparator));
}

bool TRichTextBuffer::Modified() const
{
    return m_document->isModified();
}

void TRichTextBuffer::SetModified(bool modified)
{
    m_document->setModified(modified);
}

// --- attributes -----------------------------------------------------------------------------

TTextAttributes TRichTextBuffer::attributesOf(int start, int end, const QTextCursor& caret) const
{
    const QFont font = m_document->defaultFont();
    // An empty range reports the caret's format. Otherwise, every fragment overlapping [start,
    // end) is converted and combined with Intersect, walking blocks from the one holding start
    // until a block begins at or after end.
    if (start >= end) return TTextAttributes::FromFormat(caret.charFormat(), font);
    std::optional<TTextAttributes> result;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end) continue;
            const TTextAttributes a = TTextAttributes::FromFormat(fragment.charFormat(), font);
            if (!result)
                result = a;
            else
                result->Intersect(a);
        }
    }
    // A range that overlaps no fragment, such as one covering only empty paragraphs, falls back to
    // the caret's format.
    return result ? *result : TTextAttributes::FromFormat(caret.charFormat(), font);
}

void TRichTextBuffer::applyAttributes(int start, int end, const TTextAttributes& attributes)
{
    // With no range, the change goes to the cursor's format, so it applies to the text typed next.
    if (start >= end) {
        QTextCharFormat format = m_cursor.charFormat();
        attributes.ApplyTo(format);
        m_cursor.setCharFormat(format);
        return;
    }
    // New formats are gathered first and applied afterwards, since setting formats can change the
    // fragments the walk stands on. Each piece keeps its own fragment's format with ApplyTo's
    // changes, not one format for the whole range.
    struct TPiece
    {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<TPiece> pieces;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to) continue;
            QTextCharFormat format = fragment.charFormat();
            attributes.ApplyTo(format);
            pieces.push_back(TPiece{from, to, format});
        }
    }
    QTextCursor edit(m_document);
    // One edit block makes all the pieces a single undo step.
    edit.beginEditBlock();
    for (const TPiece& piece : pieces) {
        edit.setPosition(piece.start);
        edit.setPosition(piece.end, QTextCursor::KeepAnchor);
        edit.setCharFormat(piece.format);
    }
    edit.endEditBlock();
}

QTextCursor TRichTextBuffer::wordCursor() const
{
    // Only a caret inside a word has a word: at a word's end (just after typing it) or
    // between words, the attributes are those of the text typed next.
    QTextCursor word = m_cursor;
    word.clearSelection();
    const QString text = word.block().text();
    const int at = word.positionInBlock();
    auto inWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    // Only letters, digits and '_' count, and both neighbours of the caret must be such. In "cat",
    // a caret at 1 or 2 selects the word; at 0 or 3 an empty cursor is returned, which callers
    // treat as "use the caret's format".
    if (at <= 0 || at >= text.size() || !inWord(text[at - 1]) || !inWord(text[at])) return word;
    word.select(QTextCursor::WordUnderCursor);
    return word;
}

TTextAttributes TRichTextBuffer::SelAttributes() const
{
    return attributesOf(m_cursor.selectionStart(), m_cursor.selectionEnd(), m_cursor);
}

void TRichTextBuffer::SetSelAttributes(const TTextAttributes& attributes)
{
    applyAttributes(m_cursor.selectionStart(), m_cursor.selectionEnd(), attributes);
}

TTextAttributes TRichTextBuffer::WordAttributes() const
{
    const QTextCursor word = wordCursor();
    // The fallback is m_cursor's format, since the word cursor's selection was cleared or
    // replaced.
    return attributesOf(word.selectionStart(), word.selectionEnd(), m_cursor);
}

void TRichTextBuffer::SetWordAttributes(const TTextAttributes& attributes)
{
    const QTextCursor word = wordCursor();
    applyAttributes(word.selectionStart(), word.selectionEnd(), attributes);
}

TTextAttributes TRichTextBuffer::DefAttributes() const
{
    return TTextAttributes::FromFormat(m_defaultFormat, m_document->defaultFont());
}

void TRichTextBuffer::SetDefAttributes(const TTextAttributes& attributes)
{
    attributes.ApplyTo(m_defaultFormat);
    // Text without attributes of its own shows in the document's default font.
    const TTextAttributes current = DefAttributes();
    m_document->setDefaultFont(current.Font());
}

TParaAttributes TRichTextBuffer::Paragraph() const
{
    // Starts at the selection's first block and intersects each block after it up to the one
    // holding selectionEnd; with only a caret, these are the same block.
    QTextBlock block = m_document->findBlock(m_cursor.selectionStart());
    const QTextBlock last = m_document->findBlock(m_cursor.selectionEnd());
    TParaAttributes result = TParaAttributes::FromBlock(block);
    while (block.isValid() && block != last) {
        block = block.next();
        if (block.isValid()) result.Intersect(TParaAttributes::FromBlock(block));
    }
    return result;
}

void TRichTextBuffer::SetParagraph(const TParaAttributes& a)
{
    std::vector<QTextBlock> blocks;
    const QTextBlock last = m_document->findBlock(m_cursor.selectionEnd());
    for (QTextBlock block = m_document->findBlock(m_cursor.selectionStart()); block.isValid();
         block = block.next()) {
        blocks.push_back(block);
        if (block == last) break;
    }
    QTextCursor edit(m_document);
    edit.beginEditBlock();
    // The list that newly numbered blocks go to, so consecutive blocks numbered in one call form
    // one list. The first such block may take over the list just before it when that list has the
    // same style.
    QTextList* joined = nullptr;
    for (const QTextBlock& block : blocks) {
        TParaAttributes now = TParaAttributes::FromBlock(block);
        edit.setPosition(block.position());
        // Bullets and numbering first: they decide the indents that follow.
        if (a.Fields & TParaField::Numbering) {
            QTextList* list = block.textList();
            if (a.Numbering == TNumbering::None) {
                if (list) list->remove(block);
                now.LeftIndent = 0;
            } else {
                const QTextListFormat::Style style = styleOf(a.Numbering);
                // A block already in a list of the wanted style stays there; one in a list of
                // another style leaves that list first.
                if (!list || list->format().style() != style) {
                    if (list) list->remove(block);
                    if (!joined) {
                        const QTextBlock previous = block.previous();
                        if (previous.isValid() && previous.textList() &&
                            previous.textList()->format().style() == style)
                            joined = previous.textList();
                    }
                    if (joined) {
                        joined->add(block);
                    } else {
                        QTextListFormat format;
                        format.setStyle(style);
                        format.setIndent(0);
                        // createList makes a new list from the block at edit, which was moved
                        // there above; later blocks in this call then join that list.
                        joined = edit.createList(format);
                    }
                }
                // Removing numbering sets the left indent to 0, and numbered paragraphs keep at
                // least 10 points of left indent, which becomes the hanging indent below.
                now.LeftIndent = std::max(now.LeftIndent, 10.0);
            }
        }
        QTextBlockFormat format = block.blockFormat();
        if (a.Fields & TParaField::Alignment) {
            switch (a.Alignment) {
            case TParaAlignment::Left:
                format.setAlignment(Qt::AlignLeft);
                break;
            case TParaAlignment::Right:
                format.setAlignment(Qt::AlignRight);
                break;
            case TParaAlignment::Center:
                format.setAlignment(Qt::AlignHCenter);
                break;
            case TParaAlignment::Justify:
                format.setAlignment(Qt::AlignJustify);
                break;
            }
        }
        if (a.Fields & TParaField::FirstIndent) now.FirstIndent = a.FirstIndent;
        if (a.Fields & TParaField::LeftIndent) now.LeftIndent = a.LeftIndent;
        if (a.Fields & TParaField::RightIndent) now.RightIndent = a.RightIndent;
        RichText::TIndents indents;
        // Indents go to setIndents in twips (20 per point) as a hanging indent. For example,
        // FirstIndent 5 and LeftIndent 10 give left 300 and first -200, so the first line starts
        // at 100 twips and the others at 300.
        indents.left = int(std::lround((now.FirstIndent + now.LeftIndent) * 20));
        indents.first = int(std::lround(-now.LeftIndent * 20));
        indents.right = int(std::lround(now.RightIndent * 20));
        // Read again after the numbering step, so a block just added or removed counts as it is
        // now. A list block also passes its list's indent times the document's indentWidth; other
        // blocks pass 0.
        const QTextList* list = block.textList();
        RichText::setIndents(format, indents, list != nullptr,
                             list ? list->format().indent() * m_document->indentWidth() : 0);
        // Negative spacing is raised to 0 before conversion to pixels.
        if (a.Fields & TParaField::SpaceBefore)
            format.setTopMargin(RichText::pointsToPixels(std::max(0.0, a.SpaceBefore)));
        if (a.Fields & TParaField::SpaceAfter)
            format.setBottomMargin(RichText::pointsToPixels(std::max(0.0, a.SpaceAfter)));
        if (a.Fields & TParaField::LineSpacing) {
            switch (a.LineSpacingRule) {
            case TLineSpacingRule::Single:
                format.setLineHeight(100, QTextBlockFormat::SingleHeight);
                break;
            case TLineSpacingRule::OneAndHalf:
                format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
                break;
            case TLineSpacingRule::Double:
                format.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
                break;
            case TLineSpacingRule::AtLeast:
                format.setLineHeight(RichText::pointsToPixels(a.LineSpacing),
                                     QTextBlockFormat::MinimumHeight);
                break;
            case TLineSpacingRule::Exactly:
                format.setLineHeight(RichText::pointsToPixels(a.LineSpacing), QTextBlockFormat::FixedHeight);
                break;
            case TLineSpacingRule::Multiple:
                // LineSpacing here is a factor, so 1.2 gives a proportional height of 120.
                format.setLineHeight(a.LineSpacing * 100, QTextBlockFormat::ProportionalHeight);
                break;
            }
        }
        // Indents are always rewritten, from the block's own values where Fields leaves them out;
        // alignment, spacing and line height keep the block's values unless selected.
        edit.setBlockFormat(format);
    }
    edit.endEditBlock();
}
