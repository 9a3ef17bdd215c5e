/*
 * RulerMath converts between points and pixels at 4/3 pixels a point and turns a released marker's
 * centre into an indent. TRuler keeps each marker's left edge in m_left and paints a scale line
 * with ticks and three triangles. A left press on a marker calls MarkerDown, mouse moves call
 * MarkerMove, and the release calls MarkerUp. While dragging, GuideMoved reports the marker's
 * centre; on release it reports -1, followed by MarkerReleased with the final centre. The owner
 * places the markers with SetMarkerCentre and is told to place them again on Resized.
 */
#include "editor/Ruler.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace RulerMath {

int PointsToPixels(double points)
{
    // For example 36 pt gives 48 px, and 10 pt gives 13.33, rounded to 13 px.
    return int(std::lround(points * 4.0 / 3.0));
}

int PixelsToPoints(int pixels)
{
    // For example 13 px gives 9.75, rounded to 10 pt, so 10 pt survives a round trip through
    // pixels.
    return int(std::lround(pixels * 3.0 / 4.0));
}

int DragLeft(int mouseX, int dragOffset, int rulerWidth)
{
    // For example, width 300 and offset 5: mouse 400 gives min(395, 290) = 290, and mouse 2 gives
    // max(0, -3) = 0, so the whole marker stays on the ruler.
    return std::max(0, std::min(mouseX - dragOffset, rulerWidth - 2 * dragOffset));
}

double FirstIndentAt(int centre, int rectLeft)
{
    // A centre left of the rectangle gives a negative distance, which is clamped to 0.
    return std::max(0, PixelsToPoints(centre - rectLeft));
}

double LeftIndentAt(int centre, int rectLeft, double firstIndent)
{
    // The result is measured from the first indent: 48 px from rectLeft is 36 pt, so with a first
    // indent of 12 it gives 24. With the centre 8 px left of rectLeft it gives -6 - 12 = -18,
    // which is raised to -12, the rectangle's left edge.
    return std::max(-firstIndent, PixelsToPoints(centre - rectLeft) - firstIndent);
}

double RightIndentAt(int centre, int rectRight)
{
    // The right indent is measured inward from the rectangle's right edge.
    return std::max(0, PixelsToPoints(rectRight - centre));
}

} // namespace RulerMath

TRuler::TRuler(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Ruler"));
    setFixedHeight(26);
    setToolTip(QStringLiteral("Drag the markers to set the first-line, left and right indents"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    setFont(font);
}

QRect TRuler::markerRect(Marker marker) const
{
    // The first-line marker occupies y 2 to 12, above the scale line at 13; the other two occupy y
    // 14 to 24 of the 26-pixel height.
    const int top = marker == FirstInd ? 2 : 14;
    return QRect(m_left[marker], top, kMarkerWidth, 10);
}

void TRuler::SetMarkerCentre(Marker marker, int x)
{
    m_left[marker] = x - kMarkerWidth / 2;
    update();
}

void TRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The line spans the ruler less 4 pixels on each side, with a tick every quarter inch.
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(ink);
    p.drawLine(4, 13, width() - 5, 13);
    for (int i = 0; 4 + i * 24 < width() - 4; ++i) {
        const int x = 4 + i * 24;
        // Every fourth tick, one per 96 pixels, is 6 pixels tall; the rest are 3.
        const int h = i % 4 == 0 ? 6 : 3;
        p.drawLine(x, 13 - h, x, 13);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Highlight));
    for (int m = FirstInd; m <= RightInd; ++m) {
        const QRectF r = markerRect(Marker(m));
        QPolygonF shape;
        // The first-line triangle points down at the line, and the lower triangles point up at it.
        if (m == FirstInd)
            shape << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom());
        else
            shape << r.bottomLeft() << r.bottomRight() << QPointF(r.center().x(), r.top());
        p.drawPolygon(shape);
    }
}

void TRuler::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Resized();
}

void TRuler::MarkerDown(Marker marker, int mouseX)
{
    m_drag = marker;
    // The offset is half the marker width, so the reported guide is the marker's centre.
    m_offset = kMarkerWidth / 2;
    // The press re-centres the marker under the mouse, clamped only at the left edge; the later
    // moves clamp both ends.
    m_left[marker] = std::max(0, mouseX - m_offset);
    update();
    emit GuideMoved(m_left[marker] + m_offset);
}

void TRuler::MarkerMove(int mouseX)
{
    // A move with no drag in progress does nothing.
    if (m_drag < 0) return;
    m_left[m_drag] = RulerMath::DragLeft(mouseX, m_offset, width());
    update();
    emit GuideMoved(m_left[m_drag] + m_offset);
}

void TRuler::MarkerUp()
{
    if (m_drag < 0) return;
    const Marker marker = Marker(m_drag);
    // The drag ends before the signals go out, so their slots already see Dragging() as false.
    m_drag = -1;
    emit GuideMoved(-1);
    emit MarkerReleased(marker, MarkerCentre(marker));
}

void TRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    for (int m = FirstInd; m <= RightInd; ++m)
        if (markerRect(Marker(m)).adjusted(-1, -1, 1, 1).contains(at)) {
            MarkerDown(Marker(m), at.x());
            return;
        }
}

void TRuler::mouseMoveEvent(QMouseEvent* event)
{
    MarkerMove(event->position().toPoint().x());
}

void TRuler::mouseReleaseEvent(QMouseEvent*)
{
    MarkerUp();
}
