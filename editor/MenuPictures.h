#pragma once

#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>

#include <map>

class QAction;
class QMenu;

// The pictures of the main menu: one strip of 26 by 2 cells of 16 pixels, drawn by the
// program at 1x and 2x. An item's tag chooses its cell: -1 no picture, 100 a check item
// (cell 39 when checked, cell 40 when not), any other tag the cell of that number.
class TMenuPictures
{
public:
    static constexpr int kColumns = 26;
    static constexpr int kRows = 2;
    static constexpr int kCell = 16;
    static constexpr int kNone = -1;
    static constexpr int kCheckItem = 100;
    static constexpr int kCheckedCell = 39;
    static constexpr int kUncheckedCell = 40;

    // `icons` supplies cells that show the tool bars' pictures; the other cells are drawn
    // here.
    explicit TMenuPictures(const std::map<int, QIcon>& icons = {});

    // The strip at 1x or 2x.
    const QPixmap& Strip(int scale) const { return scale >= 2 ? m_strip2 : m_strip1; }
    // One cell of the strip as an icon (both scales); a null icon out of the strip.
    QIcon Cell(int index) const;

    // Gives an item its tag and the picture the tag chooses; a check item follows its check mark.
    void SetTag(QAction* item, int tag) const;
    static int Tag(const QAction* item);

private:
    QPixmap m_strip1;
    QPixmap m_strip2;
};

// The style of the owner-drawn menus: no check marks (check items show their cell), and
// items other than separators at least 19 pixels high.
class TMenuStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    static constexpr int kItemHeight = 19;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};
