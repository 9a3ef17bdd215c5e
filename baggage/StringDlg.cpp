/*
 * Provides a modal single-line input dialog that one instance can serve repeatedly. Query puts in
 * the caller's caption, prompt and text, runs exec, then puts back the previous values and returns
 * nothing on Cancel. GetInput falls back to the default text instead. Each time the dialog is
 * shown it resizes, centres on the primary screen and selects the box text.
 */
#include "baggage/StringDlg.h"

#include "platform/ButtonRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

TStringDlg::TStringDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("StringDlg"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    ActionLbl = new QLabel(StandingPrompt(), this);
    ActionLbl->setObjectName(QStringLiteral("ActionLbl"));
    ActionLbl->setAlignment(Qt::AlignCenter);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    QHBoxLayout* buttons = AddOkCancel(this, this, OKBtn, CancelBtn);
    layout->addWidget(ActionLbl);
    layout->addWidget(Edit);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

QString TStringDlg::StandingPrompt()
{
    return QStringLiteral(" \nEnter a string...");
}

void TStringDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The size is fitted to the current prompt before centring, so rect() matches it. On an
    // available area centred at (960,520), a 400x150 dialog has rect().center() of (199,74), so it
    // moves to (761,446).
    adjustSize();
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Selecting the text lets typing replace the default outright.
    Edit->setFocus();
    Edit->selectAll();
}

std::optional<QString> TStringDlg::Query(const QString& caption, const QString& prompt, const QString& text)
{
    const QString oldCaption = windowTitle();
    const QString oldText = Edit->text();
    const QString oldPrompt = ActionLbl->text();
    setWindowTitle(caption);
    // CRLF pairs are converted first, then lone CRs, so "a\r\nb\rc" becomes "a\nb\nc" with no
    // doubled breaks. The copy is needed because replace changes its string in place.
    if (!prompt.isEmpty())
        ActionLbl->setText(
            QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
    Edit->setText(text);
    const bool ok = exec() == QDialog::Accepted;
    // The box text is read before the restore below overwrites it.
    const QString entered = Edit->text();
    setWindowTitle(oldCaption);
    Edit->setText(oldText);
    ActionLbl->setText(oldPrompt);
    if (!ok) return std::nullopt;
    return entered;
}

QString TStringDlg::GetInput(const QString& caption, const QString& prompt, const QString& defaultText)
{
    // Cancel gives back defaultText, while OK with an empty box gives an empty string.
    return Query(caption, prompt, defaultText).value_or(defaultText);
}
