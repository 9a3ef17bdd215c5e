// The chapter editor's formatting and editing commands: the format bar, the Format menu
// with the colour menus, the Edit menu with the clipboard, and find and replace.
#include "editor/EmbeddedObject.h"
#include "editor/FindDialog.h"
#include "platform/ToolIcons.h"
#include "editor/MainForm.h"
#include "editor/ParaFormatDialog.h"
#include "editor/PasteSpecialDialog.h"
#include "editor/Ruler.h"

#include "platform/Commands.h"
#include "platform/Errors.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QDir>
#include <climits>
#include <cmath>

namespace {

template <typename F>
QAction* editorCommand(QObject* owner, const QString& name, const QString& caption, F handler)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, owner, [handler] { Guarded(handler); });
    return action;
}

void hint(QAction* action, const QString& tip, const QString& status)
{
    action->setToolTip(tip);
    action->setStatusTip(status);
}

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kAccent(0x2f, 0x6f, 0xb8);

// The format bar's and the edit commands' pictures, drawn at 1x and 2x so that they stay
// sharp on high-resolution screens.
enum class TGlyph
{
    Bold,
    Italic,
    Underline,
    Colour,
    Background,
    Left,
    Centre,
    Right,
    Bullets,
    Superscript,
    Subscript,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Find,
    Picture
};

void drawGlyph(QPainter& p, TGlyph glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(16);
    auto letter = [&](const QString& text, const QRectF& r, bool bold, bool italic) {
        QFont f = font;
        f.setBold(bold);
        f.setItalic(italic);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(r, Qt::AlignCenter, text);
    };
    auto alignLines = [&](int mode) {
        p.setPen(QPen(kInk, 1.6));
        const int widths[] = {16, 10, 16, 8, 14};
        for (int i = 0; i < 5; ++i) {
            const int w = widths[i];
            const qreal x = mode == 0 ? 4 : mode == 1 ? 20 - w : 12 - w / 2.0;
            p.drawLine(QPointF(x, 4 + i * 4), QPointF(x + w, 4 + i * 4));
        }
    };
    switch (glyph) {
    case TGlyph::Bold:
        letter(QStringLiteral("B"), QRectF(0, 0, 24, 24), true, false);
        break;
    case TGlyph::Italic:
        letter(QStringLiteral("I"), QRectF(0, 0, 24, 24), false, true);
        break;
    case TGlyph::Underline:
        letter(QStringLiteral("U"), QRectF(0, -2, 24, 22), false, false);
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(6, 20), QPointF(18, 20));
        break;
    case TGlyph::Colour:
        letter(QStringLiteral("A"), QRectF(0, -3, 24, 22), true, false);
        p.fillRect(QRectF(4, 18, 16, 4), QColor(0xc0, 0x20, 0x20));
        break;
    case TGlyph::Background:
        p.fillRect(QRectF(3, 3, 18, 18), QColor(0xff, 0xee, 0x60));
        letter(QStringLiteral("ab"), QRectF(0, 0, 24, 24), false, false);
        break;
    case TGlyph::Left:
        alignLines(0);
        break;
    case TGlyph::Centre:
        alignLines(2);
        break;
    case TGlyph::Right:
        alignLines(1);
        break;
    case TGlyph::Bullets:
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(QPointF(5, 6 + i * 6), 2, 2);
            p.setPen(QPen(kInk, 1.6));
            p.drawLine(QPointF(10, 6 + i * 6), QPointF(21, 6 + i * 6));
        }
        break;
    case TGlyph::Superscript:
    case TGlyph::Subscript: {
        letter(QStringLiteral("x"), QRectF(0, 2, 16, 20), false, false);
        QFont small = font;
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(kAccent);
        p.drawText(QRectF(13, glyph == TGlyph::Superscript ? 1 : 12, 10, 11), Qt::AlignCenter,
                   QStringLiteral("2"));
        break;
    }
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
    case TGlyph::Redo: {
        p.save();
        if (glyph == TGlyph::Redo) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(kAccent, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(6, 6, 14, 13), 90 * 16, -200 * 16);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        const QPointF head[] = {QPointF(3, 7), QPointF(11, 2), QPointF(11, 12)};
        p.drawPolygon(head, 3);
        p.restore();
        break;
    }
    case TGlyph::Picture:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0xcf, 0xe4, 0xf7));
        p.drawRect(QRectF(3, 4, 18, 16));
        p.setBrush(QColor(0x2e, 0x8b, 0x57));
        {
            const QPointF hill[] = {QPointF(4, 19), QPointF(10, 11), QPointF(15, 16), QPointF(17, 14),
                                    QPointF(20, 19)};
            p.drawPolygon(hill, 5);
        }
        p.setBrush(QColor(0xf0, 0xc0, 0x30));
        p.drawEllipse(QPointF(16, 8), 2, 2);
        break;
    case TGlyph::Find:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(0xdd, 0xe6, 0xf0));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(kInk, 3));
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    }
}

QIcon glyphIcon(TGlyph glyph)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(24 * scale, 24 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        drawGlyph(p, glyph);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A colour menu item's swatch: a frame in the menu-text colour filled with the colour.
QIcon swatch(const QColor& colour)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(20 * scale, 14 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QApplication::palette().color(QPalette::Text));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 19, 13));
        p.fillRect(QRectF(2, 2, 16, 10), colour);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

struct TNamedColour
{
    const char* name;
    QRgb rgb;
};
// The sixteen basic colour keywords of HTML 4.01.
const TNamedColour kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

const QString kAutomatic = QStringLiteral("Automatic");

// Builds one colour menu: seventeen radio items, the last "Automatic" (no colour of its
// own). An item's data holds its colour; Automatic holds none.
QMenu* colourMenu(QWidget* owner, const QString& name, const QColor& automatic)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(name);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const TNamedColour& c : kColours) {
        QAction* item = menu->addAction(swatch(QColor(c.rgb)), QString::fromLatin1(c.name));
        item->setObjectName(name + QString::fromLatin1(c.name));
        item->setCheckable(true);
        item->setData(QColor(c.rgb));
        group->addAction(item);
    }
    QAction* item = menu->addAction(swatch(automatic), kAutomatic);
    item->setObjectName(name + kAutomatic);
    item->setCheckable(true);
    group->addAction(item);
    return menu;
}

// Checks the item of `colour` (none: Automatic); a colour of no item checks nothing.
void checkColour(QMenu* menu, const std::optional<QColor>& colour)
{
    for (QAction* item : menu->actions()) {
        const QVariant data = item->data();
        const bool match =
            colour ? data.isValid() && data.value<QColor>().rgb() == colour->rgb() : !data.isValid();
        item->setChecked(match);
    }
    // A colour with no item of its own leaves no item checked.
    if (QActionGroup* group = menu->actions().isEmpty() ? nullptr : menu->actions().first()->actionGroup()) {
        bool any = false;
        for (QAction* item : menu->actions())
            any = any || item->isChecked();
        if (!any && group->checkedAction()) group->checkedAction()->setChecked(false);
    }
}

} // namespace

// --- building ----------------------------------------------------------------------------

void TMainForm::buildFormatting()
{
    addToolBarBreak();
    FormatBar = addToolBar(QStringLiteral("Format"));
    FormatBar->setObjectName(QStringLiteral("FormatBar"));
    FormatBar->setIconSize(QSize(24, 23));

    FontName = new QFontComboBox(FormatBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setToolTip(QStringLiteral("Editor font"));
    FontName->setStatusTip(QStringLiteral("Editor font"));
    FontName->setCurrentFont(QFont(QStringLiteral("Arial")));
    // The boxes stand on the bar through actions of their own, so that the customisation
    // window can take them off and put them back.
    FontNameAction = new QWidgetAction(this);
    FontNameAction->setObjectName(QStringLiteral("FontNameAction"));
    FontNameAction->setDefaultWidget(FontName);
    FontNameAction->setText(QStringLiteral("Font name"));
    FontNameAction->setToolTip(QStringLiteral("Editor font"));
    FormatBar->addAction(FontNameAction);
    FontSize = new QSpinBox(FormatBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, INT_MAX);
    FontSize->setValue(8);
    FontSize->setToolTip(QStringLiteral("Editor font size"));
    FontSize->setStatusTip(QStringLiteral("Editor font size"));
    FontSize->setKeyboardTracking(false);
    FontSizeAction = new QWidgetAction(this);
    FontSizeAction->setObjectName(QStringLiteral("FontSizeAction"));
    FontSizeAction->setDefaultWidget(FontSize);
    FontSizeAction->setText(QStringLiteral("Font size"));
    FontSizeAction->setToolTip(QStringLiteral("Editor font size"));
    FormatBar->addAction(FontSizeAction);
    connect(FontName, &QFontComboBox::currentFontChanged, this,
            [this] { Guarded([this] { FontNameChange(); }); });
    // A font chosen or a size entered, the author goes on typing in the document.
    connect(FontName, &QComboBox::activated, this, [this] { FocusEditor(); });
    if (auto* sizeText = FontSize->findChild<QLineEdit*>())
        connect(sizeText, &QLineEdit::returnPressed, this, [this] { FocusEditor(); });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { Guarded([this] { FontSizeChange(); }); });

    auto button = [this](const QString& name, const QString& caption, TGlyph glyph, const QString& tip,
                         const QString& status, auto handler) {
        QAction* a = editorCommand(this, name, caption, handler);
        a->setIcon(glyphIcon(glyph));
        hint(a, tip, status);
        FormatBar->addAction(a);
        return a;
    };
    FormatBar->addSeparator();
    BoldBtn = button(QStringLiteral("BoldBtn"), QStringLiteral("Bold"), TGlyph::Bold, QStringLiteral("Bold"),
                     QStringLiteral("Toggle bold faced text"), [this] { BoldButtonClick(); });
    ItalicBtn = button(QStringLiteral("ItalicBtn"), QStringLiteral("Italic"), TGlyph::Italic,
                       QStringLiteral("Italic"), QStringLiteral("Toggle italic faced text"),
                       [this] { ItalicButtonClick(); });
    UnderlineBtn = button(QStringLiteral("UnderlineBtn"), QStringLiteral("Underline"), TGlyph::Underline,
                          QStringLiteral("Underline"), QStringLiteral("Toggle underlined faced text"),
                          [this] { UnderlineButtonClick(); });
    for (QAction* a : {BoldBtn, ItalicBtn, UnderlineBtn})
        a->setCheckable(true);
    BoldBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    ItalicBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    UnderlineBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));

    const QPalette palette = QApplication::palette();
    ColorMenu = colourMenu(this, QStringLiteral("ColorMenu"), palette.color(QPalette::Text));
    BackgroundMenu = colourMenu(this, QStringLiteral("BackgroundMenu"), palette.color(QPalette::Base));
    connect(ColorMenu, &QMenu::aboutToShow, this, [this] { checkColour(ColorMenu, CurrentText().Color); });
    connect(BackgroundMenu, &QMenu::aboutToShow, this,
            [this] { checkColour(BackgroundMenu, CurrentText().BackColor); });
    connect(ColorMenu, &QMenu::triggered, this,
            [this](QAction* item) { Guarded([this, item] { ColorMenuClick(item); }); });
    connect(BackgroundMenu, &QMenu::triggered, this,
            [this](QAction* item) { Guarded([this, item] { BackgroundMenuClick(item); }); });
    auto dropDown = [this](QAction* a, QMenu* menu) {
        a->setMenu(menu);
        if (auto* tool = qobject_cast<QToolButton*>(FormatBar->widgetForAction(a)))
            tool->setPopupMode(QToolButton::InstantPopup);
    };
    ColorBtn = button(QStringLiteral("ColorBtn"), QStringLiteral("Colour"), TGlyph::Colour,
                      QStringLiteral("Colour"), QStringLiteral("Formats the selection with a colour"), [] {});
    dropDown(ColorBtn, ColorMenu);
    BackgroundBtn = button(QStringLiteral("BackgroundBtn"), QStringLiteral("Background"), TGlyph::Background,
                           QStringLiteral("Background"),
                           QStringLiteral("Gives the text the selected background colour"), [] {});
    dropDown(BackgroundBtn, BackgroundMenu);

    FormatBar->addSeparator();
    auto* align = new QActionGroup(this);
    align->setExclusive(true);
    LeftBtn = button(QStringLiteral("LeftBtn"), QStringLiteral("Align Left"), TGlyph::Left,
                     QStringLiteral("Align left"), QStringLiteral("Aligns the text to the left side"), [] {});
    CenterBtn = button(QStringLiteral("CenterBtn"), QStringLiteral("Centre"), TGlyph::Centre,
                       QStringLiteral("Centre"), QStringLiteral("Centres the text or object"), [] {});
    RightBtn = button(QStringLiteral("RightBtn"), QStringLiteral("Align Right"), TGlyph::Right,
                      QStringLiteral("Align right"), QStringLiteral("Aligns the text or object to the right"),
                      [] {});
    // The tag is the alignment value: left 0, right 1, centre 2.
    LeftBtn->setData(0);
    RightBtn->setData(1);
    CenterBtn->setData(2);
    for (QAction* a : {LeftBtn, CenterBtn, RightBtn}) {
        a->setCheckable(true);
        align->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { AlignButtonClick(a); }); });
    }
    LeftBtn->setChecked(true);
    BulletsBtn = button(QStringLiteral("BulletsBtn"), QStringLiteral("Bullets"), TGlyph::Bullets,
                        QStringLiteral("Bullets"), QStringLiteral("Enter bullet mode"),
                        [this] { BulletsButtonClick(); });
    BulletsBtn->setCheckable(true);
    FormatBar->addSeparator();
    SuperscriptBtn =
        button(QStringLiteral("SuperscriptBtn"), QStringLiteral("Superscript"), TGlyph::Superscript,
               QStringLiteral("Superscript"), QStringLiteral("Formats the text to superscript"), [] {});
    SubscriptBtn =
        button(QStringLiteral("SubscriptBtn"), QStringLiteral("Subscript"), TGlyph::Subscript,
               QStringLiteral("Subscript"), QStringLiteral("Formats the text to subscript"), [] {});
    // At most one of the two is down.
    for (QAction* a : {SuperscriptBtn, SubscriptBtn}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] {
            Guarded([this, a] {
                if (a->isChecked()) (a == SuperscriptBtn ? SubscriptBtn : SuperscriptBtn)->setChecked(false);
                SubscriptClick();
            });
        });
    }

    FormatMi = new QMenu(QStringLiteral("F&ormat"), this);
    FormatMi->setObjectName(QStringLiteral("FormatMi"));
    menuBar()->insertMenu(ToolsMi->menuAction(), FormatMi);
    FormatFontItem = editorCommand(this, QStringLiteral("FormatFontItem"), QStringLiteral("&Font..."),
                                   [this] { SelectFont(); });
    FormatParagraphItem = editorCommand(this, QStringLiteral("FormatParagraphItem"),
                                        QStringLiteral("&Paragraph..."), [this] { FormatParaAttributes(); });
    ProtectedItem = editorCommand(this, QStringLiteral("ProtectedItem"), QStringLiteral("Pr&otected"),
                                  [this] { ProtectedItemClick(); });
    DisabledItem = editorCommand(this, QStringLiteral("DisabledItem"), QStringLiteral("&Disabled"),
                                 [this] { DisabledItemClick(); });
    HiddenItem = editorCommand(this, QStringLiteral("HiddenItem"), QStringLiteral("&Hidden"),
                               [this] { HiddenItemClick(); });
    for (QAction* a : {ProtectedItem, DisabledItem, HiddenItem})
        a->setCheckable(true);
    FormatMi->addActions({FormatFontItem, FormatParagraphItem});
    FormatMi->addSeparator();
    FormatMi->addActions({ProtectedItem, DisabledItem, HiddenItem});
    FormatMi->setToolTipsVisible(true);

    // The ruler above the editor, and the guide line drawn over the editor while dragging.
    QWidget* old = takeCentralWidget();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("EditorPanel"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Ruler = new TRuler(central);
    column->addWidget(Ruler);
    column->addWidget(old);
    setCentralWidget(central);
    GuideLine = new QWidget(Editor->viewport());
    GuideLine->setObjectName(QStringLiteral("GuideLine"));
    GuideLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    GuideLine->setStyleSheet(QStringLiteral("border-left: 1px dotted palette(window-text);"));
    GuideLine->hide();
    connect(Ruler, &TRuler::GuideMoved, this, [this](int x) {
        if (x < 0) {
            GuideLine->hide();
            return;
        }
        const int inEditor =
            x + Ruler->mapTo(this, QPoint()).x() - Editor->viewport()->mapTo(this, QPoint()).x();
        GuideLine->setGeometry(inEditor, 0, 2, Editor->viewport()->height());
        GuideLine->show();
        GuideLine->raise();
    });
    connect(Ruler, &TRuler::Resized, this, [this] { SelectionChange(); });
    connect(Ruler, &TRuler::MarkerReleased, this, [this](TRuler::Marker marker, int centre) {
        Guarded([this, marker, centre] { RulerMarkerReleased(marker, centre); });
    });

    ViewMi = new QMenu(QStringLiteral("&View"), this);
    ViewMi->setObjectName(QStringLiteral("ViewMi"));
    menuBar()->insertMenu(InsertMi->menuAction(), ViewMi);
    auto view = [this](const QString& name, const QString& caption, QWidget* bar) {
        QAction* a = editorCommand(this, name, caption, [bar] { bar->setVisible(!bar->isVisible()); });
        a->setCheckable(true);
        ViewMi->addAction(a);
        return a;
    };
    ToolBarMi = view(QStringLiteral("ToolBarMi"), QStringLiteral("&ToolBar"), SpeedBar);
    FormatBarMi = view(QStringLiteral("FormatBarMi"), QStringLiteral("&Format Bar"), FormatBar);
    RulerMi = view(QStringLiteral("RulerMi"), QStringLiteral("&Ruler"), Ruler);
    StatusBarMi = view(QStringLiteral("StatusBarMi"), QStringLiteral("&Status Bar"), statusBar());
    connect(ViewMi, &QMenu::aboutToShow, this, [this] {
        ToolBarMi->setChecked(SpeedBar->isVisible());
        FormatBarMi->setChecked(FormatBar->isVisible());
        RulerMi->setChecked(Ruler->isVisible());
        StatusBarMi->setChecked(statusBar()->isVisible());
    });
}

int TMainForm::RulerRectLeft() const
{
    const int margin = int(Editor->document()->documentMargin());
    return Editor->viewport()->mapTo(this, QPoint()).x() - Ruler->mapTo(this, QPoint()).x() + margin;
}

int TMainForm::RulerRectRight() const
{
    const int margin = int(Editor->document()->documentMargin());
    return Editor->viewport()->mapTo(this, QPoint(Editor->viewport()->width(), 0)).x() -
           Ruler->mapTo(this, QPoint()).x() - margin;
}

void TMainForm::RulerMarkerReleased(int marker, int centre)
{
    TParaAttributes now = Editor->Buffer().Paragraph();
    TParaAttributes change;
    change.Fields = {};
    if (marker == TRuler::RightInd) {
        change.Fields = TParaField::RightIndent;
        change.RightIndent = RulerMath::RightIndentAt(centre, RulerRectRight());
    } else {
        double first = now.FirstIndent;
        int leftCentre = centre;
        if (marker == TRuler::FirstInd) {
            first = RulerMath::FirstIndentAt(centre, RulerRectLeft());
            change.Fields |= TParaField::FirstIndent;
            change.FirstIndent = first;
            leftCentre = Ruler->MarkerCentre(TRuler::LeftInd);
        }
        change.Fields |= TParaField::LeftIndent;
        change.LeftIndent = RulerMath::LeftIndentAt(leftCentre, RulerRectLeft(), first);
    }
    Editor->Buffer().SetParagraph(change);
    Editor->TakeBufferCursor();
    SelectionChange();
}

void TMainForm::buildEditing()
{
    EditMi = new QMenu(QStringLiteral("&Edit"), this);
    EditMi->setObjectName(QStringLiteral("EditMi"));
    menuBar()->insertMenu(InsertMi->menuAction(), EditMi);
    auto item = [this](const QString& name, const QString& caption, const char* shortcut,
                       const QString& status, auto handler) {
        QAction* a = editorCommand(this, name, caption, handler);
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        a->setStatusTip(status);
        return a;
    };
    EditUndoItem = item(QStringLiteral("EditUndoItem"), QStringLiteral("&Undo"), "Ctrl+Z",
                        QStringLiteral("Undo the last action"), [this] { EditUndo(); });
    EditRedoItem = item(QStringLiteral("EditRedoItem"), QStringLiteral("&Redo"), "Ctrl+Y",
                        QStringLiteral("Redo the last action"), [this] { EditRedo(); });
    EditCutItem = item(QStringLiteral("EditCutItem"), QStringLiteral("Cu&t"), "Ctrl+X",
                       QStringLiteral("Delete selected item"), [this] { EditCut(); });
    EditCopyItem = item(QStringLiteral("EditCopyItem"), QStringLiteral("&Copy"), "Ctrl+C",
                        QStringLiteral("Copy selected item to clipboard"), [this] { EditCopy(); });
    EditPasteItem = item(QStringLiteral("EditPasteItem"), QStringLiteral("&Paste"), "Ctrl+V",
                         QStringLiteral("Paste contents of clipboard"), [this] { EditPaste(); });
    EditPasteSpecial =
        item(QStringLiteral("EditPasteSpecial"), QStringLiteral("Paste &Special..."), nullptr,
             QStringLiteral("Inserts Clipboard contents with options"), [this] { EditPasteSpecialClick(); });
    EditSelectAllItem = item(QStringLiteral("EditSelectAllItem"), QStringLiteral("Select A&ll"), "Ctrl+A",
                             QStringLiteral("Selects the entire document"), [this] { EditSelectAll(); });
    EditFindItem = item(QStringLiteral("EditFindItem"), QStringLiteral("&Find..."), "Ctrl+F",
                        QStringLiteral("Finds the specified text"), [this] { EditFindClick(); });
    EditFindNextItem = item(QStringLiteral("EditFindNextItem"), QStringLiteral("Find &Next"), "F3", QString(),
                            [this] { EditFindNextItemClick(); });
    EditReplaceItem =
        item(QStringLiteral("EditReplaceItem"), QStringLiteral("R&eplace..."), "Ctrl+H",
             QStringLiteral("Replaces specific text with different text"), [this] { EditReplaceClick(); });
    EditObjPropsItem =
        item(QStringLiteral("EditObjPropsItem"), QStringLiteral("&Object Properties..."), "Alt+Return",
             QStringLiteral("Change selected object's properties"), [this] { EditObjPropsItemClick(); });
    // The editor itself handles its standard keys while it has the focus; the menu's
    // shortcuts serve the rest of the window.
    for (QAction* a : {EditUndoItem, EditCutItem, EditCopyItem, EditPasteItem, EditSelectAllItem})
        a->setShortcutContext(Qt::WindowShortcut);
    EditMi->addActions({EditUndoItem, EditRedoItem});
    EditMi->addSeparator();
    EditMi->addActions({EditCutItem, EditCopyItem, EditPasteItem, EditPasteSpecial});
    EditMi->addSeparator();
    EditMi->addAction(EditSelectAllItem);
    EditMi->addSeparator();
    EditMi->addActions({EditFindItem, EditFindNextItem, EditReplaceItem});
    EditMi->addSeparator();
    EditMi->addAction(EditObjPropsItem);
    EditMi->setToolTipsVisible(true);

    // The tool bar's Edit section.
    auto button = [this](const QString& name, TGlyph glyph, const QString& caption, const QString& status,
                         auto handler) {
        QAction* a = editorCommand(this, name, caption, handler);
        a->setIcon(glyphIcon(glyph));
        hint(a, caption, status);
        return a;
    };
    FindBtn = button(QStringLiteral("FindBtn"), TGlyph::Find, QStringLiteral("Find"),
                     QStringLiteral("Find text"), [this] { EditFindClick(); });
    CutBtn = button(QStringLiteral("CutBtn"), TGlyph::Cut, QStringLiteral("Cut"),
                    QStringLiteral("Cuts selected text or objects to clipboard"), [this] { EditCut(); });
    CopyBtn = button(QStringLiteral("CopyBtn"), TGlyph::Copy, QStringLiteral("Copy"),
                     QStringLiteral("Copy selected text to the clipboard"), [this] { EditCopy(); });
    PasteBtn = button(QStringLiteral("PasteBtn"), TGlyph::Paste, QStringLiteral("Paste"),
                      QStringLiteral("Paste text from clipboard"), [this] { EditPaste(); });
    UndoBtn = button(QStringLiteral("UndoBtn"), TGlyph::Undo, QStringLiteral("Undo"),
                     QStringLiteral("Undo previous editing"), [this] { EditUndo(); });
    RedoBtn = button(QStringLiteral("RedoBtn"), TGlyph::Redo, QStringLiteral("Redo"),
                     QStringLiteral("Redo previous undo"), [this] { EditRedo(); });
    QAction* before = TextBtn;
    SpeedBar->insertActions(before, {FindBtn, CutBtn, CopyBtn, PasteBtn, UndoBtn, RedoBtn});
    SpeedBar->insertSeparator(before);
    EditUndoItem->setIcon(UndoBtn->icon());
    EditRedoItem->setIcon(RedoBtn->icon());
    EditCutItem->setIcon(CutBtn->icon());
    EditCopyItem->setIcon(CopyBtn->icon());
    EditPasteItem->setIcon(PasteBtn->icon());
    EditFindItem->setIcon(FindBtn->icon());

    InsertImageItem = editorCommand(this, QStringLiteral("InsertImageItem"), QStringLiteral("&Picture..."),
                                    [this] { InsertBitmap(); });
    InsertImageItem->setStatusTip(QStringLiteral("Inserts picture"));
    InsertMi->insertAction(InsertMi->actions().isEmpty() ? nullptr : InsertMi->actions().first(),
                           InsertImageItem);
    PictureBtn = editorCommand(this, QStringLiteral("PictureBtn"), QStringLiteral("Insert picture"),
                               [this] { InsertBitmap(); });
    hint(PictureBtn, QStringLiteral("Insert picture"), QStringLiteral("Insert picture"));
    PictureBtn->setIcon(glyphIcon(TGlyph::Picture));
    InsertImageItem->setIcon(PictureBtn->icon());
    SpeedBar->insertAction(TextBtn, PictureBtn);
    InsertObjectItem = editorCommand(this, QStringLiteral("InsertObjectItem"), QStringLiteral("&Object..."),
                                     [this] { InsertObject(); });
    InsertObjectItem->setStatusTip(QStringLiteral("Inserts new embedded object"));
    InsertMi->insertAction(InsertImageItem, InsertObjectItem);
    InsertMi->insertAction(InsertObjectItem, InsertImageItem);
    ObjectBtn = editorCommand(this, QStringLiteral("ObjectBtn"), QStringLiteral("Insert object"),
                              [this] { InsertObject(); });
    hint(ObjectBtn, QStringLiteral("Insert object"), QStringLiteral("Insert object"));
    ObjectBtn->setIcon(ToolIcon(TToolIcon::Object));
    InsertObjectItem->setIcon(ObjectBtn->icon());
    SpeedBar->insertAction(TextBtn, ObjectBtn);

    // The editor's own popup menu.
    EditPopupMenu = new QMenu(this);
    EditPopupMenu->setObjectName(QStringLiteral("EditPopupMenu"));
    CutItm = editorCommand(this, QStringLiteral("CutItm"), QStringLiteral("Cu&t"), [this] { EditCut(); });
    CopyItm = editorCommand(this, QStringLiteral("CopyItm"), QStringLiteral("&Copy"), [this] { EditCopy(); });
    PasteItm =
        editorCommand(this, QStringLiteral("PasteItm"), QStringLiteral("&Paste"), [this] { EditPaste(); });
    CutItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    CopyItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    PasteItm->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    for (QAction* a : {CutItm, CopyItm, PasteItm})
        a->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the editor handles the keys
    CutItm->setIcon(CutBtn->icon());
    CopyItm->setIcon(CopyBtn->icon());
    PasteItm->setIcon(PasteBtn->icon());
    EditPopupMenu->addActions({CutItm, CopyItm, PasteItm});
    EditPopupMenu->setToolTipsVisible(true);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        SelectionChange();
        UpdatePaste();
        EditPopupMenu->popup(Editor->viewport()->mapToGlobal(at));
    });

    FindDialog = new TFindDialog(false, this);
    ReplaceDialog = new TFindDialog(true, this);
    connect(FindDialog, &TFindDialog::FindNext, this, [this] { Guarded([this] { FindNext(*FindDialog); }); });
    connect(ReplaceDialog, &TFindDialog::FindNext, this,
            [this] { Guarded([this] { FindNext(*ReplaceDialog); }); });
    connect(ReplaceDialog, &TFindDialog::Replace, this, [this] { Guarded([this] { ReplaceOne(); }); });
    connect(ReplaceDialog, &TFindDialog::ReplaceAll, this, [this] { Guarded([this] { ReplaceAll(); }); });
    connect(FindDialog, &TFindDialog::Closed, this, [this] { FocusEditor(); });
    connect(ReplaceDialog, &TFindDialog::Closed, this, [this] { FocusEditor(); });

    UrlOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(Editor, &TRichEdit::UrlClicked, this, [this](const QString& text, Qt::MouseButton button) {
        Guarded([this, text, button] { RichEditURLClick(text, button); });
    });
    Editor->ProtectChange = [this] { return m_protectChanging; };
    connect(Editor, &TRichEdit::ProtectedRefused, this, [] { QApplication::beep(); });
    connect(Editor->document(), &QTextDocument::contentsChanged, this, [this] { RichEditChange(); });
    connect(Editor, &TRichEdit::UndoStateChanged, this, [this] { RichEditChange(); });
    connect(Editor->document(), &QTextDocument::undoAvailable, this, [this] { RichEditChange(); });
    connect(Editor->document(), &QTextDocument::redoAvailable, this, [this] { RichEditChange(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdatePaste(); });
    RichEditChange();
    UpdatePaste();
}

// --- the refresh -------------------------------------------------------------------------

TTextAttributes TMainForm::CurrentText()
{
    TRichTextBuffer& buffer = Editor->Buffer();
    return Editor->textCursor().hasSelection() ? buffer.SelAttributes() : buffer.WordAttributes();
}

void TMainForm::SetCurrentText(const TTextAttributes& attributes)
{
    TRichTextBuffer& buffer = Editor->Buffer();
    if (Editor->textCursor().hasSelection())
        buffer.SetSelAttributes(attributes);
    else
        buffer.SetWordAttributes(attributes);
    Editor->TakeBufferCursor();
    SelectionChange();
}

void TMainForm::SelectionChange()
{
    if (m_updating) return;
    m_updating = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updating};
    const TTextAttributes text = CurrentText();
    const TParaAttributes para = Editor->Buffer().Paragraph();
    const int left = RulerRectLeft();
    Ruler->SetMarkerCentre(TRuler::FirstInd, left + RulerMath::PointsToPixels(para.FirstIndent));
    Ruler->SetMarkerCentre(TRuler::LeftInd,
                           left + RulerMath::PointsToPixels(para.FirstIndent + para.LeftIndent));
    Ruler->SetMarkerCentre(TRuler::RightInd, RulerRectRight() - RulerMath::PointsToPixels(para.RightIndent));
    BoldBtn->setChecked(text.Bold);
    ItalicBtn->setChecked(text.Italic);
    UnderlineBtn->setChecked(text.Underline);
    BulletsBtn->setChecked(para.Numbering == TNumbering::Bullet);
    SuperscriptBtn->setChecked(text.SubscriptStyle == TSubscriptStyle::Superscript);
    SubscriptBtn->setChecked(text.SubscriptStyle == TSubscriptStyle::Subscript);
    if (text.Size > 1) FontSize->setValue(int(text.Size + 0.5));
    if (!text.Name.isEmpty()) FontName->setCurrentFont(QFont(text.Name));
    ProtectedItem->setChecked(text.Protected);
    DisabledItem->setChecked(text.Disabled);
    HiddenItem->setChecked(text.Hidden);
    switch (para.Alignment) {
    case TParaAlignment::Left:
        LeftBtn->setChecked(true);
        break;
    case TParaAlignment::Right:
        RightBtn->setChecked(true);
        break;
    case TParaAlignment::Center:
        CenterBtn->setChecked(true);
        break;
    case TParaAlignment::Justify:
        break;
    }
    UpdateCursorPos();
    UpdateCommands();
}

// --- character attributes ------------------------------------------------------------------

namespace {

TTextAttributes only(TTextField field)
{
    TTextAttributes a;
    a.Fields = field;
    return a;
}

} // namespace

void TMainForm::BoldButtonClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Bold);
    a.Bold = BoldBtn->isChecked();
    SetCurrentText(a);
}

void TMainForm::ItalicButtonClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Italic);
    a.Italic = ItalicBtn->isChecked();
    SetCurrentText(a);
}

void TMainForm::UnderlineButtonClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Underline);
    a.Underline = UnderlineBtn->isChecked();
    SetCurrentText(a);
}

void TMainForm::SubscriptClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::SubscriptStyle);
    a.SubscriptStyle = SuperscriptBtn->isChecked() ? TSubscriptStyle::Superscript
                       : SubscriptBtn->isChecked() ? TSubscriptStyle::Subscript
                                                   : TSubscriptStyle::None;
    SetCurrentText(a);
}

void TMainForm::AlignButtonClick(QAction* button)
{
    if (m_updating) return;
    TParaAttributes p;
    p.Fields = TParaField::Alignment;
    p.Alignment = TParaAlignment(button->data().toInt());
    Editor->Buffer().SetParagraph(p);
    Editor->TakeBufferCursor();
    SelectionChange();
}

void TMainForm::BulletsButtonClick()
{
    if (m_updating) return;
    TParaAttributes p;
    p.Fields = TParaField::Numbering;
    p.Numbering = BulletsBtn->isChecked() ? TNumbering::Bullet : TNumbering::None;
    Editor->Buffer().SetParagraph(p);
    Editor->TakeBufferCursor();
    SelectionChange();
}

void TMainForm::FontNameChange()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Name);
    a.Name = FontName->currentFont().family();
    SetCurrentText(a);
}

void TMainForm::FontSizeChange()
{
    if (m_updating || FontSize->value() <= 0) return;
    TTextAttributes a = only(TTextField::Size);
    a.Size = FontSize->value();
    SetCurrentText(a);
}

void TMainForm::ColorMenuClick(QAction* item)
{
    item->setChecked(true);
    TTextAttributes a = only(TTextField::Color);
    if (item->data().isValid()) a.Color = item->data().value<QColor>();
    SetCurrentText(a);
}

void TMainForm::BackgroundMenuClick(QAction* item)
{
    item->setChecked(true);
    TTextAttributes a = only(TTextField::BackColor);
    if (item->data().isValid()) a.BackColor = item->data().value<QColor>();
    SetCurrentText(a);
}

void TMainForm::SelectFont()
{
    // The dialog opens on the target text's own font and colour.
    const TTextAttributes now = CurrentText();
    TDialogs::TFontChoice initial{now.Font(), now.Color.value_or(QColor())};
    if (const std::optional<TDialogs::TFontChoice> choice = Dialogs().PickTextFont(initial)) {
        TTextAttributes a;
        a.Fields = TTextField::Color;
        a.AssignFont(choice->Font);
        if (choice->Colour.isValid()) a.Color = choice->Colour;
        SetCurrentText(a);
    }
    FocusEditor();
}

void TMainForm::FormatParaAttributes()
{
    TParaFormatDlg dialog(this);
    dialog.SetValues(Editor->Buffer().Paragraph());
    const int result = ParaDialogExec ? ParaDialogExec(dialog) : dialog.exec();
    if (result == QDialog::Accepted) {
        Editor->Buffer().SetParagraph(dialog.Values());
        Editor->TakeBufferCursor();
        SelectionChange();
    }
    FocusEditor();
}

void TMainForm::ProtectedItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Protected);
    a.Protected = !CurrentText().Protected;
    m_protectChanging = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_protectChanging};
    SetCurrentText(a);
    ProtectedItem->setChecked(CurrentText().Protected);
}

void TMainForm::DisabledItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Disabled);
    a.Disabled = !CurrentText().Disabled;
    SetCurrentText(a);
    DisabledItem->setChecked(CurrentText().Disabled);
}

void TMainForm::HiddenItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Hidden);
    a.Hidden = !CurrentText().Hidden;
    SetCurrentText(a);
    HiddenItem->setChecked(CurrentText().Hidden);
}

// --- undo and the clipboard ----------------------------------------------------------------

void TMainForm::RichEditChange()
{
    UpdateModified();
    const bool undo = Editor->CanUndo();
    const bool redo = Editor->CanRedo();
    EditUndoItem->setEnabled(undo);
    UndoBtn->setEnabled(undo);
    EditRedoItem->setEnabled(redo);
    RedoBtn->setEnabled(redo);
    EditUndoItem->setText(QStringLiteral("&Undo ") + UndoKindName(Editor->UndoKind()));
    EditRedoItem->setText(QStringLiteral("&Redo ") + UndoKindName(Editor->RedoKind()));
    for (QAction* a : {UndoBtn, EditUndoItem})
        if (!undo)
            a->setToolTip(QStringLiteral("Nothing to undo"));
        else
            a->setToolTip(QStringLiteral("Undo"));
    for (QAction* a : {RedoBtn, EditRedoItem})
        a->setToolTip(redo ? QStringLiteral("Redo") : QStringLiteral("Nothing to redo"));
}

void TMainForm::UpdatePaste()
{
    const bool can = Editor->CanPaste();
    for (QAction* a : {EditPasteItem, PasteBtn, PasteItm, EditPasteSpecial}) {
        a->setEnabled(can);
        a->setToolTip(
            can ? (a == EditPasteSpecial ? QStringLiteral("Paste Special") : QStringLiteral("Paste"))
                : QStringLiteral("The clipboard holds nothing the editor can paste"));
    }
}

void TMainForm::EditUndo()
{
    Editor->Undo();
    RichEditChange();
    SelectionChange();
}

void TMainForm::EditRedo()
{
    Editor->Redo();
    RichEditChange();
    SelectionChange();
}

void TMainForm::EditCut()
{
    Editor->Cut();
}

void TMainForm::EditCopy()
{
    Editor->Copy();
}

void TMainForm::EditPaste()
{
    Editor->Paste();
}

void TMainForm::EditPasteSpecialClick()
{
    // The editor has the focus afterwards, also after an error.
    struct Focus
    {
        TMainForm* form;
        ~Focus() { form->FocusEditor(); }
    } focus{this};
    const std::vector<TPasteSpecialDlg::TForm> forms =
        TPasteSpecialDlg::FormsOf(QApplication::clipboard()->mimeData());
    if (forms.empty() || !Editor->CanPaste()) {
        UpdatePaste();
        return;
    }
    TPasteSpecialDlg dialog(this);
    dialog.SetForms(forms);
    const int result = PasteSpecialExec ? PasteSpecialExec(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.ChosenType().isEmpty()) return;
    Editor->PasteFormat(dialog.ChosenType());
}

void TMainForm::EditSelectAll()
{
    Editor->selectAll();
}

// --- links -----------------------------------------------------------------------------------

QUrl TMainForm::LinkTarget(const QString& text)
{
    QString address = text.trimmed();
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address, QUrl::TolerantMode);
    static const QStringList opened = {
        QStringLiteral("http"),   QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("ftps"),
        QStringLiteral("mailto"), QStringLiteral("news"),  QStringLiteral("nntp")};
    if (!url.isValid() || !opened.contains(url.scheme().toLower())) return QUrl();
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 && url.host().isEmpty())
        return QUrl();
    return url;
}

void TMainForm::RichEditURLClick(const QString& text, Qt::MouseButton button)
{
    if (button != Qt::LeftButton) return;
    const QUrl url = LinkTarget(text);
    if (!url.isValid()) {
        statusBar()->showMessage(
            QStringLiteral("Only web, mail and news links open from the text: %1").arg(text), 5000);
        QApplication::beep();
        return;
    }
    if (UrlOpener) UrlOpener(url);
}

// --- find and replace ------------------------------------------------------------------------

void TMainForm::EditFindClick()
{
    const QString selected = Editor->textCursor().selectedText();
    if (!selected.isEmpty()) FindDialog->SetFindText(selected);
    ReplaceDialog->hide();
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
    FindDialog->FindEdit->setFocus();
    FindDialog->FindEdit->selectAll();
}

void TMainForm::EditReplaceClick()
{
    const QString selected = Editor->textCursor().selectedText();
    if (!selected.isEmpty()) ReplaceDialog->SetFindText(selected);
    ReplaceDialog->SetReplaceText(QString());
    FindDialog->hide();
    ReplaceDialog->show();
    ReplaceDialog->raise();
    ReplaceDialog->activateWindow();
    ReplaceDialog->FindEdit->setFocus();
}

bool TMainForm::FindNext(const TFindDialog& dialog)
{
    m_lastSearch = &dialog;
    const QString text = dialog.FindText();
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
    if (!dialog.Down()) flags |= QTextDocument::FindBackward;
    const QTextCursor found = Editor->document()->find(text, Editor->textCursor(), flags);
    if (found.isNull()) {
        Dialogs().MessageDlg(QStringLiteral("Text \"%1\" not found.").arg(text), TMsgDlgType::mtWarning,
                             mbOK);
        return false;
    }
    Editor->setTextCursor(found);
    Editor->ensureCursorVisible();
    return true;
}

void TMainForm::EditFindNextItemClick()
{
    if (!m_lastSearch || m_lastSearch->FindText().isEmpty()) {
        QApplication::beep();
    } else if (!FindNext(*m_lastSearch)) {
        QApplication::beep();
    }
    FocusEditor();
}

namespace {

bool selectionMatches(const QTextCursor& cursor, const TFindDialog& dialog)
{
    return cursor.hasSelection() &&
           cursor.selectedText().compare(dialog.FindText(),
                                         dialog.MatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

} // namespace

void TMainForm::ReplaceOne()
{
    QTextCursor cursor = Editor->textCursor();
    if (selectionMatches(cursor, *ReplaceDialog) &&
        !Editor->IsProtected(cursor.selectionStart(), cursor.selectionEnd())) {
        cursor.insertText(ReplaceDialog->ReplaceText());
        Editor->setTextCursor(cursor);
    }
    FindNext(*ReplaceDialog);
}

void TMainForm::ReplaceAll()
{
    const QString text = ReplaceDialog->FindText();
    QTextDocument::FindFlags flags;
    if (ReplaceDialog->MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (ReplaceDialog->WholeWord()) flags |= QTextDocument::FindWholeWords;
    QTextCursor edit(Editor->document());
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = Editor->document()->find(text, 0, flags);
    while (!found.isNull()) {
        // Protected text keeps its words.
        if (!Editor->IsProtected(found.selectionStart(), found.selectionEnd())) {
            found.insertText(ReplaceDialog->ReplaceText());
            ++count;
        }
        found = Editor->document()->find(text, found, flags);
    }
    edit.endEditBlock();
    m_lastSearch = ReplaceDialog;
    if (count == 0)
        Dialogs().MessageDlg(QStringLiteral("Text \"%1\" not found.").arg(text), TMsgDlgType::mtWarning,
                             mbOK);
}

// --- pictures and objects ---------------------------------------------------------------------

void TMainForm::InsertBitmap()
{
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Insert Picture");
    dialog.Filter =
        QStringLiteral("All pictures (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif|"
                       "PNG images (*.png)|*.png|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                       "Bitmaps (*.bmp)|*.bmp|GIF images (*.gif)|*.gif");
    dialog.Options = ofPathMustExist | ofFileMustExist;
    if (!Dialogs().Execute(dialog, TFileDialogKind::Open)) {
        FocusEditor();
        return;
    }
    QImageReader reader(dialog.FileName);
    const QImage image = reader.read();
    if (image.isNull())
        throw TFileError(QStringLiteral("The picture %1 cannot be read: %2")
                             .arg(QDir::toNativeSeparators(dialog.FileName), reader.errorString()));
    // The clipboard keeps the picture.
    QApplication::clipboard()->setImage(image);
    Editor->PasteFormat(QStringLiteral("image/png"));
    FocusEditor();
}

void TMainForm::InsertObject()
{
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Insert Object");
    dialog.Filter = QStringLiteral("All files (*)|*");
    dialog.InitialDir = m_objectFolder;
    dialog.Options = ofPathMustExist | ofFileMustExist;
    if (!Dialogs().Execute(dialog, TFileDialogKind::Open)) {
        FocusEditor();
        return;
    }
    m_objectFolder = QFileInfo(dialog.FileName).absolutePath();
    QFile file(dialog.FileName);
    if (file.size() > EmbeddedObject::kMaxBytes) {
        ShowError(QStringLiteral("The file %1 is too large to embed: an object can hold at most %2 MBytes.")
                      .arg(QDir::toNativeSeparators(dialog.FileName))
                      .arg(EmbeddedObject::kMaxBytes / (1024 * 1024)));
        FocusEditor();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The file %1 cannot be read: %2")
                             .arg(QDir::toNativeSeparators(dialog.FileName), file.errorString()));
    EmbeddedObject::TPackage package;
    package.Label = QFileInfo(dialog.FileName).fileName();
    package.SourcePath = QDir::toNativeSeparators(QFileInfo(dialog.FileName).absoluteFilePath());
    package.Data = file.readAll();
    const RichText::TPicture result = EmbeddedObject::resultFor(package);
    QTextCursor cursor = Editor->textCursor();
    if (Editor->IsProtected(cursor.selectionStart(), cursor.selectionEnd())) {
        emit Editor->ProtectedRefused();
        FocusEditor();
        return;
    }
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(RichText::Protected);
    RichText::insertPicture(cursor, result, format, EmbeddedObject::objectGroup(package, result));
    cursor.endEditBlock();
    Editor->setTextCursor(cursor);
    FocusEditor();
}

void TMainForm::EditObjPropsItemClick()
{
    const std::optional<QTextImageFormat> object = Editor->SelectedObject();
    if (!object) return;
    const QByteArray group = object->property(RichText::ObjectGroup).toByteArray();
    const bool embedded = !group.isEmpty();
    const QSize shown(int(object->width()), int(object->height()));
    const std::optional<RichText::TPicture> picture = RichText::pictureOf(*object);
    const QImage image = RichText::imageOf(*Editor->document(), *object);
    QSize own = picture && !picture->Size.isEmpty() ? picture->Size : image.size();
    // An object's result picture is shown at its stated size at 100 percent.
    if (embedded && picture && picture->Goal.width() > 0 && picture->Goal.height() > 0)
        own = QSize(int(std::lround(RichText::twipsToPixels(picture->Goal.width()))),
                    int(std::lround(RichText::twipsToPixels(picture->Goal.height()))));
    const int scale =
        own.width() > 0 && shown.width() > 0 ? int(std::lround(100.0 * shown.width() / own.width())) : 100;
    QString kind = QStringLiteral("Picture");
    if (embedded) {
        const EmbeddedObject::TInfo info = EmbeddedObject::describe(group);
        kind = QStringLiteral("Embedded object");
        if (info.Package)
            kind += QStringLiteral(" (the file %1, %2 bytes)")
                        .arg(info.Package->Label, QLocale().toString(qint64(info.Package->Data.size())));
        else if (!info.ClassName.isEmpty())
            kind += QStringLiteral(" (%1, %2 bytes of data)")
                        .arg(info.ClassName, QLocale().toString(info.DataBytes));
    }
    const QString prompt = QStringLiteral("%1, %2 x %3 pixels, shown at %4 x %5. Scale in percent:")
                               .arg(kind)
                               .arg(own.width())
                               .arg(own.height())
                               .arg(shown.width())
                               .arg(shown.height());
    std::optional<QString> answer =
        Dialogs().InputQuery(QStringLiteral("Object Properties"), prompt, QString::number(scale));
    while (answer) {
        bool ok = false;
        const int percent = answer->trimmed().toInt(&ok);
        if (ok && percent >= 1 && percent <= 1000) {
            QTextImageFormat format = *object;
            const QSizeF base = own.isEmpty() ? QSizeF(shown) : QSizeF(own);
            format.setWidth(base.width() * percent / 100.0);
            format.setHeight(base.height() * percent / 100.0);
            if (picture) {
                RichText::TPicture scaled = *picture;
                scaled.Scale = QSize(percent, percent);
                if (!embedded) scaled.Goal = QSize();
                RichText::setPicture(format, scaled);
            }
            if (embedded) format.setProperty(RichText::ObjectGroup, EmbeddedObject::rescaled(group, percent));
            QTextCursor cursor = Editor->textCursor();
            cursor.setCharFormat(format);
            break;
        }
        ShowError(QStringLiteral("The scale must be a whole number from 1 to 1000."));
        answer = Dialogs().InputQuery(QStringLiteral("Object Properties"), prompt, *answer);
    }
    FocusEditor();
}
