// The chapter editor's format bar, its colour menus, the Format menu and the ruler.
#include "editor/FormatBar.h"

#include "editor/Glyphs.h"
#include "editor/ParaFormatDialog.h"
#include "editor/Ruler.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/ToolIcons.h"
#include "platform/WidgetHints.h"
#include "richtext/RichEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <climits>
#include <utility>

namespace {

// A button of the format bar; its handler runs guarded.
template <typename Handler>
QAction* barButton(QMainWindow& window, QToolBar* bar, const QString& name, const QString& caption,
                   TGlyph glyph, const QString& hint, Handler handler)
{
    // Commands::action makes the action, with its object name and caption, and ties it to the
    // handler; this helper adds the icon and the hint and puts it on the bar.
    QAction* a = Commands::action(&window, name, caption, std::move(handler));
    a->setIcon(glyphIcon(glyph));
    Hints::set(a, hint);
    bar->addAction(a);
    // Returned so that the caller can make it checkable, give it a shortcut or attach a menu.
    return a;
}

// A colour menu item's swatch: a frame in the menu-text colour filled with the colour.
QIcon swatch(const QColor& colour)
{
    // The frame is drawn on half-pixel coordinates so that its 1 px lines fall on whole pixels,
    // and the fill leaves a 1 px gap inside the frame.
    return DrawnIcon(QSize(20, 14), [&colour](QPainter& p) {
        p.setPen(QApplication::palette().color(QPalette::Text));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 19, 13));
        p.fillRect(QRectF(2, 2, 16, 10), colour);
    });
}

// The name serves as the menu caption and as the suffix of the item's object name.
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

// Serves as the caption and the object-name suffix of the last item in each colour menu.
const QString kAutomatic = QStringLiteral("Automatic");

// Builds one colour menu: seventeen radio items, the last "Automatic" (no colour of its
// own). An item's data holds its colour; Automatic holds none.
QMenu* colourMenu(QWidget* owner, const QString& name, const QColor& automatic)
{
    // The menu belongs to `owner`, and the action group belongs to the menu.
    auto* menu = new QMenu(owner);
    menu->setObjectName(name);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const TNamedColour& c : kColours) {
        QAction* item = menu->addAction(swatch(QColor(c.rgb)), QString::fromLatin1(c.name));
        item->setObjectName(name + QString::fromLatin1(c.name));
        item->setCheckable(true);
        // This stored colour is what the click handlers apply and what checkColour compares
        // against.
        item->setData(QColor(c.rgb));
        group->addAction(item);
    }
    // Automatic's swatch shows the `automatic` colour passed in, but its data stays empty, and the
    // click handlers and checkColour go by that emptiness.
    QAction* item = menu->addAction(swatch(automatic), kAutomatic);
    item->setObjectName(name + kAutomatic);
    item->setCheckable(true);
    group->addAction(item);
    return menu;
}

// Checks the item of `colour` (none: Automatic); a colour of no item checks nothing.
void checkColour(QMenu* menu, const std::optional<QColor>& colour)
{
    // With a colour, an item matches when its RGB values are equal, alpha ignored. With none, only
    // the item without data matches, which is Automatic.
    for (QAction* item : menu->actions()) {
        const QVariant data = item->data();
        const bool match =
            colour ? data.isValid() && data.value<QColor>().rgb() == colour->rgb() : !data.isValid();
        item->setChecked(match);
    }
    // A colour with no item of its own leaves no item checked.
    if (QActionGroup* group = menu->actions().isEmpty() ? nullptr : menu->actions().first()->actionGroup()) {
        // The group is taken from the first item, since colourMenu puts every item of a menu into
        // one group.
        bool any = false;
        for (QAction* item : menu->actions())
            any = any || item->isChecked();
        if (!any && group->checkedAction()) group->checkedAction()->setChecked(false);
    }
}

// The field mask names only `field`, so applying the result changes just that attribute of the
// text.
TTextAttributes only(TTextField field)
{
    TTextAttributes a;
    a.Fields = field;
    return a;
}

// Sets a flag for the life of a scope.
struct TFlagScope
{
    bool& flag;
    explicit TFlagScope(bool& f) : flag(f) { flag = true; }
    // Leaving resets the flag to false rather than to its earlier value.
    ~TFlagScope() { flag = false; }
};

} // namespace

// --- building ----------------------------------------------------------------------------

TFormatBar::TFormatBar(QMainWindow& window, TRichEdit& editor, QMenu* menuBefore, THost host)
    : QObject(&window), m_window(window), m_editor(editor), m_host(std::move(host))
{
    // The break puts the format bar on a new toolbar row below the bars already there.
    m_window.addToolBarBreak();
    Bar = m_window.addToolBar(QStringLiteral("Format"));
    Bar->setObjectName(QStringLiteral("FormatBar"));
    Bar->setIconSize(QSize(24, 23));
    // The build order is the bar's order from left to right: font boxes, character buttons, colour
    // drop-downs, then paragraph buttons.
    buildFontBoxes();
    buildCharacterButtons();
    buildColourButtons();
    buildParagraphButtons();
    buildFormatMenu(menuBefore);
    // buildRuler moves the window's current central widget, which holds the editor, below the
    // ruler, so it must come after the editor is in place.
    buildRuler();
    // The editor asks through ProtectChange whether a protection change is under way. The answer
    // is true only during ProtectedItemClick's SetCurrentText.
    m_editor.ProtectChange = [this] { return m_protectChanging; };
    // Edits change paragraphs without moving the caret (Enter on an empty list item ends
    // the list where it stands): the bar follows the text after each change, once the
    // change is complete.
    Commands::connect(m_editor.document(), &QTextDocument::contentsChanged, this, [this] {
        // Several changes within one turn of the event loop queue a single refresh.
        if (m_refreshQueued) return;
        m_refreshQueued = true;
        // Queued, so the refresh runs once the document has finished the whole edit, not in the
        // middle of it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh runs, so a change made during it queues another.
                m_refreshQueued = false;
                Guarded([this] { SelectionChange(); });
            },
            Qt::QueuedConnection);
    });
    // The ruler's markers stand over the editor's text, so they follow the editor's size,
    // which settles after the ruler's own.
    m_editor.viewport()->installEventFilter(this);
}

bool TFormatBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the viewport refresh the bar; the event is always passed on, never consumed.
    if (watched == m_editor.viewport() && event->type() == QEvent::Resize)
        Guarded([this] { SelectionChange(); });
    return QObject::eventFilter(watched, event);
}

void TFormatBar::buildFontBoxes()
{
    FontName = new QFontComboBox(Bar);
    FontName->setObjectName(QStringLiteral("FontName"));
    Hints::set(FontName, QStringLiteral("Editor font"));
    // The font shown before the text says otherwise; SelectionChange replaces it when the text has
    // a name.
    FontName->setCurrentFont(QFont(QStringLiteral("Arial")));
    // The boxes stand on the bar through actions of their own, so that the customisation
    // window can take them off and put them back.
    FontNameAction = new QWidgetAction(&m_window);
    FontNameAction->setObjectName(QStringLiteral("FontNameAction"));
    FontNameAction->setDefaultWidget(FontName);
    FontNameAction->setText(QStringLiteral("Font name"));
    FontNameAction->setToolTip(QStringLiteral("Editor font"));
    Bar->addAction(FontNameAction);
    FontSize = new QSpinBox(Bar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    // The range starts at 1, so the box itself never offers a size of zero or less.
    FontSize->setRange(1, INT_MAX);
    FontSize->setValue(8);
    Hints::set(FontSize, QStringLiteral("Editor font size"));
    // Without keyboard tracking, valueChanged fires on Enter or when focus leaves, not on each
    // digit, so typing 12 does not first apply size 1.
    FontSize->setKeyboardTracking(false);
    FontSizeAction = new QWidgetAction(&m_window);
    FontSizeAction->setObjectName(QStringLiteral("FontSizeAction"));
    FontSizeAction->setDefaultWidget(FontSize);
    FontSizeAction->setText(QStringLiteral("Font size"));
    FontSizeAction->setToolTip(QStringLiteral("Editor font size"));
    Bar->addAction(FontSizeAction);
    // A typed name reaches the text only on Enter, a listed one when the author picks it:
    // the box's completion moving through the list while the author types changes nothing.
    // A name the list lacks is applied as typed (the document keeps any family name; the
    // font may be on the reader's computer).
    FontName->setInsertPolicy(QComboBox::NoInsert);
    Commands::connect(FontName, &QComboBox::activated, this, [this] {
        FontNameChange();
        m_host.FocusEditor();
    });
    // lineEdit() is null when the box is not editable, hence the check.
    if (QLineEdit* nameText = FontName->lineEdit())
        Commands::connect(nameText, &QLineEdit::returnPressed, this, [this] {
            // The box activates a listed name on Enter only when it is not the current item
            // already (the completion may have made it so): the name is applied here.
            FontNameChange();
            m_host.FocusEditor();
        });
    // A font chosen or a size entered, the author goes on typing in the document.
    if (auto* sizeText = FontSize->findChild<QLineEdit*>())
        Commands::connect(sizeText, &QLineEdit::returnPressed, this, [this] { m_host.FocusEditor(); });
    // Fires on every value change, including those SelectionChange makes; FontSizeChange ignores
    // those while m_updating is set.
    Commands::connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
}

void TFormatBar::buildCharacterButtons()
{
    Bar->addSeparator();
    BoldBtn = barButton(m_window, Bar, QStringLiteral("BoldBtn"), QStringLiteral("Bold"), TGlyph::Bold,
                        QStringLiteral("Bold|Toggle bold faced text"), [this] { BoldButtonClick(); });
    ItalicBtn =
        barButton(m_window, Bar, QStringLiteral("ItalicBtn"), QStringLiteral("Italic"), TGlyph::Italic,
                  QStringLiteral("Italic|Toggle italic faced text"), [this] { ItalicButtonClick(); });
    UnderlineBtn = barButton(m_window, Bar, QStringLiteral("UnderlineBtn"), QStringLiteral("Underline"),
                             TGlyph::Underline, QStringLiteral("Underline|Toggle underlined faced text"),
                             [this] { UnderlineButtonClick(); });
    for (QAction* a : {BoldBtn, ItalicBtn, UnderlineBtn})
        a->setCheckable(true);
    // The shortcuts belong to the actions, so they work wherever the actions are active, not only
    // when the bar is focused.
    BoldBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    ItalicBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    UnderlineBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));
}

void TFormatBar::buildColourButtons()
{
    const QPalette palette = QApplication::palette();
    ColorMenu = colourMenu(&m_window, QStringLiteral("ColorMenu"), palette.color(QPalette::Text));
    BackgroundMenu = colourMenu(&m_window, QStringLiteral("BackgroundMenu"), palette.color(QPalette::Base));
    Commands::connect(ColorMenu, &QMenu::aboutToShow, this,
                      [this] { checkColour(ColorMenu, CurrentText().Color); });
    Commands::connect(BackgroundMenu, &QMenu::aboutToShow, this,
                      [this] { checkColour(BackgroundMenu, CurrentText().BackColor); });
    Commands::connect(ColorMenu, &QMenu::triggered, this, [this](QAction* item) { ColorMenuClick(item); });
    Commands::connect(BackgroundMenu, &QMenu::triggered, this,
                      [this](QAction* item) { BackgroundMenuClick(item); });
    // Gives the action its menu, and makes its bar button open that menu on a plain click, since
    // the action's own handler does nothing.
    auto dropDown = [this](QAction* a, QMenu* menu) {
        a->setMenu(menu);
        if (auto* tool = qobject_cast<QToolButton*>(Bar->widgetForAction(a)))
            tool->setPopupMode(QToolButton::InstantPopup);
    };
    // The handler is empty because a colour is chosen only through the menu.
    ColorBtn = barButton(m_window, Bar, QStringLiteral("ColorBtn"), QStringLiteral("Colour"), TGlyph::Colour,
                         QStringLiteral("Colour|Formats the selection with a colour"), [] {});
    dropDown(ColorBtn, ColorMenu);
    BackgroundBtn = barButton(
        m_window, Bar, QStringLiteral("BackgroundBtn"), QStringLiteral("Background"), TGlyph::Background,
        QStringLiteral("Background|Gives the text the selected background colour"), [] {});
    dropDown(BackgroundBtn, BackgroundMenu);
}

void TFormatBar::buildParagraphButtons()
{
    Bar->addSeparator();
    auto* align = new QActionGroup(&m_window);
    align->setExclusive(true);
    LeftBtn = barButton(m_window, Bar, QStringLiteral("LeftBtn"), QStringLiteral("Align Left"), TGlyph::Left,
                        QStringLiteral("Align left|Aligns the text to the left side"), [] {});
    CenterBtn = barButton(m_window, Bar, QStringLiteral("CenterBtn"), QStringLiteral("Centre"),
                          TGlyph::Centre, QStringLiteral("Centre|Centres the text or object"), [] {});
    RightBtn =
        barButton(m_window, Bar, QStringLiteral("RightBtn"), QStringLiteral("Align Right"), TGlyph::Right,
                  QStringLiteral("Align right|Aligns the text or object to the right"), [] {});
    // The tag is the alignment value: left 0, right 1, centre 2.
    LeftBtn->setData(0);
    RightBtn->setData(1);
    CenterBtn->setData(2);
    // The three actions sit in one exclusive group, so checking one unchecks the other two.
    for (QAction* a : {LeftBtn, CenterBtn, RightBtn}) {
        a->setCheckable(true);
        align->addAction(a);
        // Connected to triggered, which the author's click emits but setChecked does not, so
        // SelectionChange checking a button applies no alignment.
        Commands::connect(a, &QAction::triggered, this, [this, a] { AlignButtonClick(a); });
    }
    // Left is checked until the first refresh shows the paragraph's own alignment.
    LeftBtn->setChecked(true);
    BulletsBtn =
        barButton(m_window, Bar, QStringLiteral("BulletsBtn"), QStringLiteral("Bullets"), TGlyph::Bullets,
                  QStringLiteral("Bullets|Enter bullet mode"), [this] { BulletsButtonClick(); });
    BulletsBtn->setCheckable(true);
    Bar->addSeparator();
    SuperscriptBtn =
        barButton(m_window, Bar, QStringLiteral("SuperscriptBtn"), QStringLiteral("Superscript"),
                  TGlyph::Superscript, QStringLiteral("Superscript|Formats the text to superscript"), [] {});
    SubscriptBtn =
        barButton(m_window, Bar, QStringLiteral("SubscriptBtn"), QStringLiteral("Subscript"),
                  TGlyph::Subscript, QStringLiteral("Subscript|Formats the text to subscript"), [] {});
    // At most one of the two is down.
    for (QAction* a : {SuperscriptBtn, SubscriptBtn}) {
        a->setCheckable(true);
        // The other button is unchecked before SubscriptClick reads both, so it sees at most one
        // down. Clicking a checked button off leaves neither down, which means no raised or
        // lowered text.
        Commands::connect(a, &QAction::triggered, this, [this, a] {
            if (a->isChecked()) (a == SuperscriptBtn ? SubscriptBtn : SuperscriptBtn)->setChecked(false);
            SubscriptClick();
        });
    }
}

void TFormatBar::buildFormatMenu(QMenu* menuBefore)
{
    FormatMi = new QMenu(QStringLiteral("F&ormat"), &m_window);
    FormatMi->setObjectName(QStringLiteral("FormatMi"));
    // The Format menu goes into the menu bar just before `menuBefore`.
    m_window.menuBar()->insertMenu(menuBefore->menuAction(), FormatMi);
    FormatFontItem = Commands::action(&m_window, QStringLiteral("FormatFontItem"), QStringLiteral("&Font..."),
                                      [this] { SelectFont(); });
    FormatParagraphItem =
        Commands::action(&m_window, QStringLiteral("FormatParagraphItem"), QStringLiteral("&Paragraph..."),
                         [this] { FormatParaAttributes(); });
    ProtectedItem = Commands::action(&m_window, QStringLiteral("ProtectedItem"), QStringLiteral("Pr&otected"),
                                     [this] { ProtectedItemClick(); });
    DisabledItem = Commands::action(&m_window, QStringLiteral("DisabledItem"), QStringLiteral("&Disabled"),
                                    [this] { DisabledItemClick(); });
    HiddenItem = Commands::action(&m_window, QStringLiteral("HiddenItem"), QStringLiteral("&Hidden"),
                                  [this] { HiddenItemClick(); });
    for (QAction* a : {ProtectedItem, DisabledItem, HiddenItem})
        a->setCheckable(true);
    FormatMi->addActions({FormatFontItem, FormatParagraphItem});
    FormatMi->addSeparator();
    FormatMi->addActions({ProtectedItem, DisabledItem, HiddenItem});
    // Tooltips of the menu's actions show when hovered.
    FormatMi->setToolTipsVisible(true);
}

// The ruler above the editor, and the guide line drawn over the editor while dragging.
void TFormatBar::buildRuler()
{
    // The old central widget is taken out without being deleted and put back inside a new panel,
    // below the ruler.
    QWidget* old = m_window.takeCentralWidget();
    auto* central = new QWidget(&m_window);
    central->setObjectName(QStringLiteral("EditorPanel"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Ruler = new TRuler(central);
    column->addWidget(Ruler);
    column->addWidget(old);
    m_window.setCentralWidget(central);
    // A child of the editor's viewport, so that it is drawn over the text.
    GuideLine = new QWidget(m_editor.viewport());
    GuideLine->setObjectName(QStringLiteral("GuideLine"));
    // It lets mouse clicks through to the editor beneath it.
    GuideLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    GuideLine->setStyleSheet(QStringLiteral("border-left: 1px dotted palette(window-text);"));
    GuideLine->hide();
    Commands::connect(Ruler, &TRuler::GuideMoved, this, [this](int x) {
        // A negative position hides the guide.
        if (x < 0) {
            GuideLine->hide();
            return;
        }
        // Converts the ruler's x to viewport coordinates by way of the window. Example: ruler at
        // window x 10, viewport at 14, and x 100 gives 96.
        const int inEditor =
            x + Ruler->mapTo(&m_window, QPoint()).x() - m_editor.viewport()->mapTo(&m_window, QPoint()).x();
        // A strip 2 px wide that spans the viewport's full height.
        GuideLine->setGeometry(inEditor, 0, 2, m_editor.viewport()->height());
        GuideLine->show();
        GuideLine->raise();
    });
    // A resized ruler moves its markers to match, through the same refresh.
    Commands::connect(Ruler, &TRuler::Resized, this, [this] { SelectionChange(); });
    Commands::connect(Ruler, &TRuler::MarkerReleased, this,
                      [this](TRuler::Marker marker, int centre) { RulerMarkerReleased(marker, centre); });
}

// --- the ruler -------------------------------------------------------------------------------

int TFormatBar::RulerRectLeft() const
{
    // The left edge of the text in ruler coordinates: the viewport's left edge plus the document
    // margin. Example: viewport at window x 30, ruler at 20 and margin 4 give 14.
    const int margin = int(m_editor.document()->documentMargin());
    return m_editor.viewport()->mapTo(&m_window, QPoint()).x() - Ruler->mapTo(&m_window, QPoint()).x() +
           margin;
}

int TFormatBar::RulerRectRight() const
{
    const int margin = int(m_editor.document()->documentMargin());
    // The right edge of the text in ruler coordinates: the viewport's right edge less the document
    // margin.
    return m_editor.viewport()->mapTo(&m_window, QPoint(m_editor.viewport()->width(), 0)).x() -
           Ruler->mapTo(&m_window, QPoint()).x() - margin;
}

void TFormatBar::RulerMarkerReleased(int marker, int centre)
{
    // The current first indent is needed because the left indent is reckoned relative to it.
    TParaAttributes now = m_editor.Buffer().Paragraph();
    TParaAttributes change;
    // The mask starts empty, so only the indents set below are changed.
    change.Fields = {};
    if (marker == TRuler::RightInd) {
        change.Fields = TParaField::RightIndent;
        change.RightIndent = RulerMath::RightIndentAt(centre, RulerRectRight());
    } else {
        // Dragging the left marker keeps the first indent and converts the drop position relative
        // to it.
        double first = now.FirstIndent;
        int leftCentre = centre;
        // Dragging the first-line marker sets a new first indent and recomputes the left indent
        // from the left marker's unchanged position, so that marker stays where it is on screen.
        if (marker == TRuler::FirstInd) {
            first = RulerMath::FirstIndentAt(centre, RulerRectLeft());
            change.Fields |= TParaField::FirstIndent;
            change.FirstIndent = first;
            leftCentre = Ruler->MarkerCentre(TRuler::LeftInd);
        }
        change.Fields |= TParaField::LeftIndent;
        change.LeftIndent = RulerMath::LeftIndentAt(leftCentre, RulerRectLeft(), first);
    }
    SetParagraph(change);
}

// --- the refresh -------------------------------------------------------------------------

TTextAttributes TFormatBar::CurrentText()
{
    // With a selection, the selection's attributes are used; without one, the buffer's word
    // attributes.
    TRichTextBuffer& buffer = m_editor.Buffer();
    return m_editor.textCursor().hasSelection() ? buffer.SelAttributes() : buffer.WordAttributes();
}

void TFormatBar::SetCurrentText(const TTextAttributes& attributes)
{
    TRichTextBuffer& buffer = m_editor.Buffer();
    if (m_editor.textCursor().hasSelection())
        buffer.SetSelAttributes(attributes);
    else
        buffer.SetWordAttributes(attributes);
    // The editor takes up the buffer's cursor after the change, then the refresh shows the result.
    m_editor.TakeBufferCursor();
    SelectionChange();
}

void TFormatBar::SetParagraph(const TParaAttributes& attributes)
{
    m_editor.Buffer().SetParagraph(attributes);
    m_editor.TakeBufferCursor();
    SelectionChange();
}

void TFormatBar::SelectionChange()
{
    // Setting the bar's widgets below can call their handlers. Those return while m_updating is
    // set, so a refresh never writes back into the text.
    if (m_updating) return;
    const TFlagScope updating(m_updating);
    const TTextAttributes text = CurrentText();
    const TParaAttributes para = m_editor.Buffer().Paragraph();
    const int left = RulerRectLeft();
    // The first-line marker stands at the first indent and the left marker at first plus left
    // indent, both from the left edge, which matches RulerMarkerReleased. Example: left edge 14
    // and indents of 20 px and 10 px put the markers at 34 and 44.
    Ruler->SetMarkerCentre(TRuler::FirstInd, left + RulerMath::PointsToPixels(para.FirstIndent));
    Ruler->SetMarkerCentre(TRuler::LeftInd,
                           left + RulerMath::PointsToPixels(para.FirstIndent + para.LeftIndent));
    // The right marker stands inward from the right edge by the right indent.
    Ruler->SetMarkerCentre(TRuler::RightInd, RulerRectRight() - RulerMath::PointsToPixels(para.RightIndent));
    BoldBtn->setChecked(text.Bold);
    ItalicBtn->setChecked(text.Italic);
    UnderlineBtn->setChecked(text.Underline);
    BulletsBtn->setChecked(para.Numbering == TNumbering::Bullet);
    SuperscriptBtn->setChecked(text.SubscriptStyle == TSubscriptStyle::Superscript);
    SubscriptBtn->setChecked(text.SubscriptStyle == TSubscriptStyle::Subscript);
    // A size of 1 or less leaves the box unchanged; any other is rounded to the nearest whole
    // size, so 10.5 shows as 11.
    if (text.Size > 1) FontSize->setValue(int(text.Size + 0.5));
    // An empty name leaves the box as it was.
    if (!text.Name.isEmpty()) ShowFontName(text.Name);
    ProtectedItem->setChecked(text.Protected);
    DisabledItem->setChecked(text.Disabled);
    HiddenItem->setChecked(text.Hidden);
    // Justify has no button of its own, so the alignment button checked before stays checked.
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
    // The host's Refreshed callback is optional.
    if (m_host.Refreshed) m_host.Refreshed();
}

// --- character attributes ------------------------------------------------------------------

void TFormatBar::BoldButtonClick()
{
    // Ignored during a refresh.
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Bold);
    // The button's checked state after the click is the value applied.
    a.Bold = BoldBtn->isChecked();
    SetCurrentText(a);
}

void TFormatBar::ItalicButtonClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Italic);
    a.Italic = ItalicBtn->isChecked();
    SetCurrentText(a);
}

void TFormatBar::UnderlineButtonClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Underline);
    a.Underline = UnderlineBtn->isChecked();
    SetCurrentText(a);
}

void TFormatBar::SubscriptClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::SubscriptStyle);
    // Superscript is tested first, but the triggered handler has already unchecked the other
    // button.
    a.SubscriptStyle = SuperscriptBtn->isChecked() ? TSubscriptStyle::Superscript
                       : SubscriptBtn->isChecked() ? TSubscriptStyle::Subscript
                                                   : TSubscriptStyle::None;
    SetCurrentText(a);
}

void TFormatBar::AlignButtonClick(QAction* button)
{
    if (m_updating) return;
    TParaAttributes p;
    p.Fields = TParaField::Alignment;
    p.Alignment = TParaAlignment(button->data().toInt());
    SetParagraph(p);
}

void TFormatBar::BulletsButtonClick()
{
    if (m_updating) return;
    TParaAttributes p;
    p.Fields = TParaField::Numbering;
    // Unchecking removes numbering altogether, whatever kind the paragraph had.
    p.Numbering = BulletsBtn->isChecked() ? TNumbering::Bullet : TNumbering::None;
    SetParagraph(p);
}

void TFormatBar::FontNameChange()
{
    if (m_updating) return;
    // The box's text is trimmed, and a blank name is ignored.
    const QString name = FontName->currentText().trimmed();
    if (name.isEmpty()) return;
    // Enter in the box can arrive twice (the box's own activation and the line's); text
    // already all in that family takes no second change.
    const TTextAttributes now = CurrentText();
    if (now.Fields.testFlag(TTextField::Name) && now.Name == name) return;
    TTextAttributes a = only(TTextField::Name);
    a.Name = name;
    SetCurrentText(a);
}

void TFormatBar::ShowFontName(const QString& name)
{
    // MatchFixedString compares without regard to case, so a name stored in different case finds
    // the listed font and shows with the list's spelling.
    const int listed = FontName->findText(name, Qt::MatchFixedString);
    if (listed >= 0) FontName->setCurrentIndex(listed);
    // The box may still hold a name typed before; a font this computer lacks shows by name.
    FontName->setEditText(listed >= 0 ? FontName->itemText(listed) : name);
}

void TFormatBar::FontSizeChange()
{
    // Ignored during a refresh, and for a size of zero or less.
    if (m_updating || FontSize->value() <= 0) return;
    TTextAttributes a = only(TTextField::Size);
    a.Size = FontSize->value();
    SetCurrentText(a);
}

void TFormatBar::ColorMenuClick(QAction* item)
{
    // The clicked item is checked at once, before aboutToShow next runs checkColour.
    item->setChecked(true);
    TTextAttributes a = only(TTextField::Color);
    // Automatic has no data, so Color stays empty while the Color field is named in the mask.
    if (item->data().isValid()) a.Color = item->data().value<QColor>();
    SetCurrentText(a);
}

void TFormatBar::BackgroundMenuClick(QAction* item)
{
    item->setChecked(true);
    TTextAttributes a = only(TTextField::BackColor);
    if (item->data().isValid()) a.BackColor = item->data().value<QColor>();
    SetCurrentText(a);
}

void TFormatBar::SelectFont()
{
    // The dialog opens on the target text's own font and colour; what the text does not
    // share shows undecided.
    const TTextAttributes now = CurrentText();
    using D = TDialogs;
    // A text with no single colour starts the dialog on an invalid QColor.
    D::TFontChoice initial{now.Font(), now.Color.value_or(QColor())};
    const std::pair<TTextField, D::TFontPart> parts[] = {
        {TTextField::Name, D::fpFamily},         {TTextField::Bold, D::fpBold},
        {TTextField::Italic, D::fpItalic},       {TTextField::Size, D::fpSize},
        {TTextField::Underline, D::fpUnderline}, {TTextField::StrikeOut, D::fpStrikeOut},
        {TTextField::Color, D::fpColour},
    };
    // Each field missing from the text's mask marks that part as mixed in the dialog.
    for (const auto& [field, part] : parts)
        if (!now.Fields.testFlag(field)) initial.Mixed |= part;
    if (const std::optional<D::TFontChoice> choice = Dialogs().PickTextFont(initial)) {
        // Only what the author changed reaches the text: in a selection of several fonts
        // each part keeps its own family, style and size unless the author set them.
        const D::TFontParts changed = choice->ChangedFrom(initial);
        TTextAttributes picked;
        picked.AssignFont(choice->Font);
        // An invalid colour from the dialog becomes no colour.
        picked.Color = choice->Colour.isValid() ? std::optional<QColor>(choice->Colour) : std::nullopt;
        picked.Fields = {};
        for (const auto& [field, part] : parts)
            if (changed & part) picked.Fields |= field;
        // A size of zero or less is dropped from the change, even when the dialog reports the size
        // as changed.
        if (picked.Size <= 0) picked.Fields.setFlag(TTextField::Size, false);
        // With no part changed nothing is applied, but the editor still gets the keyboard back
        // below.
        if (picked.Fields) SetCurrentText(picked);
    }
    m_host.FocusEditor();
}

void TFormatBar::FormatParaAttributes()
{
    TParaFormatDlg dialog(&m_window);
    dialog.SetValues(m_editor.Buffer().Paragraph());
    // The host may run the dialog itself; otherwise exec runs it modally.
    const int result = m_host.RunParaDialog ? m_host.RunParaDialog(dialog) : dialog.exec();
    // Only an accepted dialog changes the paragraph, with the values it returns.
    if (result == QDialog::Accepted) SetParagraph(dialog.Values());
    m_host.FocusEditor();
}

void TFormatBar::ProtectedItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Protected);
    // Toggles from the text's current state, not from the menu item's check.
    a.Protected = !CurrentText().Protected;
    // m_protectChanging stays set for just this SetCurrentText, and the editor reads it through
    // ProtectChange.
    const TFlagScope changing(m_protectChanging);
    SetCurrentText(a);
    // Read back from the text, so the item shows the state the text actually took.
    ProtectedItem->setChecked(CurrentText().Protected);
}

void TFormatBar::DisabledItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Disabled);
    a.Disabled = !CurrentText().Disabled;
    SetCurrentText(a);
    // Read back from the text after the change, as for Protected.
    DisabledItem->setChecked(CurrentText().Disabled);
}

void TFormatBar::HiddenItemClick()
{
    if (m_updating) return;
    TTextAttributes a = only(TTextField::Hidden);
    a.Hidden = !CurrentText().Hidden;
    SetCurrentText(a);
    // Read back from the text after the change, as for Protected.
    HiddenItem->setChecked(CurrentText().Hidden);
}
