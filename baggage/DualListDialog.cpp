/*
 * Builds a modal dialog with two unsorted, multi-select lists side by side and four move buttons
 * between them. The buttons and double-clicks call MoveSelected or MoveAll in either direction,
 * and both take rows out of one list and append them to the other. Every change of contents or
 * selection ends in setButtons, which enables each move button from its source list's selection or
 * row count. Callers fill the lists with SetItems1 and SetItems2, run Execute, then read the
 * results back with Items1 and Items2.
 */
#include "baggage/DualListDialog.h"

#include "platform/Commands.h"
#include "platform/WidgetHints.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Collects the row texts in display order; an empty list gives an empty QStringList.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

} // namespace

TDualListDialog::TDualListDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DualListDialog"));
    setModal(true);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    // Sorting stays off so moved rows land at the end in the order they were moved, and
    // Items1/Items2 report that order. Extended selection lets one click of a single-arrow button
    // carry several rows.
    for (QListWidget* list : {List1, List2}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(false);
        list->setMinimumSize(180, 200);
    }
    Label1 = new QLabel(this);
    // The buddy lets a mnemonic in the caption given to SetCaptions move focus to the list below
    // it.
    Label1->setBuddy(List1);
    Label2 = new QLabel(this);
    Label2->setBuddy(List2);
    // Gives the four move buttons the same fixed 36-pixel width, object name and tooltip.
    auto button = [this](const QString& text, const char* name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setFixedWidth(36);
        return b;
    };
    IncBtn = button(QStringLiteral(">"), "IncBtn", QStringLiteral("Move the selected files to the right"));
    IncAllBtn = button(QStringLiteral(">>"), "IncAllBtn", QStringLiteral("Move every file to the right"));
    ExclBtn = button(QStringLiteral("<"), "ExclBtn", QStringLiteral("Move the selected files to the left"));
    ExclAllBtn = button(QStringLiteral("<<"), "ExclAllBtn", QStringLiteral("Move every file to the left"));
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, OK is triggered by Enter.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // The stretches above and below centre the four move buttons vertically between the lists.
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {IncBtn, IncAllBtn, ExclBtn, ExclAllBtn})
        moves->addWidget(b);
    moves->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(List1, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(List2, 1, 2);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKBtn);
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives all extra height to the lists, while the button bar keeps its
    // natural height.
    layout->addLayout(grid, 1);
    layout->addLayout(bar);

    Commands::connect(IncBtn, &QPushButton::clicked, this, [this] { MoveSelected(List1, List2); });
    Commands::connect(IncAllBtn, &QPushButton::clicked, this, [this] { MoveAll(List1, List2); });
    Commands::connect(ExclBtn, &QPushButton::clicked, this, [this] { MoveSelected(List2, List1); });
    Commands::connect(ExclAllBtn, &QPushButton::clicked, this, [this] { MoveAll(List2, List1); });
    // A double-click moves every selected row in that list, not only the row that was clicked.
    Commands::connect(List1, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(List1, List2); });
    Commands::connect(List2, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(List2, List1); });
    Commands::connect(List1, &QListWidget::itemSelectionChanged, this, [this] { setButtons(); });
    Commands::connect(List2, &QListWidget::itemSelectionChanged, this, [this] { setButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists start empty here, so all four move buttons begin disabled.
    setButtons();
}

void TDualListDialog::SetCaptions(const QString& title, const QString& left, const QString& right)
{
    setWindowTitle(title);
    Label1->setText(left);
    Label2->setText(right);
}

QStringList TDualListDialog::Items1() const
{
    return items(List1);
}
QStringList TDualListDialog::Items2() const
{
    return items(List2);
}

namespace {

void fill(QListWidget* list, const QStringList& names)
{
    // Old rows are dropped first. Duplicate names become separate rows, and each row's tooltip
    // repeats its full text.
    list->clear();
    for (const QString& name : names)
        (new QListWidgetItem(name, list))->setToolTip(name);
}

} // namespace

void TDualListDialog::SetItems1(const QStringList& list)
{
    fill(List1, list);
    // The row count changed, so the button states are recomputed.
    setButtons();
}

void TDualListDialog::SetItems2(const QStringList& list)
{
    fill(List2, list);
    setButtons();
}

bool TDualListDialog::Execute()
{
    // Refreshes the buttons in case rows or selections were changed directly through the public
    // list pointers.
    setButtons();
    return exec() == QDialog::Accepted;
}

void TDualListDialog::MoveSelected(QListWidget* from, QListWidget* to)
{
    // i advances only past kept rows, because takeItem shifts the later rows up. With rows A, B, C
    // and only A and B selected: at i=0 A is taken and B moves to 0; B is taken next; C is
    // unselected, so i becomes 1 and the loop ends.
    for (int i = 0; i < from->count();) {
        if (from->item(i)->isSelected())
            to->addItem(from->takeItem(i));
        else
            ++i;
    }
    setButtons();
}

void TDualListDialog::MoveAll(QListWidget* from, QListWidget* to)
{
    // Always taking row 0 keeps the source order in the target.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    setButtons();
}

void TDualListDialog::setButtons()
{
    const QString select = QStringLiteral("Select a file in the list first");
    const QString empty = QStringLiteral("The list is empty");
    // The single-row buttons need a selection. Their text is "select" when the list has rows and
    // "empty" when it has none.
    Hints::enable(IncBtn, !List1->selectedItems().isEmpty(), List1->count() > 0 ? select : empty);
    Hints::enable(IncAllBtn, List1->count() > 0, empty);
    Hints::enable(ExclBtn, !List2->selectedItems().isEmpty(), List2->count() > 0 ? select : empty);
    Hints::enable(ExclAllBtn, List2->count() > 0, empty);
}
