/*
 * Builds a modal dialog holding one single-selection list and OK, Help and Cancel buttons. OK is
 * enabled only while a row is selected, and its tooltip switches with that state. A double-click
 * accepts only when a row is selected. After exec, Selected returns the chosen row's text.
 */
#include "baggage/ExtractForm.h"

#include "platform/Commands.h"
#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// With CustomizeWindowHint and only WindowTitleHint, the title bar shows the title without the
// minimise, maximise or close buttons.
TExtractForm::TExtractForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ExtractForm"));
    setWindowTitle(QStringLiteral("Select Files To Extract..."));
    setModal(true);
    FilesList = new QListWidget(this);
    FilesList->setObjectName(QStringLiteral("FilesList"));
    // Single selection means Selected's first() is the only selected item.
    FilesList->setSelectionMode(QAbstractItemView::SingleSelection);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setToolTip(QStringLiteral("Accept selected files"));
    OKBtn->setDefault(true);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setToolTip(QStringLiteral("Fetch help for this dialog"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("Cancel the file selection"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(OKBtn);
    bar->addStretch();
    bar->addWidget(HelpBtn);
    bar->addStretch();
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FilesList, 1);
    layout->addLayout(bar);
    resize(360, 240);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Commands::connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    Commands::connect(FilesList, &QListWidget::itemSelectionChanged, this, [this] { setButtons(); });
    // Guarded so a double-click that leaves nothing selected does not accept the dialog.
    Commands::connect(FilesList, &QListWidget::itemDoubleClicked, this, [this] {
        if (!Selected().isEmpty()) accept();
    });
    // The list starts empty, so OK starts disabled.
    setButtons();
}

QString TExtractForm::Selected() const
{
    const QList<QListWidgetItem*> selected = FilesList->selectedItems();
    // Returns an empty string when nothing is selected, for example after Cancel with no row
    // chosen.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void TExtractForm::HelpBtnClick()
{
    ShowInformation(QStringLiteral(
        "Not yet implemented, though I would like to thank you\r\nfor at least trying this feature."));
}

void TExtractForm::setButtons()
{
    // The flag drives both OK's enabled state and which of two tooltips it shows.
    const bool any = !FilesList->selectedItems().isEmpty();
    OKBtn->setEnabled(any);
    OKBtn->setToolTip(any ? QStringLiteral("Accept selected files")
                          : QStringLiteral("Select a file in the list first"));
}
