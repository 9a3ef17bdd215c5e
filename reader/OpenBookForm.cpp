/*
 * A start-up dialog for choosing a book: a list of recently opened books from TReaderSettings, an
 * Open button that takes the list's current entry, and a Browse button that asks the platform file
 * dialog. Either choice stores the path in m_bookPath and accepts the dialog. ChooseBook runs the
 * dialog and returns that path, or an empty string when it is cancelled.
 */
#include "reader/OpenBookForm.h"

#include "platform/Dialogs.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderSettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

TOpenBookForm::TOpenBookForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenBookForm"));
    setWindowTitle(QStringLiteral("Open Book"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Recent books:"), this);
    layout->addWidget(label);
    RecentList = new QListWidget(this);
    RecentList->setObjectName(QStringLiteral("RecentList"));
    RecentList->setAccessibleName(QStringLiteral("Recent books"));
    label->setBuddy(RecentList);
    for (const QString& path : TReaderSettings::RecentBooks()) {
        // The list shows the file name without its last extension; the full path rides along under
        // Qt::UserRole and as a tooltip with native separators.
        auto* item = new QListWidgetItem(QFileInfo(path).completeBaseName(), RecentList);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    if (RecentList->count() == 0) {
        // With no recent books a placeholder row stands in. Having no item flags, it can be
        // neither selected nor opened, and it keeps the list from being empty, so item(0) below
        // always exists.
        auto* none = new QListWidgetItem(QStringLiteral("No book has been opened yet."), RecentList);
        none->setFlags(Qt::NoItemFlags);
    }
    layout->addWidget(RecentList);

    auto* buttons = new QDialogButtonBox(this);
    OpenBtn = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    BrowseBtn = buttons->addButton(QStringLiteral("&Browse..."), QDialogButtonBox::ActionRole);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setToolTip(QStringLiteral("Find a book on this computer"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    layout->addWidget(buttons);
    ConnectReaderCommand(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
    ConnectReaderCommand(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A change of selection and a double-click or Enter on a row both go through the reader's
    // command guard, so their errors reach ReportReaderError.
    ConnectReaderCommand(RecentList, &QListWidget::currentRowChanged, this, [this] { recentChanged(); });
    ConnectReaderCommand(RecentList, &QListWidget::itemActivated, this, [this] { OpenBtnClick(); });

    // Focus goes to the list when its first row is a real book; otherwise to Browse, which then
    // becomes the default button.
    if (RecentList->item(0)->flags() & Qt::ItemIsEnabled) {
        RecentList->setCurrentRow(0);
        RecentList->setFocus();
    } else {
        BrowseBtn->setDefault(true);
        BrowseBtn->setFocus();
    }
    recentChanged();
    resize(460, 320);
}

void TOpenBookForm::recentChanged()
{
    const QListWidgetItem* item = RecentList->currentItem();
    // Open is enabled only for a real entry, never for the placeholder; while it is disabled its
    // tooltip says what to do.
    const bool chosen = item && (item->flags() & Qt::ItemIsEnabled);
    OpenBtn->setEnabled(chosen);
    OpenBtn->setToolTip(chosen ? QString() : QStringLiteral("Choose a recent book first, or Browse for one"));
}

void TOpenBookForm::OpenBtnClick()
{
    const QListWidgetItem* item = RecentList->currentItem();
    // Activating the placeholder, or having no current row, does nothing.
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    m_bookPath = item->data(Qt::UserRole).toString();
    accept();
}

void TOpenBookForm::BrowseBtnClick()
{
    TFileDialog dialog;
    dialog.Title = QStringLiteral("Open Book");
    // The filter is pairs of a name and its patterns, separated by "|", as the platform dialog
    // takes them.
    dialog.Filter = QStringLiteral("Books (*.exe;*.dat)|*.exe;*.dat|All Files (*)|*");
    dialog.InitialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.Options = ofFileMustExist | ofPathMustExist;
    if (!Dialogs().Execute(dialog, TFileDialogKind::Open)) return;
    m_bookPath = dialog.FileName;
    accept();
}

QString TOpenBookForm::ChooseBook(QWidget* parent)
{
    TOpenBookForm form(parent);
    return form.exec() == QDialog::Accepted ? form.BookPath() : QString();
}
