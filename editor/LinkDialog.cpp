// Insert > Link: the dialog, the address rule and the editor's command.
#include "editor/LinkDialog.h"

#include "editor/MainForm.h"
#include "platform/ButtonRow.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/WidgetHints.h"
#include "richtext/RichEdit.h"
#include "richtext/TextLinks.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

// Empty or all-space input returns an empty address with `problem` cleared: this means no link and
// no error. `problem` is cleared first, so a caller can test it alone to tell a refusal.
QString LinkAddress(const QString& typed, QString* problem)
{
    QString address = typed.trimmed();
    if (problem) problem->clear();
    if (address.isEmpty()) return {};
    // A bare mail address is a mail link.
    static const QRegularExpression bareMail(QStringLiteral("^[^\\s@:/]+@[^\\s@:/]+\\.[^\\s@:/]+$"));
    if (bareMail.match(address).hasMatch()) address.prepend(QStringLiteral("mailto:"));
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    // Only what a click on the link opens.
    const QUrl url = TMainForm::LinkTarget(address);
    static const QStringList accepted = {QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("mailto"), QStringLiteral("news"),
                                         QStringLiteral("nntp")};
    const QString scheme = url.scheme().toLower();
    // White space anywhere inside refuses the address, even where QUrl would take it.
    bool good = url.isValid() && accepted.contains(scheme) &&
                !address.contains(QRegularExpression(QStringLiteral("\\s")));
    // A mail link needs an @ in its path, so "mailto:" or "mailto:nobody" is refused.
    if (good && scheme == QLatin1String("mailto")) good = url.path().contains(u'@');
    if (!good) {
        // The message quotes what was typed, trimmed, not the form with a prefix added.
        if (problem)
            *problem = QStringLiteral("\"%1\" is not an address a link can have.\r\n\r\n"
                                      "Please give a web address (https://example.com), a mail address "
                                      "(name@example.com) or a news address (news://server/group).")
                           .arg(typed.trimmed());
        return {};
    }
    // toEncoded percent-encodes anything outside ASCII, so reading the result as Latin-1 loses
    // nothing.
    return QString::fromLatin1(url.toEncoded());
}

// --- the dialog ----------------------------------------------------------------------------------

TLinkDlg::TLinkDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkDlg"));
    setWindowTitle(QStringLiteral("Link"));
    TextEdit = new QLineEdit(this);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    AddressEdit = new QLineEdit(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    AddressEdit->setPlaceholderText(QStringLiteral("https://example.com or name@example.com"));
    AddressEdit->setMinimumWidth(320);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Text to show:"), TextEdit);
    fields->addRow(QStringLiteral("&Address:"), AddressEdit);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    RemoveLinkBtn = new QPushButton(QStringLiteral("&Remove Link"), this);
    RemoveLinkBtn->setObjectName(QStringLiteral("RemoveLinkBtn"));
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Remove Link ends the dialog with RemoveResult (2), which differs from the Accepted (1) and
    // Rejected (0) that OK and Cancel give.
    connect(RemoveLinkBtn, &QPushButton::clicked, this, [this] { done(RemoveResult); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(CentredButtonRow({OKBtn, CancelBtn, RemoveLinkBtn}));
    // The dialog starts empty, with Remove Link disabled until SetLink says that a link is being
    // edited.
    SetLink(QString(), QString(), false);
}

void TLinkDlg::SetLink(const QString& text, const QString& address, bool editing)
{
    // The focus ends on the text field when no text is given, and on the address otherwise: the
    // field that is left to fill.
    TextEdit->setText(text);
    AddressEdit->setText(address);
    Hints::enable(RemoveLinkBtn, editing, QStringLiteral("The caret is not in a link"));
    (text.isEmpty() ? TextEdit : AddressEdit)->setFocus();
}

QString TLinkDlg::Text() const
{
    return TextEdit->text();
}

void TLinkDlg::OKBtnClick()
{
    QString problem;
    // An empty address gives no problem, so OK accepts and the link goes. A refused address keeps
    // the dialog open with the address selected for retyping.
    m_address = LinkAddress(AddressEdit->text(), &problem);
    if (!problem.isEmpty()) {
        ShowError(problem);
        AddressEdit->setFocus();
        AddressEdit->selectAll();
        return;
    }
    accept();
}

// --- the editor's command -------------------------------------------------------------------------

void TMainForm::buildLinkCommands()
{
    // InsertMi must already exist: the constructor runs buildMenus before this.
    QAction* item = Commands::action(this, QStringLiteral("InsertLinkMi"), QStringLiteral("&Link..."),
                                     [this] { InsertLinkMiClick(); });
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    item->setStatusTip(QStringLiteral("Insert a link, or change the one at the cursor"));
    InsertMi->addAction(item);
}

void TMainForm::InsertLinkMiClick()
{
    QTextDocument& document = *Editor->document();
    const QTextCursor cursor = Editor->textCursor();
    // The link at the caret, if there is one, gives the range and its address; `editing` then
    // enables Remove Link.
    RichText::TLinkRange range = RichText::linkAt(cursor);
    const bool editing = range.IsLink();
    if (!editing) {
        // A new link leaves out the spaces around the selected words.
        range = {cursor.selectionStart(), cursor.selectionEnd(), QString()};
        const QString selected = RichText::rangeText(document, range.Start, range.End);
        // The range is trimmed only when the text has one character per position, so that indices
        // into `selected` match document positions, and only when the text is not all spaces,
        // which keeps both loops inside it. Selecting " word " at 10 to 16 gives 11 to 15.
        if (selected.size() == range.End - range.Start && !selected.trimmed().isEmpty()) {
            while (selected.at(range.Start - cursor.selectionStart()).isSpace())
                ++range.Start;
            while (selected.at(range.End - 1 - cursor.selectionStart()).isSpace())
                --range.End;
        }
    }
    const QString shown = RichText::rangeText(document, range.Start, range.End);
    // Protected text beeps and stops, unless ProtectChange is set and returns true.
    if (Editor->IsProtected(range.Start, range.End) && !(Editor->ProtectChange && Editor->ProtectChange())) {
        QApplication::beep();
        return;
    }

    TLinkDlg dialog(this);
    dialog.SetLink(shown, range.Href, editing);
    // LinkDialogExec, when it is set, runs the dialog in place of exec.
    const int result = LinkDialogExec ? LinkDialogExec(dialog) : dialog.exec();
    if (result == QDialog::Rejected) return;
    QString text = dialog.Text();
    QString address = result == TLinkDlg::RemoveResult ? QString() : dialog.Address();
    // A link needs text to show: its address, when none was given.
    if (text.trimmed().isEmpty() && !address.isEmpty()) text = dialog.AddressEdit->text().trimmed();
    // No text and an empty range leave nothing to change.
    if (text.isEmpty() && range.Start == range.End) return;
    // The caret goes to the end of the range that setLink reports.
    const RichText::TLinkRange done = RichText::setLink(document, range.Start, range.End, text, address);
    QTextCursor after(&document);
    after.setPosition(done.End);
    Editor->setTextCursor(after);
    // Typing on after the link does not lengthen it.
    QTextCharFormat typing = Editor->currentCharFormat();
    typing.clearProperty(QTextFormat::IsAnchor);
    typing.clearProperty(QTextFormat::AnchorHref);
    Editor->setCurrentCharFormat(typing);
    FocusEditor();
}
