/*
 * Paints the tool-bar pictures with QPainter instead of loading image files. ToolIcon hands a
 * lambda to DrawnIcon, which runs it once into a 1x and once into a 2x pixmap. draw chooses the
 * picture, and the helpers page, lines and book draw the shapes that several pictures share. Every
 * picture is drawn in 24 by 24 device-independent units.
 */
#include "platform/ToolIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kPaper(0xfd, 0xfd, 0xf8);
const QColor kAccent(0x2f, 0x6f, 0xb8);
const QColor kWarm(0xd9, 0x8a, 0x1e);

// A sheet filling r, its top-right corner cut off 5 units along each edge, with two strokes
// marking the fold.
void page(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1.2));
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

// Draws `count` rules 3 units apart, the first 8 units below r's top, each inset 3 units from both
// sides. For a top of 2 and a count of 4 they fall at y 10, 13, 16 and 19.
void lines(QPainter& p, const QRectF& r, int count)
{
    p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1));
    for (int i = 0; i < count; ++i) {
        const qreal y = r.top() + 8 + i * 3;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

// A cover in `cover` with a paper strip 3 units high along its bottom, starting 3 units in from
// the left, and one paper-coloured stroke 5 units below the top.
void book(QPainter& p, const QRectF& r, const QColor& cover)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(cover);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(r.left() + 3, r.bottom() - 3, r.width() - 3, 3));
    p.setPen(QPen(kPaper, 1));
    p.drawLine(QPointF(r.left() + 6, r.top() + 5), QPointF(r.right() - 3, r.top() + 5));
}

void draw(QPainter& p, TToolIcon which)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case TToolIcon::New:
        // The plus sign crosses at (17, 19), over the page's lower-right corner, so it is drawn
        // after the page.
        page(p, QRectF(5, 2, 14, 19));
        p.setPen(QPen(kWarm, 2));
        p.drawLine(QPointF(17, 15), QPointF(17, 23));
        p.drawLine(QPointF(13, 19), QPointF(21, 19));
        break;
    case TToolIcon::Open: {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0xe8, 0xc0, 0x6a));
        p.drawRect(QRectF(2, 6, 17, 14));
        QPainterPath flap;
        flap.moveTo(4, 20);
        flap.lineTo(8, 10);
        flap.lineTo(22, 10);
        flap.lineTo(19, 20);
        flap.closeSubpath();
        p.setBrush(QColor(0xf5, 0xd7, 0x8e));
        p.drawPath(flap);
        break;
    }
    case TToolIcon::Save:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(QColor(0xdd, 0xe6, 0xf0));
        p.drawRect(QRectF(6, 13, 12, 8));
        break;
    case TToolIcon::Print:
        // The page goes first so that the printer body, painted after it, hides the page's bottom
        // edge. The output sheet then overlaps the body's bottom, and its one rule falls at y 17
        // (9 + 8).
        page(p, QRectF(7, 2, 10, 9));
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0x9a, 0xa5, 0xb1));
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(6, 15, 12, 7));
        lines(p, QRectF(6, 9, 12, 7), 1);
        break;
    case TToolIcon::InsertText:
        page(p, QRectF(4, 2, 14, 19));
        lines(p, QRectF(4, 2, 14, 19), 4);
        p.setPen(QPen(kWarm, 2.2));
        // An arrow whose two head strokes meet at (14, 16), pointing down and to the left onto the
        // page's rules.
        p.drawLine(QPointF(20, 10), QPointF(14, 16));
        p.drawLine(QPointF(14, 16), QPointF(14, 12));
        p.drawLine(QPointF(14, 16), QPointF(18, 16));
        break;
    case TToolIcon::ArrangeChapters:
        // Three rows 7 units apart, at y 3, 10 and 17, each a square and a line; only the middle
        // square takes kWarm.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(i == 1 ? kWarm : kAccent);
            p.drawRect(QRectF(3, 3 + i * 7, 5, 5));
            p.setPen(QPen(kInk, 1.4));
            p.drawLine(QPointF(10, 5.5 + i * 7), QPointF(21, 5.5 + i * 7));
        }
        break;
    case TToolIcon::EditBaggage:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0x9b, 0x5b, 0x2e));
        p.drawRoundedRect(QRectF(3, 8, 18, 13), 2, 2);
        // The handle is only outlined, and it overlaps the top of the case by one unit.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8, 4, 8, 5), 1.5, 1.5);
        p.setPen(QPen(QColor(0xe8, 0xc0, 0x6a), 1.6));
        p.drawLine(QPointF(3, 13), QPointF(21, 13));
        break;
    case TToolIcon::BookPrefs:
        book(p, QRectF(3, 3, 13, 18), kAccent);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0xc8, 0xcd, 0xd3));
        // A disc of radius 5 with a paper hole of radius 1.8, both centred at (17, 16) over the
        // book's lower-right part.
        p.drawEllipse(QPointF(17, 16), 5, 5);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(17, 16), 1.8, 1.8);
        break;
    case TToolIcon::CreateBook:
        book(p, QRectF(4, 3, 14, 18), QColor(0x2e, 0x8b, 0x57));
        p.setPen(QPen(kWarm, 1.6));
        p.drawLine(QPointF(19, 2), QPointF(19, 8));
        p.drawLine(QPointF(16, 5), QPointF(22, 5));
        p.drawLine(QPointF(17, 3), QPointF(21, 7));
        p.drawLine(QPointF(21, 3), QPointF(17, 7));
        break;
    case TToolIcon::Help: {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kPaper);
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case TToolIcon::Object:
        page(p, QRectF(5, 2, 14, 19));
        p.setPen(QPen(kInk, 1));
        p.setBrush(kWarm);
        p.drawRect(QRectF(8, 11, 8, 7));
        p.setBrush(Qt::NoBrush);
        // An arrow pointing up from the top of the box: a shaft from y 11 to y 7 and two head
        // strokes meeting at (12, 7).
        p.drawLine(QPointF(12, 11), QPointF(12, 7));
        p.drawLine(QPointF(10, 9), QPointF(12, 7));
        p.drawLine(QPointF(14, 9), QPointF(12, 7));
        break;
    }
}

} // namespace

QIcon DrawnIcon(QSize size, const std::function<void(QPainter&)>& paint)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        // The pixmap has size times scale real pixels. The device pixel ratio lets `paint` keep
        // drawing in device-independent units at both scales.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ToolIcon(TToolIcon which)
{
    return DrawnIcon(QSize(24, 24), [which](QPainter& p) { draw(p, which); });
}
