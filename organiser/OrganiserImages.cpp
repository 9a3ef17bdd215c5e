/*
 * Paints the organiser's small pictures at run time on transparent 16 x 16 pixmaps, using
 * antialiased QPainter strokes. A few helpers draw the shared pieces: a bordered paper sheet,
 * ruled text lines and a bold letter A. The tree() switch combines them into one picture per
 * TTreeImage value, and TreeImage wraps that picture in an icon. HeaderGlyph draws the header
 * strip's glyphs by index and reuses the Chapter tree picture for index 2. Every picture starts
 * from blank(), so pixels left unpainted stay transparent.
 */
#include "organiser/OrganiserImages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kPaper(0xfd, 0xfd, 0xf8);
const QColor kRule(0x8a, 0x96, 0xa3);
const QColor kRed(0xc8, 0x20, 0x20);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kBlue(0x2f, 0x6f, 0xb8);
const QColor kYellow(0xe8, 0xc0, 0x6a);

// Fills the pixmap with transparency first, because a new QPixmap's contents are undefined until
// something is drawn on it.
QPixmap blank()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Leaves the ink pen and paper brush set on the painter, so callers set their own before drawing
// anything else.
void sheet(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
}

void ruled(QPainter& p, const QRectF& r, qreal from, int count)
{
    p.setPen(QPen(kRule, 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(r.left() + 2, from + i * 2.5), QPointF(r.right() - 2, from + i * 2.5));
}

// The font's pixel size is the box height truncated to an int, so a box 8 high gives an 8-pixel
// letter, centred in the box. The font and pen stay set on the painter afterwards.
void letterA(QPainter& p, const QRectF& box, const QColor& colour)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(int(box.height()));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("A"));
}

// A value with no case leaves the pixmap blank. Coordinates ending in .5 put 1-pixel strokes on
// pixel centres, so antialiasing does not smear them across two pixels.
QPixmap tree(TTreeImage which)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case TTreeImage::Book: // a closed book
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x8b, 0x1e, 0x2e));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 12.5, 9, 2));
        p.setPen(QPen(kYellow, 1));
        p.drawLine(QPointF(6, 5), QPointF(11, 5));
        break;
    case TTreeImage::Section: // a page with a large letter A and lines of text
        sheet(p, QRectF(2.5, 0.5, 11, 15));
        letterA(p, QRectF(2.5, 1, 7, 8), kInk);
        // The rules start at 10.5, below the letter's box that ends at y 9, so the text lines do
        // not cross the A.
        ruled(p, QRectF(2.5, 0.5, 11, 15), 10.5, 2);
        break;
    case TTreeImage::Chapter: // a note pad with a red letter A
        sheet(p, QRectF(2.5, 2.5, 11, 13));
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBlue);
        // The blue strip spans y 0.5 to 3, overlapping the sheet that starts at 2.5, so it covers
        // the sheet's top border.
        p.drawRect(QRectF(2.5, 0.5, 11, 2.5));
        letterA(p, QRectF(3, 4, 10, 11), kRed);
        break;
    case TTreeImage::Baggage: { // a page with coloured shapes
        sheet(p, QRectF(1.5, 0.5, 13, 15));
        // Clearing the pen once draws all three shapes without outlines.
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QRectF(3, 2, 5, 5));
        p.setBrush(kGreen);
        p.drawRect(QRectF(8.5, 7.5, 4.5, 4.5));
        p.setBrush(kBlue);
        QPainterPath triangle;
        triangle.moveTo(3, 14);
        triangle.lineTo(6, 9);
        triangle.lineTo(9, 14);
        triangle.closeSubpath();
        p.drawPath(triangle);
        break;
    }
    case TTreeImage::BaggageFile: // a small file picture
        sheet(p, QRectF(4.5, 3.5, 8, 10));
        ruled(p, QRectF(4.5, 3.5, 8, 10), 6.5, 3);
        break;
    }
    return pixmap;
}

} // namespace

// Repaints the picture on every call; nothing is cached.
QIcon TreeImage(TTreeImage which)
{
    return QIcon(tree(which));
}

// An index with no case, such as a negative value or one above 5, returns a blank transparent
// pixmap.
QPixmap HeaderGlyph(int index)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: { // a folder with a green arrow
        p.setPen(QPen(kInk, 1));
        p.setBrush(kYellow);
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.setPen(QPen(kGreen, 2));
        // The shaft runs from inside the folder to the top-right corner, and the next two strokes
        // from that corner form the arrow's head.
        p.drawLine(QPointF(8, 9), QPointF(14.5, 2.5));
        p.drawLine(QPointF(14.5, 2.5), QPointF(10.5, 2.5));
        p.drawLine(QPointF(14.5, 2.5), QPointF(14.5, 6.5));
        break;
    }
    case 1: { // a list with a mouse pointer
        sheet(p, QRectF(1.5, 1.5, 10, 13));
        ruled(p, QRectF(1.5, 1.5, 10, 13), 4.5, 4);
        QPainterPath arrow;
        // The pointer's tip at (9, 7) sits over the ruled lines, and its white fill hides the
        // rules beneath it.
        arrow.moveTo(9, 7);
        arrow.lineTo(9, 15);
        arrow.lineTo(11, 13);
        arrow.lineTo(13, 15.5);
        arrow.lineTo(14, 14.5);
        arrow.lineTo(12, 12);
        arrow.lineTo(14.5, 12);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::black, 0.8));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case 2: // a note pad with a red letter A
        // Draws the Chapter tree picture whole at the origin, so both places show the same note
        // pad.
        p.drawPixmap(0, 0, tree(TTreeImage::Chapter));
        break;
    case 3:   // an up-and-down arrow
    case 5: { // a down arrow
        p.setPen(QPen(kInk, 1.6));
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(8, 14), QPointF(4.5, 10.5));
        p.drawLine(QPointF(8, 14), QPointF(11.5, 10.5));
        // Index 3 adds an upward head at the top of the same shaft; index 5 keeps only the lower
        // head.
        if (index == 3) {
            p.drawLine(QPointF(8, 2), QPointF(4.5, 5.5));
            p.drawLine(QPointF(8, 2), QPointF(11.5, 5.5));
        }
        break;
    }
    case 4: // a page with a heading
        sheet(p, QRectF(2.5, 0.5, 11, 15));
        p.setPen(QPen(kBlue, 2));
        p.drawLine(QPointF(4.5, 3.5), QPointF(11.5, 3.5));
        // The rules start at 7, below the blue heading at 3.5, giving lines at 7, 9.5 and 12.
        ruled(p, QRectF(2.5, 0.5, 11, 15), 7, 3);
        break;
    default:
        break;
    }
    return pixmap;
}
