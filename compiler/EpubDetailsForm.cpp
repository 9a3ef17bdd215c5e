/*
 * Builds the modal dialog shown before an EPUB export and runs it. The constructor creates the
 * author field, the identifier line and the new-identifier box, and lays them out above an
 * OK/Cancel bar. ShowProject then fills them from what is remembered for the project.
 * AskEpubDetails runs the dialog and copies the answers into the export's details. The author is
 * remembered only when the dialog is accepted; the identifier is only shown here, never changed.
 */
#include "compiler/EpubDetailsForm.h"

#include "platform/Commands.h"
#include "project/EpubDetails.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEpubDetailsForm::TEpubDetailsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EpubDetailsForm"));
    setWindowTitle(QStringLiteral("Export EPUB"));
    setModal(true);
    AuthorEdit = new QLineEdit(this);
    AuthorEdit->setObjectName(QStringLiteral("AuthorEdit"));
    AuthorEdit->setPlaceholderText(QStringLiteral("The book names no author"));
    // Limits the author to 500 characters.
    AuthorEdit->setMaxLength(500);
    IdentifierLabel = new QLabel(this);
    IdentifierLabel->setObjectName(QStringLiteral("IdentifierLabel"));
    // Selectable so that the identifier can be copied from the dialog.
    IdentifierLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    IdentifierLabel->setWordWrap(true);
    NewIdentifierBox =
        new QCheckBox(QStringLiteral("&New identifier: readers take the book for another one"), this);
    NewIdentifierBox->setObjectName(QStringLiteral("NewIdentifierBox"));
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, OK takes the Enter key.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* form = new QFormLayout;
    auto* authorLabel = new QLabel(QStringLiteral("&Author:"), this);
    // The buddy lets the &A mnemonic move focus into the author field.
    authorLabel->setBuddy(AuthorEdit);
    form->addRow(authorLabel, AuthorEdit);
    form->addRow(QStringLiteral("Identifier:"), IdentifierLabel);
    // An empty label puts the box in the field column, under the identifier.
    form->addRow(QString(), NewIdentifierBox);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKBtn);
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(bar);
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    Commands::connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // The dialog is 520 pixels wide and as high as its layout asks.
    resize(520, sizeHint().height());
}

void TEpubDetailsForm::ShowProject(const QString& projectPath)
{
    AuthorEdit->setText(RememberedEpubAuthor(projectPath));
    const QString identifier = RememberedEpubIdentifier(projectPath);
    IdentifierLabel->setText(identifier.isEmpty() ? QStringLiteral("(made with the first export)")
                                                  : identifier);
    // The box is cleared at every showing. It is disabled while the project has no identifier,
    // since there is then none to replace.
    NewIdentifierBox->setChecked(false);
    NewIdentifierBox->setEnabled(!identifier.isEmpty());
    NewIdentifierBox->setToolTip(
        identifier.isEmpty()
            ? QStringLiteral("This project has no identifier yet: its first export makes one, which every "
                             "later export keeps.")
            : QStringLiteral("Every export of this project keeps the same identifier, so that a reader "
                             "replaces the book it has. Tick this when the book is to be a different one."));
}

bool AskEpubDetails(QWidget* parent, const QString& projectPath, TEpubExport::TDetails& details)
{
    TEpubDetailsForm form(parent);
    form.ShowProject(projectPath);
    if (form.exec() != QDialog::Accepted) return false;
    // simplified trims the ends and collapses inner runs of whitespace: "  Ann   Lee " becomes
    // "Ann Lee".
    details.Author = form.AuthorEdit->text().simplified();
    details.NewIdentifier = form.NewIdentifierBox->isChecked();
    // Only the author is remembered here; the export records the identifier itself, and only after
    // a completed package.
    RememberEpubAuthor(projectPath, details.Author);
    return true;
}
