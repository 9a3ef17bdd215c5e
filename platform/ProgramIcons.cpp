/*
 * Draws the program pictures with QPainter into square images on a transparent ground, placing
 * every shape by fractions of the rectangle it is given so that one drawing serves every size.
 * DrawProgramIcon leaves a margin and combines the helpers: a closed book with a pen for Author,
 * an open book for Reader, and a page with a small closed book for Project. ProgramIcon puts eight
 * sizes of one picture into a QIcon.
 */
#include "platform/ProgramIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 64-unit square, scaled to the size asked for.
void drawOpenBook(QPainter& p, const QRectF& r, const QColor& cover)
{
    // The spine runs down the middle from 12 % below the top, lower than the outer corners of the
    // pages, so the open pages rise toward their edges.
    const qreal w = r.width(), h = r.height();
    const QPointF spineTop(r.center().x(), r.top() + h * 0.12);
    const QPointF spineBottom(r.center().x(), r.bottom());
    // The cover behind the pages.
    QPainterPath back;
    // The cover outline curves in toward the spine at top and bottom and reaches further down than
    // the pages, so it shows as a rim around them.
    back.moveTo(r.left(), r.top() + h * 0.14);
    back.quadTo(r.left() + w * 0.25, r.top() + h * 0.02, spineTop.x(), spineTop.y() + h * 0.04);
    back.quadTo(r.right() - w * 0.25, r.top() + h * 0.02, r.right(), r.top() + h * 0.14);
    back.lineTo(r.right(), r.bottom() - h * 0.02);
    back.quadTo(r.right() - w * 0.25, r.bottom() - h * 0.1, spineBottom.x(), spineBottom.y());
    back.quadTo(r.left() + w * 0.25, r.bottom() - h * 0.1, r.left(), r.bottom() - h * 0.02);
    back.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(cover);
    p.drawPath(back);
    // Two pages.
    for (int side : {-1, 1}) {
        const qreal outer = side < 0 ? r.left() + w * 0.05 : r.right() - w * 0.05;
        QPainterPath page;
        page.moveTo(spineTop);
        page.quadTo(QPointF((spineTop.x() + outer) / 2, r.top() - h * 0.02),
                    QPointF(outer, r.top() + h * 0.06));
        page.lineTo(outer, r.bottom() - h * 0.1);
        page.quadTo(QPointF((spineTop.x() + outer) / 2, r.bottom() - h * 0.18),
                    QPointF(spineBottom.x(), spineBottom.y() - h * 0.04));
        page.closeSubpath();
        // A horizontal gradient, light at the outer edge and darker toward the spine; both y
        // coordinates are 0 because only x matters.
        QLinearGradient shade(QPointF(outer, 0), QPointF(spineTop.x(), 0));
        shade.setColorAt(0, QColor(255, 253, 245));
        shade.setColorAt(1, QColor(226, 219, 200));
        p.setBrush(shade);
        // The outline is w/64 wide but never under one pixel: at size 64 the rectangle is 56.32
        // wide, giving 1.0, and at size 256 it is 225.28 wide, giving 3.52.
        p.setPen(QPen(QColor(120, 110, 90), std::max<qreal>(1.0, w / 64)));
        p.drawPath(page);
        // Lines of text, where the size leaves room for them.
        if (w >= 24) {
            p.setPen(QPen(QColor(150, 150, 160), std::max<qreal>(1.0, w / 48), Qt::SolidLine, Qt::RoundCap));
            for (int line = 0; line < 4; ++line) {
                // The lines sit at 25, 39, 53 and 67 % of the height, inset 8 % of the width from
                // the spine and from the outer edge, with the spine end 2 % lower so that they
                // slope with the page.
                const qreal y = r.top() + h * (0.25 + line * 0.14);
                const qreal a = spineTop.x() + side * w * 0.08;
                const qreal b = outer - side * w * 0.08;
                p.drawLine(QPointF(a, y + h * 0.02), QPointF(b, y));
            }
        }
    }
}

void drawClosedBook(QPainter& p, const QRectF& r)
{
    const qreal w = r.width(), h = r.height();
    // Pages seen from the side, then the cover.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 240, 225));
    // The pages are drawn first and offset right and down, so only their edge shows beyond the
    // cover and gives the book its thickness.
    p.drawRoundedRect(QRectF(r.left() + w * 0.14, r.top() + h * 0.06, w * 0.7, h * 0.88), w * 0.04, w * 0.04);
    QLinearGradient cover(r.topLeft(), r.bottomRight());
    cover.setColorAt(0, QColor(176, 42, 48));
    cover.setColorAt(1, QColor(112, 20, 30));
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top(), w * 0.7, h * 0.9), w * 0.06, w * 0.06);
    p.setBrush(QColor(90, 14, 22));
    p.drawRect(QRectF(r.left() + w * 0.08, r.top(), w * 0.1, h * 0.9));
    // A label on the cover.
    p.setBrush(QColor(240, 200, 110));
    p.drawRoundedRect(QRectF(r.left() + w * 0.28, r.top() + h * 0.18, w * 0.4, h * 0.14), w * 0.02, w * 0.02);
}

void drawPen(QPainter& p, const QRectF& r)
{
    const qreal w = r.width();
    // restore undoes the translation and rotation, so the caller's later drawing is not turned.
    p.save();
    p.translate(r.left() + w * 0.62, r.top() + r.height() * 0.78);
    // After the -45 degree turn the x axis points up and right: the body runs from the pivot
    // toward the top right, and the nib's point, at -0.7 thick, faces down and left.
    p.rotate(-45);
    const qreal len = w * 0.62, thick = w * 0.13;
    p.setPen(QPen(QColor(30, 30, 40), std::max<qreal>(1.0, w / 64)));
    p.setBrush(QColor(40, 90, 160));
    p.drawRoundedRect(QRectF(thick * 0.5, -thick / 2, len, thick), thick * 0.3, thick * 0.3);
    QPainterPath nib;
    nib.moveTo(thick * 0.5, -thick / 2);
    nib.lineTo(-thick * 0.7, 0);
    nib.lineTo(thick * 0.5, thick / 2);
    nib.closeSubpath();
    p.setBrush(QColor(230, 180, 60));
    p.drawPath(nib);
    p.restore();
}

void drawPage(QPainter& p, const QRectF& r)
{
    const qreal w = r.width();
    // The fold is a square 22 % of the width: the outline cuts off the top right corner, and the
    // grey triangle drawn afterwards fills it.
    const qreal fold = w * 0.22;
    QPainterPath page;
    page.moveTo(r.left() + w * 0.14, r.top());
    page.lineTo(r.right() - w * 0.14 - fold, r.top());
    page.lineTo(r.right() - w * 0.14, r.top() + fold);
    page.lineTo(r.right() - w * 0.14, r.bottom());
    page.lineTo(r.left() + w * 0.14, r.bottom());
    page.closeSubpath();
    p.setPen(QPen(QColor(110, 110, 120), std::max<qreal>(1.0, w / 64)));
    p.setBrush(QColor(252, 252, 250));
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(r.right() - w * 0.14 - fold, r.top());
    corner.lineTo(r.right() - w * 0.14 - fold, r.top() + fold);
    corner.lineTo(r.right() - w * 0.14, r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(215, 215, 220));
    p.drawPath(corner);
}

} // namespace

QImage DrawProgramIcon(TProgramIcon kind, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is 6 % on each side: 3.84 pixels at size 64, which leaves a 56.32 square.
    const qreal m = size * 0.06;
    const QRectF r(m, m, size - 2 * m, size - 2 * m);
    switch (kind) {
    case TProgramIcon::Author:
        drawClosedBook(p, QRectF(r.left(), r.top(), r.width() * 0.9, r.height()));
        drawPen(p, r);
        break;
    case TProgramIcon::Reader:
        drawOpenBook(p, QRectF(r.left(), r.top() + r.height() * 0.12, r.width(), r.height() * 0.76),
                     QColor(28, 110, 120));
        break;
    case TProgramIcon::Project:
        drawPage(p, r);
        // The book fills 30 to 80 % across and 42 to 92 % down, leaving the page's folded corner
        // visible.
        drawClosedBook(p, QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.42, r.width() * 0.5,
                                 r.height() * 0.5));
        break;
    }
    return image;
}

QIcon ProgramIcon(TProgramIcon kind)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(kind, size)));
    return icon;
}

QString ProgramIconName(TProgramIcon kind)
{
    switch (kind) {
    case TProgramIcon::Author:
        return QStringLiteral("tarnwick-pro");
    case TProgramIcon::Reader:
        return QStringLiteral("tarnwick-reader");
    case TProgramIcon::Project:
        return QStringLiteral("application-x-tarnwickpro-twk");
    }
    return {};
}
