/*
 * Finds the list paragraphs whose lists start at a number other than 1, keeps those blocks
 * together with the marks RichText::listMark gives them, and paints those marks where Qt's layout
 * draws its own. Refresh fills m_blocks and m_texts in step, one entry per paragraph, and Covers
 * and Draw only read them, so Refresh has to run after each change for them to be current.
 * markPlace works out from a block's layout and first line where Qt puts a mark of a given text.
 * Draw uses it both for the mark drawn here and for the box of Qt's own mark under a selection.
 */
#include "richtext/ListMarks.h"

#include "richtext/RichText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

namespace {

// Only these five styles carry a number; bullet styles and an undefined style have no first number
// to differ.
bool numbered(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

// A list whose first number is not Qt's.
bool startsElsewhere(const QTextList& list)
{
    // A list without the ListStart property counts as starting at 1, which is how Qt numbers it,
    // so it is left to Qt.
    const QTextListFormat format = list.format();
    return numbered(format.style()) && format.hasProperty(RichText::ListStart) &&
           format.intProperty(RichText::ListStart) != 1;
}

// Where and in what font Qt draws a paragraph's mark of the given text.
struct TMarkPlace
{
    QFont font;
    QRectF rect;  // the box Qt fills for a selected mark
    QPointF text; // where the mark's text layout is drawn
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

std::optional<TMarkPlace> markPlace(const QTextBlock& block, const QString& text)
{
    const QTextLayout* layout = block.layout();
    const QAbstractTextDocumentLayout* documentLayout = block.document()->documentLayout();
    // When there is no layout yet or no laid-out line, there is no place, and Draw shows nothing
    // for the paragraph.
    if (!layout || layout->lineCount() == 0) return std::nullopt;
    // The block's rectangle starts at the layout's position in document coordinates.
    const QRectF bounds = documentLayout->blockBoundingRect(block);
    if (bounds.isNull()) return std::nullopt;
    TMarkPlace place;
    place.font = block.charFormat().font();
    // The font is resolved for the layout's paint device, so its metrics match the resolution the
    // layout measures in.
    if (QPaintDevice* device = documentLayout->paintDevice()) place.font = QFont(place.font, device);
    const QFontMetrics metrics(place.font);
    const QTextLine first = layout->lineAt(0);
    place.direction = block.textDirection();
    QPointF pos = bounds.topLeft().toPoint();
    const QRectF line = first.naturalTextRect();
    pos += line.topLeft().toPoint();
    if (place.direction == Qt::RightToLeft) pos.rx() += line.width();
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // In left-to-right text the box ends one space before the first line's left edge: with the
    // line at x 40, a space 4 wide and a mark 12 wide, shift is -16 and the box runs from 24 to
    // 36. In right-to-left text pos sits at the line's right edge and the box starts one space
    // after it.
    qreal shift = metrics.horizontalAdvance(QLatin1Char(' '));
    if (place.direction == Qt::LeftToRight) shift = -shift - size.width();
    place.rect = QRectF(pos, size).translated(shift, 0);
    place.text = QPointF(place.rect.left(), pos.y());
    return place;
}

} // namespace

QString TListMarks::QtMark(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    // A paragraph outside any list has no mark and gives an empty string.
    return list ? list->itemText(block) : QString();
}

bool TListMarks::Differs(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    return list && startsElsewhere(*list);
}

void TListMarks::Refresh()
{
    // Both vectors are rebuilt together, so m_texts[i] is always the mark of m_blocks[i].
    m_blocks.clear();
    m_texts.clear();
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        if (const QTextList* list = block.textList(); list && startsElsewhere(*list)) {
            m_blocks.push_back(block);
            m_texts.push_back(RichText::listMark(block));
        }
}

void TListMarks::HideLayoutMarks(QTextDocument& document) const
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (QTextList* list = block.textList(); list && startsElsewhere(*list)) {
            QTextListFormat format = list->format();
            // Once the first paragraph of a list has changed the list's format, the list no longer
            // passes startsElsewhere, so its other paragraphs leave it alone.
            format.setStyle(QTextListFormat::ListStyleUndefined);
            list->setFormat(format);
        }
}

QList<QAbstractTextDocumentLayout::Selection> TListMarks::Covers() const
{
    QList<QAbstractTextDocumentLayout::Selection> covers;
    // All covers share this one format, and the marker property on it is what
    // TListMarkDisplay::WithCovers filters on.
    QTextCharFormat none;
    none.setProperty(kCoverProperty, true);
    for (const QTextBlock& block : m_blocks) {
        // A stored block may have gone invalid through a change made since Refresh, and such a
        // block is skipped.
        if (!block.isValid()) continue;
        // From the end of the paragraph before to after the first character: the layout
        // takes it for a selection over the paragraph's start.
        QTextCursor cursor(const_cast<QTextDocument*>(&m_document));
        // A paragraph at 120 gets a cover from 119 to 121. The first paragraph's cover starts at
        // 0, and the end is held to characterCount() - 1, the last position a cursor can take.
        cursor.setPosition(std::max(0, block.position() - 1));
        cursor.setPosition(std::min(block.position() + 1, m_document.characterCount() - 1),
                           QTextCursor::KeepAnchor);
        covers.append({cursor, none});
    }
    return covers;
}

void TListMarks::Draw(QPainter& painter, const QRectF& clip, const QPalette& palette,
                      const QTextCursor* selection) const
{
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const QTextBlock& block = m_blocks[i];
        // This skips paragraphs that became invalid, were made invisible, or left their list since
        // Refresh.
        if (!block.isValid() || !block.isVisible() || !block.textList()) continue;
        const QString& text = m_texts[i];
        const auto place = markPlace(block, text);
        // Only the vertical extent is checked against the clip; a mark outside it on both sides is
        // not drawn.
        if (!place || place->rect.top() > clip.bottom() || place->rect.bottom() < clip.top()) continue;
        // The selection has to start before the paragraph and reach past its first character. This
        // is the same span a cover takes, so the mark shows highlighted when the paragraph's start
        // lies inside the selection.
        const bool selected = selection && selection->hasSelection() &&
                              selection->selectionStart() < block.position() &&
                              selection->selectionEnd() >= block.position() + 1;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected) {
            // Qt shows its own mark in a selection's colours: its box is covered first.
            if (const auto own = markPlace(block, QtMark(block)))
                painter.fillRect(own->rect.adjusted(-1, 0, 1, 0), palette.brush(QPalette::Highlight));
            painter.fillRect(place->rect, palette.brush(QPalette::Highlight));
            painter.setPen(QPen(palette.brush(QPalette::HighlightedText), 0));
        } else {
            QBrush foreground = block.charFormat().foreground();
            // A paragraph whose format sets no foreground brush takes the palette's text colour.
            if (foreground == Qt::NoBrush) foreground = palette.text();
            painter.setPen(QPen(foreground, 0));
        }
        // The layout uses the document's paint device, so its glyphs agree with the metrics
        // markPlace took from the same device's font.
        QTextLayout layout(text, place->font, block.document()->documentLayout()->paintDevice());
        layout.setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(place->direction);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // With leading included, the line is as tall as the font's line spacing, the same height
        // markPlace gives the box.
        if (line.isValid()) line.setLeadingIncluded(true);
        layout.endLayout();
        layout.draw(&painter, place->text);
        painter.restore();
    }
}
