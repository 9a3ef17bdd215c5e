#pragma once

#include <QWidget>

// The arithmetic of the ruler: indents in points, marker places in pixels (4/3 pixels a
// point, rounded to whole pixels and whole points).
namespace RulerMath {
int PointsToPixels(double points);
int PixelsToPoints(int pixels);
// A dragged marker's left edge: the mouse less the drag offset, between 0 and the ruler's
// width less twice the offset.
int DragLeft(int mouseX, int dragOffset, int rulerWidth);
// The indents a released marker gives, from its centre and the formatting rectangle's left
// and right edges (ruler coordinates).
double FirstIndentAt(int centre, int rectLeft);                    // not below 0
double LeftIndentAt(int centre, int rectLeft, double firstIndent); // not below -firstIndent
double RightIndentAt(int centre, int rectRight);                   // not below 0
} // namespace RulerMath

// The ruler over the chapter editor: a tick scale and three markers, the first-line
// indent (upper row), the left indent and the right indent (lower row). Dragging a marker
// moves it and reports the guide line's place; releasing it reports where it was left.
class TRuler : public QWidget
{
    Q_OBJECT
public:
    enum Marker
    {
        FirstInd,
        LeftInd,
        RightInd
    };
    static constexpr int kMarkerWidth = 10;

    explicit TRuler(QWidget* parent = nullptr);

    // Puts a marker's centre at `x` (ruler coordinates).
    void SetMarkerCentre(Marker marker, int x);
    int MarkerCentre(Marker marker) const { return m_left[marker] + kMarkerWidth / 2; }
    bool Dragging() const { return m_drag >= 0; }

    // The mouse handling of the drag, by marker (tests drive it directly).
    void MarkerDown(Marker marker, int mouseX);
    void MarkerMove(int mouseX);
    void MarkerUp();

signals:
    // While dragging: the guide line's place in ruler coordinates; -1 hides it.
    void GuideMoved(int x);
    void MarkerReleased(TRuler::Marker marker, int centre);
    // The ruler (and the editor below it) changed size: the markers need new places.
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect markerRect(Marker marker) const;

    int m_left[3] = {0, 0, 0}; // markers' left edges
    int m_drag = -1;           // the marker being dragged
    int m_offset = 0;          // half the marker's width
};
