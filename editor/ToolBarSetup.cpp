/*
 * Keeps a tool bar's buttons in a customisable order. A layout is a list of button names with a
 * marker for separators: Current reads it from a bar, Apply puts it back on the bar, and Save and
 * Load write it to the settings and read it back. TToolBarDesign::Find turns a name into one of
 * the design's actions, and each step that meets a name it cannot find drops it. The customisation
 * window edits such a list in BarList, offers the chosen section's buttons that are not yet on the
 * bar, and Layout returns the edited list.
 */
#include "editor/ToolBarSetup.h"

#include "platform/Commands.h"
#include "platform/FormStorage.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QAction* TToolBarDesign::Find(const QString& name) const
{
    // Names are matched against objectName. The first match in section order wins, and nullptr
    // means no section has such a button.
    for (const TSection& section : Sections)
        for (QAction* a : section.Buttons)
            if (a->objectName() == name) return a;
    return nullptr;
}

namespace ToolBarLayout {

QStringList Current(const QToolBar& bar)
{
    QStringList names;
    // A separator has no name of its own, so each one is written as the kSeparator marker.
    for (QAction* a : bar.actions())
        names << (a->isSeparator() ? kSeparator : a->objectName());
    return names;
}

void Apply(const TToolBarDesign& design, const QStringList& layout)
{
    QToolBar* bar = design.Bar;
    // The drop-down buttons keep their way of opening.
    QList<std::pair<QAction*, QToolButton::ToolButtonPopupMode>> popups;
    // The bar makes new tool buttons when actions are added back, so each drop-down button's popup
    // mode is noted here and restored at the end.
    for (QAction* a : bar->actions())
        if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            popups.push_back({a, tool->popupMode()});
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        // New separator actions are made by addSeparator below, so the old ones are disposed of
        // rather than reused.
        if (a->isSeparator()) a->deleteLater();
    }
    QStringList placed;
    bool separatorDue = false;
    for (const QString& name : layout) {
        if (name == kSeparator) {
            // A separator only takes effect before a later button, and only once something is on
            // the bar. So leading, repeated and trailing separators vanish: [sep, A, sep, sep, B,
            // sep] gives A | B.
            separatorDue = !bar->actions().isEmpty();
            continue;
        }
        QAction* a = design.Find(name);
        // Names the design lacks, and names already placed, are skipped, so an edited settings
        // file cannot add an unknown or doubled button.
        if (!a || placed.contains(name)) continue;
        if (separatorDue) bar->addSeparator();
        separatorDue = false;
        bar->addAction(a);
        placed << name;
    }
    for (const auto& [a, mode] : popups)
        if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(a))) tool->setPopupMode(mode);
}

namespace {

QString areaName(Qt::ToolBarArea area)
{
    // A bar in the top area, or in no area, is recorded as Top.
    switch (area) {
    case Qt::LeftToolBarArea:
        return QStringLiteral("Left");
    case Qt::RightToolBarArea:
        return QStringLiteral("Right");
    case Qt::BottomToolBarArea:
        return QStringLiteral("Bottom");
    default:
        return QStringLiteral("Top");
    }
}

} // namespace

void Save(TFormStorage& ini, const TToolBarDesign& design, int pixelsPerInch)
{
    const QToolBar& bar = *design.Bar;
    const QStringList layout = Current(bar);
    auto* window = qobject_cast<QMainWindow*>(bar.parentWidget());
    // Load refuses a layout whose Version or PixelsPerInch differs, so both are written with every
    // save.
    ini.Write(QStringLiteral("Version"), kVersion);
    ini.Write(QStringLiteral("Position"), window ? areaName(window->toolBarArea(const_cast<QToolBar*>(&bar)))
                                                 : areaName(Qt::TopToolBarArea));
    ini.Write(QStringLiteral("PixelsPerInch"), pixelsPerInch);
    ini.Write(QStringLiteral("Size"), QStringLiteral("%1,%2").arg(bar.width()).arg(bar.height()));
    ini.Write(QStringLiteral("Count"), int(layout.size()));
    for (int i = 0; i < layout.size(); ++i)
        ini.Write(QStringLiteral("Button%1").arg(i), QStringLiteral("%1,%2").arg(layout[i]).arg(i));
    ini.Save();
}

QStringList Load(TFormStorage& ini, const TToolBarDesign& design, int pixelsPerInch)
{
    Q_UNUSED(design);
    // A layout saved in another format version or at another screen density is discarded, with the
    // same empty list as every other failure.
    if (ini.ReadInteger(QStringLiteral("Version"), 0) != kVersion ||
        ini.ReadInteger(QStringLiteral("PixelsPerInch"), 0) != pixelsPerInch)
        return {};
    const int count = ini.ReadInteger(QStringLiteral("Count"), -1);
    // A missing Count reads as -1, and more than 1000 is refused before the list is sized.
    if (count < 0 || count > 1000) return {};
    // Each button at its place; a place out of range or taken twice makes the layout unusable.
    QStringList layout(count);
    for (int i = 0; i < count; ++i) {
        const QString entry = ini.ReadString(QStringLiteral("Button%1").arg(i));
        // The last comma splits the entry, so a name that itself holds a comma still parses.
        const qsizetype comma = entry.lastIndexOf(u',');
        bool ok = false;
        const int place = comma < 0 ? -1 : entry.mid(comma + 1).toInt(&ok);
        // Any fault gives an empty list, never a partial layout. Button0=Bold,1 with
        // Button1=Italic,0 gives [Italic, Bold], but two entries at place 0, or place 2 when Count
        // is 2, give [].
        if (!ok || place < 0 || place >= count || !layout[place].isEmpty()) return {};
        layout[place] = entry.left(comma);
    }
    return layout;
}

} // namespace ToolBarLayout

// --- the customisation window ---------------------------------------------------------------

TToolBarSetupDlg::TToolBarSetupDlg(const TToolBarDesign& design, QWidget* parent)
    : QDialog(parent), m_design(design)
{
    setObjectName(QStringLiteral("ToolBarSetupDlg"));
    setWindowTitle(QStringLiteral("Customise the %1").arg(design.Bar->windowTitle()));
    auto* grid = new QGridLayout(this);
    auto* sectionLbl = new QLabel(QStringLiteral("&Section:"), this);
    SectionBox = new QComboBox(this);
    SectionBox->setObjectName(QStringLiteral("SectionBox"));
    sectionLbl->setBuddy(SectionBox);
    for (const TToolBarDesign::TSection& section : design.Sections)
        SectionBox->addItem(section.Name);
    auto* availableLbl = new QLabel(QStringLiteral("A&vailable buttons:"), this);
    AvailableList = new QListWidget(this);
    AvailableList->setObjectName(QStringLiteral("AvailableList"));
    availableLbl->setBuddy(AvailableList);
    auto* barLbl = new QLabel(QStringLiteral("&Buttons on the bar:"), this);
    BarList = new QListWidget(this);
    BarList->setObjectName(QStringLiteral("BarList"));
    barLbl->setBuddy(BarList);
    for (QListWidget* list : {AvailableList, BarList}) {
        list->setIconSize(QSize(24, 24));
        list->setMinimumWidth(200);
    }

    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    AddBtn = button("AddBtn", QStringLiteral("&Add >"), QStringLiteral("Put the chosen button on the bar"));
    RemoveBtn = button("RemoveBtn", QStringLiteral("< &Remove"),
                       QStringLiteral("Take the chosen button off the bar"));
    UpBtn =
        button("UpBtn", QStringLiteral("Move &Up"), QStringLiteral("Move the chosen button left on the bar"));
    DownBtn = button("DownBtn", QStringLiteral("Move &Down"),
                     QStringLiteral("Move the chosen button right on the bar"));
    SeparatorBtn = button("SeparatorBtn", QStringLiteral("Se&parator"),
                          QStringLiteral("Put a gap before the chosen button"));
    ResetBtn =
        button("ResetBtn", QStringLiteral("R&eset"), QStringLiteral("Bring back the bar as it was designed"));
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {AddBtn, RemoveBtn, UpBtn, DownBtn, SeparatorBtn, ResetBtn})
        middle->addWidget(b);
    middle->addStretch();

    grid->addWidget(sectionLbl, 0, 0);
    grid->addWidget(SectionBox, 1, 0);
    grid->addWidget(availableLbl, 2, 0);
    grid->addWidget(AvailableList, 3, 0);
    grid->addLayout(middle, 3, 1);
    grid->addWidget(barLbl, 2, 2);
    grid->addWidget(BarList, 3, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 3);

    // Changing section refills the available list, and a selection change in either list
    // re-enables the buttons to match.
    Commands::connect(SectionBox, &QComboBox::currentIndexChanged, this, [this] { fillAvailable(); });
    Commands::connect(AvailableList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    Commands::connect(BarList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    Commands::connect(AvailableList, &QListWidget::itemDoubleClicked, this, [this] { AddClick(); });
    Commands::connect(BarList, &QListWidget::itemDoubleClicked, this, [this] { RemoveClick(); });
    Commands::connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    Commands::connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveClick(); });
    Commands::connect(UpBtn, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    Commands::connect(DownBtn, &QPushButton::clicked, this, [this] { MoveClick(1); });
    Commands::connect(SeparatorBtn, &QPushButton::clicked, this, [this] { SeparatorClick(); });
    // Reset brings back the design's own layout, not the one the window opened with.
    Commands::connect(ResetBtn, &QPushButton::clicked, this, [this] { SetLayout(m_design.Layout); });
    // The window starts from what is on the bar now.
    SetLayout(ToolBarLayout::Current(*design.Bar));
}

QStringList TToolBarSetupDlg::Layout() const
{
    QStringList names;
    // Each item's UserRole holds the name, so separators come back as kSeparator, in the bar
    // list's order.
    for (int i = 0; i < BarList->count(); ++i)
        names << BarList->item(i)->data(Qt::UserRole).toString();
    return names;
}

// A button's name in the lists: its hint as the design gives it, not what a disabled button's
// hint says about why it is disabled.
QString TToolBarSetupDlg::buttonName(const QAction& action)
{
    const QVariant base = action.property("BaseToolTip");
    const QString hint = base.isValid() ? base.toString() : action.toolTip();
    // With no hint at all, the action's text names the button.
    return hint.isEmpty() ? action.text() : hint;
}

void TToolBarSetupDlg::addItem(const QString& name, int row)
{
    auto* item = new QListWidgetItem;
    // Layout reads the name back from UserRole; the visible text is only a label.
    item->setData(Qt::UserRole, name);
    if (name == ToolBarLayout::kSeparator) {
        item->setText(QStringLiteral("\u2014 separator \u2014"));
    } else if (QAction* a = m_design.Find(name)) {
        item->setText(buttonName(*a));
        item->setIcon(a->icon());
    } else {
        // A name the design lacks is not shown, so it drops out of the layout the window returns.
        delete item;
        return;
    }
    BarList->insertItem(row, item);
}

void TToolBarSetupDlg::SetLayout(const QStringList& layout)
{
    BarList->clear();
    for (const QString& name : layout)
        addItem(name, BarList->count());
    // Chooses the first bar button, or nothing when the bar is empty, so the enabled buttons match
    // from the start.
    BarList->setCurrentRow(BarList->count() > 0 ? 0 : -1);
    fillAvailable();
}

void TToolBarSetupDlg::fillAvailable()
{
    AvailableList->clear();
    const int index = SectionBox->currentIndex();
    // The index is -1 when the design has no sections, which leaves the list empty.
    if (index >= 0 && size_t(index) < m_design.Sections.size()) {
        const QStringList onBar = Layout();
        for (QAction* a : m_design.Sections[size_t(index)].Buttons) {
            // A button already on the bar is left out, so it cannot be added twice.
            if (onBar.contains(a->objectName())) continue;
            auto* item = new QListWidgetItem(a->icon(), buttonName(*a));
            item->setData(Qt::UserRole, a->objectName());
            AvailableList->addItem(item);
        }
    }
    AvailableList->setCurrentRow(AvailableList->count() > 0 ? 0 : -1);
    updateButtons();
}

void TToolBarSetupDlg::updateButtons()
{
    const int row = BarList->currentRow();
    AddBtn->setEnabled(AvailableList->currentRow() >= 0);
    RemoveBtn->setEnabled(row >= 0);
    // Up needs a row above the chosen one and Down a row below it. Separator, like Remove, needs a
    // chosen bar row.
    UpBtn->setEnabled(row > 0);
    DownBtn->setEnabled(row >= 0 && row < BarList->count() - 1);
    SeparatorBtn->setEnabled(row >= 0);
}

void TToolBarSetupDlg::AddClick()
{
    QListWidgetItem* chosen = AvailableList->currentItem();
    if (!chosen) return;
    // After the chosen button on the bar, or at its end.
    const int row = BarList->currentRow() < 0 ? BarList->count() : BarList->currentRow() + 1;
    addItem(chosen->data(Qt::UserRole).toString(), row);
    BarList->setCurrentRow(row);
    // Refilling takes the added button out of the available list.
    fillAvailable();
}

void TToolBarSetupDlg::RemoveClick()
{
    const int row = BarList->currentRow();
    if (row < 0) return;
    delete BarList->takeItem(row);
    // The row below moves up into the chosen place, or the last row is chosen when the removed row
    // was last; an empty bar leaves -1.
    BarList->setCurrentRow(std::min(row, BarList->count() - 1));
    // Refilling brings a removed button back to the available list when it belongs to the section
    // shown.
    fillAvailable();
}

void TToolBarSetupDlg::MoveClick(int step)
{
    const int row = BarList->currentRow();
    const int to = row + step;
    // Up on the first row or Down on the last does nothing.
    if (row < 0 || to < 0 || to >= BarList->count()) return;
    QListWidgetItem* item = BarList->takeItem(row);
    BarList->insertItem(to, item);
    BarList->setCurrentRow(to);
    updateButtons();
}

void TToolBarSetupDlg::SeparatorClick()
{
    const int row = BarList->currentRow();
    if (row < 0) return;
    // The gap goes in at the chosen row, which pushes the chosen button to row + 1, where it stays
    // selected. The available list is not refilled, since separators never appear there.
    addItem(ToolBarLayout::kSeparator, row);
    BarList->setCurrentRow(row + 1);
    updateButtons();
}
