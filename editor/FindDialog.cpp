/*
 * Builds one of two non-modal dialogs from a single constructor: with `replace` it has a
 * replacement field and Replace and Replace All buttons, and without it an Up/Down direction box.
 * The dialog does no searching itself. Its buttons re-emit as the FindNext, Replace and ReplaceAll
 * signals, and the accessors read the fields and options for whoever handles those signals.
 * Widgets that only one variant creates stay null in the other, so the accessors and the enable
 * rule check for null first. Hiding the dialog, by Cancel or any other way, emits Closed.
 */
#include "editor/FindDialog.h"

#include "platform/Commands.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(bool replace, QWidget* parent) : QDialog(parent), m_replace(replace)
{
    // The two variants differ in their own object name, but their child widgets share names, so a
    // child is found by name within its own dialog.
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Non-modal, so the editor stays usable while the dialog is open.
    setModal(false);

    auto* fields = new QGridLayout;
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    // The buddy makes the label's mnemonic move the keyboard focus into the field.
    findLabel->setBuddy(FindEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FindEdit, 0, 1);
    // Only the replace variant creates ReplaceEdit. In the find variant it stays null, which
    // ReplaceText and SetReplaceText rely on.
    if (replace) {
        ReplaceEdit = new QLineEdit(this);
        ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
        auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
        replaceLabel->setBuddy(ReplaceEdit);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(ReplaceEdit, 1, 1);
    }
    WholeWordCB = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWordCB->setObjectName(QStringLiteral("WholeWordCB"));
    MatchCaseCB = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCaseCB->setObjectName(QStringLiteral("MatchCaseCB"));
    auto* options = new QVBoxLayout;
    options->addWidget(WholeWordCB);
    options->addWidget(MatchCaseCB);
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    // Only the find variant gets a direction box, so the replace variant leaves UpRB null and
    // Down() reports true for it.
    if (!replace) {
        auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
        UpRB = new QRadioButton(QStringLiteral("&Up"), direction);
        UpRB->setObjectName(QStringLiteral("UpRB"));
        DownRB = new QRadioButton(QStringLiteral("&Down"), direction);
        DownRB->setObjectName(QStringLiteral("DownRB"));
        // Searches start out running down. The two radio buttons share the group box as parent, so
        // checking one unchecks the other.
        DownRB->setChecked(true);
        auto* row = new QHBoxLayout(direction);
        row->addWidget(UpRB);
        row->addWidget(DownRB);
        lower->addWidget(direction);
    }
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(lower);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    FindNextBtn = new QPushButton(QStringLiteral("&Find Next"), this);
    FindNextBtn->setObjectName(QStringLiteral("FindNextBtn"));
    FindNextBtn->setDefault(true);
    buttons->addWidget(FindNextBtn);
    connect(FindNextBtn, &QPushButton::clicked, this, &TFindDialog::FindNext);
    if (replace) {
        ReplaceBtn = new QPushButton(QStringLiteral("&Replace"), this);
        ReplaceBtn->setObjectName(QStringLiteral("ReplaceBtn"));
        ReplaceAllBtn = new QPushButton(QStringLiteral("Replace &All"), this);
        ReplaceAllBtn->setObjectName(QStringLiteral("ReplaceAllBtn"));
        buttons->addWidget(ReplaceBtn);
        buttons->addWidget(ReplaceAllBtn);
        connect(ReplaceBtn, &QPushButton::clicked, this, &TFindDialog::Replace);
        connect(ReplaceAllBtn, &QPushButton::clicked, this, &TFindDialog::ReplaceAll);
    }
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Cancel only hides the dialog, so its fields keep their text for the next showing; hideEvent
    // then emits Closed.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(CancelBtn);
    // Enter always means Find Next: a button that had the focus (Cancel clicked before the
    // dialog was last hidden) must not take the default over.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Nothing to look for, nothing to press.
    auto enable = [this] {
        const bool any = !FindEdit->text().isEmpty();
        FindNextBtn->setEnabled(any);
        // ReplaceBtn and ReplaceAllBtn are created together, so testing one covers both.
        if (ReplaceBtn) {
            ReplaceBtn->setEnabled(any);
            ReplaceAllBtn->setEnabled(any);
        }
    };
    Commands::connect(FindEdit, &QLineEdit::textChanged, this, enable);
    // Called once here so the buttons start disabled for the empty field; after that, every text
    // change runs it again.
    enable();
}

QString TFindDialog::FindText() const
{
    return FindEdit->text();
}
void TFindDialog::SetFindText(const QString& text)
{
    FindEdit->setText(text);
}
QString TFindDialog::ReplaceText() const
{
    // The find variant has no replacement field and answers with an empty string.
    return ReplaceEdit ? ReplaceEdit->text() : QString();
}
void TFindDialog::SetReplaceText(const QString& text)
{
    if (ReplaceEdit) ReplaceEdit->setText(text);
}
bool TFindDialog::MatchCase() const
{
    return MatchCaseCB->isChecked();
}
bool TFindDialog::WholeWord() const
{
    return WholeWordCB->isChecked();
}
bool TFindDialog::Down() const
{
    // True when there is no Up button (the replace variant) or when it is not checked.
    return !UpRB || !UpRB->isChecked();
}

void TFindDialog::showEvent(QShowEvent* event)
{
    // Each showing makes Find Next the default again, so Enter starts a search however the dialog
    // was left.
    FindNextBtn->setDefault(true);
    QDialog::showEvent(event);
}

void TFindDialog::hideEvent(QHideEvent* event)
{
    // The base handling runs first, so receivers of Closed, which give the editor the keyboard
    // back, act on a dialog that is already hidden.
    QDialog::hideEvent(event);
    emit Closed();
}
