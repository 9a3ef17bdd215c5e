// The pictures of the format bar and of the edit commands, drawn rather than loaded.
#include "editor/Glyphs.h"

#include "platform/ToolIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

// kInk draws every letter and every line; kAccent draws only the bullet dots, the small digit of
// super- and subscript, and the undo and redo arrow.
const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kAccent(0x2f, 0x6f, 0xb8);

// A pixel size rather than a point size, so a letter's height is given in the 24-unit cell's own
// units, whatever the screen's resolution.
QFont glyphFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(16);
    return font;
}

// Draws `text` centred in `r` and leaves the painter with this font and pen, so a glyph that draws
// more afterwards must set its own pen first.
void letter(QPainter& p, const QString& text, const QRectF& r, bool bold, bool italic)
{
    QFont f = glyphFont();
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(r, Qt::AlignCenter, text);
}

// Five lines of text: mode 0 flush left, 1 flush right, 2 centred.
void alignLines(QPainter& p, int mode)
{
    p.setPen(QPen(kInk, 1.6));
    const int widths[] = {16, 10, 16, 8, 14};
    for (int i = 0; i < 5; ++i) {
        const int w = widths[i];
        const qreal x = mode == 0 ? 4 : mode == 1 ? 20 - w : 12 - w / 2.0;
        p.drawLine(QPointF(x, 4 + i * 4), QPointF(x + w, 4 + i * 4));
    }
}

// The format bar's pictures: letters, alignment, bullets, super- and subscript.
void drawFormatGlyph(QPainter& p, TGlyph glyph)
{
    // The edit glyphs reach default here and draw nothing; drawGlyph sends them to drawEditGlyph
    // instead.
    switch (glyph) {
    case TGlyph::Bold:
        letter(p, QStringLiteral("B"), QRectF(0, 0, 24, 24), true, false);
        break;
    case TGlyph::Italic:
        letter(p, QStringLiteral("I"), QRectF(0, 0, 24, 24), false, true);
        break;
    case TGlyph::Underline:
        // The letter's box is raised by 2 and cut to 22 high, so the bar at y 20 clears the
        // letter's foot.
        letter(p, QStringLiteral("U"), QRectF(0, -2, 24, 22), false, false);
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(6, 20), QPointF(18, 20));
        break;
    case TGlyph::Colour:
        // Raised by 3, so the colour bar from y 18 to y 22 sits below the letter.
        letter(p, QStringLiteral("A"), QRectF(0, -3, 24, 22), true, false);
        p.fillRect(QRectF(4, 18, 16, 4), QColor(0xc0, 0x20, 0x20));
        break;
    case TGlyph::Background:
        // The fill is drawn first, so the letters are painted over it.
        p.fillRect(QRectF(3, 3, 18, 18), QColor(0xff, 0xee, 0x60));
        letter(p, QStringLiteral("ab"), QRectF(0, 0, 24, 24), false, false);
        break;
    case TGlyph::Left:
        alignLines(p, 0);
        break;
    case TGlyph::Centre:
        alignLines(p, 2);
        break;
    case TGlyph::Right:
        alignLines(p, 1);
        break;
    case TGlyph::Bullets:
        for (int i = 0; i < 3; ++i) {
            // The pen is switched off for each dot and back on for its line, because a pen stays
            // set until it is changed. The rows fall at y 6, 12 and 18.
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(QPointF(5, 6 + i * 6), 2, 2);
            p.setPen(QPen(kInk, 1.6));
            p.drawLine(QPointF(10, 6 + i * 6), QPointF(21, 6 + i * 6));
        }
        break;
    case TGlyph::Superscript:
    case TGlyph::Subscript: {
        // Both glyphs share the x in the left 16 units. The small digit's box starts at y 1 for
        // superscript and at y 12 for subscript.
        letter(p, QStringLiteral("x"), QRectF(0, 2, 16, 20), false, false);
        QFont small = glyphFont();
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(kAccent);
        p.drawText(QRectF(13, glyph == TGlyph::Superscript ? 1 : 12, 10, 11), Qt::AlignCenter,
                   QStringLiteral("2"));
        break;
    }
    default:
        break;
    }
}

void drawUndo(QPainter& p, bool redo)
{
    // save and restore keep the mirroring and the pens from reaching the caller's painter. For
    // redo, the translate and then the scale map each x to 24 - x, so the undo shapes come out
    // flipped.
    p.save();
    if (redo) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(kAccent, 2.2));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at the top and sweeps 200 degrees
    // clockwise, which the negative span gives.
    p.drawArc(QRectF(6, 6, 14, 13), 90 * 16, -200 * 16);
    p.setBrush(kAccent);
    p.setPen(Qt::NoPen);
    // A left-pointing triangle at the arc's upper end.
    const QPointF head[] = {QPointF(3, 7), QPointF(11, 2), QPointF(11, 12)};
    p.drawPolygon(head, 3);
    p.restore();
}

// The edit commands' pictures: the clipboard, undo and redo, a picture, find.
void drawEditGlyph(QPainter& p, TGlyph glyph)
{
    switch (glyph) {
    case TGlyph::Cut:
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7, 18), 3, 3);
        p.drawEllipse(QPointF(17, 18), 3, 3);
        p.drawLine(QPointF(9, 16), QPointF(17, 3));
        p.drawLine(QPointF(15, 16), QPointF(7, 3));
        break;
    case TGlyph::Copy:
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(QColor(0xfd, 0xfd, 0xf8));
        p.drawRect(QRectF(3, 3, 11, 14));
        p.drawRect(QRectF(9, 7, 11, 14));
        break;
    case TGlyph::Paste:
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(QColor(0xc8, 0x9a, 0x5a));
        p.drawRoundedRect(QRectF(4, 4, 14, 17), 1.5, 1.5);
        p.setBrush(QColor(0xfd, 0xfd, 0xf8));
        p.drawRect(QRectF(10, 9, 10, 13));
        p.setBrush(QColor(0x9a, 0xa5, 0xb1));
        p.drawRect(QRectF(8, 2, 6, 4));
        break;
    case TGlyph::Undo:
    case TGlyph::Redo:
        drawUndo(p, glyph == TGlyph::Redo);
        break;
    case TGlyph::Picture: {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0xcf, 0xe4, 0xf7));
        p.drawRect(QRectF(3, 4, 18, 16));
        p.setBrush(QColor(0x2e, 0x8b, 0x57));
        const QPointF hill[] = {QPointF(4, 19), QPointF(10, 11), QPointF(15, 16), QPointF(17, 14),
                                QPointF(20, 19)};
        p.drawPolygon(hill, 5);
        p.setBrush(QColor(0xf0, 0xc0, 0x30));
        p.drawEllipse(QPointF(16, 8), 2, 2);
        break;
    }
    case TGlyph::Find:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(0xdd, 0xe6, 0xf0));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(kInk, 3));
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    default:
        break;
    }
}

} // namespace

void drawGlyph(QPainter& p, TGlyph glyph)
{
    // Antialiasing is set once here, before either half draws, so it applies to every glyph.
    p.setRenderHint(QPainter::Antialiasing);
    // The format bar's pictures come first in the enumeration.
    if (glyph < TGlyph::Cut)
        drawFormatGlyph(p, glyph);
    else
        drawEditGlyph(p, glyph);
}

QIcon glyphIcon(TGlyph glyph)
{
    // The lambda holds `glyph` by value, so it can draw whenever DrawnIcon calls it.
    return DrawnIcon(QSize(24, 24), [glyph](QPainter& p) { drawGlyph(p, glyph); });
}
