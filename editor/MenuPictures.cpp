/*
 * Paints the pictures for menu items into two strips, one at normal and one at double pixel
 * density, and cuts single cells out of them as icons. The constructor paints both strips once.
 * Each cell is taken from the icon the caller supplies for that index, or otherwise drawn by hand.
 * SetTag stores an item's tag and gives it the matching cell. Check items swap between two cells
 * as they toggle. TMenuStyle then draws menu items without the style's own check indicator, so the
 * icon shows the state, and gives items a minimum height.
 */
#include "editor/MenuPictures.h"

#include "platform/Commands.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace {

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kPaper(0xfd, 0xfd, 0xf8);
const QColor kAccent(0x2f, 0x6f, 0xb8);
const QColor kWarm(0xd9, 0x8a, 0x1e);

// The cells the tool bars have no picture for, in a 16 by 16 box.
void drawOwnCell(QPainter& p, int index)
{
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    switch (index) {
    case 11: // date and time: a clock
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(QPen(kAccent, 1.5));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case 12: // font
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 11, 16), Qt::AlignCenter, QStringLiteral("A"));
        font.setPixelSize(9);
        p.setFont(font);
        p.setPen(kAccent);
        p.drawText(QRectF(9, 5, 7, 11), Qt::AlignCenter, QStringLiteral("a"));
        break;
    case 25: // paragraph
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("\u00b6"));
        break;
    case 33: // add to chapters: a page and a plus
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 1.5, 9, 12));
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 2));
        p.drawLine(QPointF(12, 8), QPointF(12, 15));
        p.drawLine(QPointF(8.5, 11.5), QPointF(15.5, 11.5));
        break;
    // Both cells share the label drawing below. Index 35 gets a warm bubble with "?" and index 36
    // an accent disc with "i".
    case 35:   // help on help: a question in a speech bubble
    case 36: { // about: an information mark
        p.setPen(QPen(kInk, 1));
        p.setBrush(index == 35 ? kWarm : kAccent);
        if (index == 35) {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(1.5, 1.5, 13, 10), 3, 3);
            bubble.moveTo(4, 11.5);
            bubble.lineTo(4, 15);
            bubble.lineTo(8, 11.5);
            p.drawPath(bubble.simplified());
        } else {
            p.drawEllipse(QPointF(8, 8), 7, 7);
        }
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kPaper);
        p.drawText(index == 35 ? QRectF(1.5, 1.5, 13, 10) : QRectF(1, 1, 14, 14), Qt::AlignCenter,
                   index == 35 ? QStringLiteral("?") : QStringLiteral("i"));
        break;
    }
    case 37: // edit a bar: a bar of buttons and a pencil
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xdd, 0xe3, 0xea));
        p.drawRect(QRectF(0.5, 2.5, 15, 6));
        p.setBrush(kAccent);
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(2 + i * 4.5, 4, 3, 3));
        p.setPen(QPen(kWarm, 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(6, 15), QPointF(13, 9));
        break;
    case 38: // exit: a door and an arrow
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xc8, 0x9a, 0x5a));
        p.drawRect(QRectF(1.5, 1.5, 8, 13));
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 1.8));
        p.drawLine(QPointF(7, 8), QPointF(15, 8));
        p.drawLine(QPointF(12, 5), QPointF(15, 8));
        p.drawLine(QPointF(12, 11), QPointF(15, 8));
        break;
    case 39: // a check mark
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    default: // 40 and the other free cells stay empty
        break;
    }
}

// Paints every cell of the grid at the given scale. The pixmap has scale times the logical size
// and a matching device pixel ratio. The painter therefore works in logical cell units: at scale 2
// each cell covers twice as many device pixels in each direction, with the same drawing code.
QPixmap drawStrip(int scale, const std::map<int, QIcon>& icons)
{
    const int cell = TMenuPictures::kCell;
    QPixmap strip(TMenuPictures::kColumns * cell * scale, TMenuPictures::kRows * cell * scale);
    strip.setDevicePixelRatio(scale);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int index = 0; index < TMenuPictures::kColumns * TMenuPictures::kRows; ++index) {
        // Cells fill the strip row by row from the left. For example, index kColumns + 1 lands in
        // the second row, second column.
        const QPoint at((index % TMenuPictures::kColumns) * cell, (index / TMenuPictures::kColumns) * cell);
        p.save();
        p.translate(at);
        // The clip keeps a drawing that overruns its box out of the neighbouring cells. save and
        // restore undo the translation and clip before the next cell.
        p.setClipRect(QRect(0, 0, cell, cell));
        const auto icon = icons.find(index);
        if (icon != icons.end()) {
            // The supplied icon is asked for a pixmap at this scale, so the double strip gets its
            // sharper form where the icon has one.
            const QPixmap picture = icon->second.pixmap(QSize(cell, cell), double(scale));
            p.drawPixmap(QRect(0, 0, cell, cell), picture);
        } else {
            drawOwnCell(p, index);
        }
        p.restore();
    }
    return strip;
}

} // namespace

// Both strips are painted here once. Cell only copies from them afterwards.
TMenuPictures::TMenuPictures(const std::map<int, QIcon>& icons)
    : m_strip1(drawStrip(1, icons)), m_strip2(drawStrip(2, icons))
{
}

QIcon TMenuPictures::Cell(int index) const
{
    // An index outside the grid gives an empty icon rather than a copy from outside the strip.
    if (index < 0 || index >= kColumns * kRows) return QIcon();
    QIcon icon;
    for (int scale : {1, 2}) {
        const QPixmap& strip = Strip(scale);
        // The cell's rectangle is computed in device pixels, so the logical position and size are
        // multiplied by the strip's scale.
        QPixmap cell = strip.copy(QRect((index % kColumns) * kCell * scale,
                                        (index / kColumns) * kCell * scale, kCell * scale, kCell * scale));
        // Without the ratio, the double-size copy would show at twice the size instead of sharper.
        cell.setDevicePixelRatio(scale);
        icon.addPixmap(cell);
    }
    return icon;
}

// The tag is kept as the item's "Tag" property, which Tag reads back. Tags other than kNone and
// kCheckItem are used directly as cell indices.
void TMenuPictures::SetTag(QAction* item, int tag) const
{
    item->setProperty("Tag", tag);
    if (tag == kCheckItem) {
        const QIcon on = Cell(kCheckedCell), off = Cell(kUncheckedCell);
        item->setIcon(item->isChecked() ? on : off);
        // The two icons are captured by value, so later toggles reuse them without cutting new
        // cells. The connection has the item as its context, so it ends with the item.
        Commands::connect(item, &QAction::toggled, item,
                          [item, on, off](bool checked) { item->setIcon(checked ? on : off); });
    } else if (tag != kNone) {
        item->setIcon(Cell(tag));
    }
}

// An item never given a tag reads as 0, since an absent property converts to 0.
int TMenuPictures::Tag(const QAction* item)
{
    return item->property("Tag").toInt();
}

// Every menu item is drawn as not checkable and not checked. The base style then paints no check
// indicator, and the state shows only through the icon SetTag swaps.
void TMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // Check items show their cell in place of a check mark.
            QStyleOptionMenuItem plain = *item;
            plain.checkType = QStyleOptionMenuItem::NotCheckable;
            plain.checked = false;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Separators keep the base style's height. Every other menu item is at least kItemHeight tall, and
// taller items keep their base height.
QSize TMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
            result.setHeight(std::max(result.height(), kItemHeight));
    }
    return result;
}
