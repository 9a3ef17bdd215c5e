/*
 * Builds the Paste Special dialog: a prompt, a list of forms, a wrapped description, and
 * Paste/Cancel. FormsOf inspects clipboard data and lists what can be pasted in a fixed order:
 * rich text, HTML, plain text, picture. SetForms keeps its own copy of those forms in m_forms and
 * fills the list with their captions, so a list row and the form at the same index belong
 * together. The current row drives the description label, and ChosenType maps it back to a MIME
 * type.
 */
#include "editor/PasteSpecialDialog.h"

#include "platform/Commands.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

TPasteSpecialDlg::TPasteSpecialDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasteSpecialDlg"));
    setWindowTitle(QStringLiteral("Paste Special"));
    auto* column = new QVBoxLayout(this);
    auto* source = new QLabel(QStringLiteral("Paste the contents of the clipboard &as:"), this);
    column->addWidget(source);
    FormList = new QListWidget(this);
    FormList->setObjectName(QStringLiteral("FormList"));
    // The buddy makes the label's &a mnemonic move focus to the list.
    source->setBuddy(FormList);
    column->addWidget(FormList);
    ResultLbl = new QLabel(this);
    ResultLbl->setObjectName(QStringLiteral("ResultLbl"));
    ResultLbl->setWordWrap(true);
    ResultLbl->setMinimumHeight(40);
    column->addWidget(ResultLbl);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Paste"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // The row is -1 when the list is emptied; the bounds check then clears the description.
    Commands::connect(FormList, &QListWidget::currentRowChanged, this, [this](int row) {
        ResultLbl->setText(row >= 0 && size_t(row) < m_forms.size() ? m_forms[size_t(row)].Description
                                                                    : QString());
    });
    // A double click accepts the dialog with whatever row is current, just as Paste does.
    connect(FormList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(360, 260);
}

std::vector<TPasteSpecialDlg::TForm> TPasteSpecialDlg::FormsOf(const QMimeData* data)
{
    std::vector<TForm> forms;
    if (!data) return forms;
    // Only the first of these RTF types that the data holds is offered, under the type actually
    // found, so data carrying several of them still gives one entry.
    for (const char* rtf : {"text/rtf", "application/rtf", "text/richtext"})
        if (data->hasFormat(QLatin1String(rtf))) {
            forms.push_back(
                {QStringLiteral("Rich Text (RTF)"), QLatin1String(rtf),
                 QStringLiteral("Inserts the contents with their fonts, paragraph formats and pictures.")});
            break;
        }
    if (data->hasHtml())
        forms.push_back({QStringLiteral("HTML Format"), QStringLiteral("text/html"),
                         QStringLiteral("Inserts the contents with the formatting a web page gives them.")});
    if (data->hasText())
        forms.push_back({QStringLiteral("Unformatted Text"), QStringLiteral("text/plain"),
                         QStringLiteral("Inserts the text alone, in the format of the text at the caret.")});
    // A picture is always recorded as image/png, whatever image format the data carries.
    if (data->hasImage())
        forms.push_back({QStringLiteral("Picture"), QStringLiteral("image/png"),
                         QStringLiteral("Inserts the contents as a picture.")});
    return forms;
}

void TPasteSpecialDlg::SetForms(const std::vector<TForm>& forms)
{
    // m_forms is set before the list is filled, so the row-change handler, which runs as rows
    // become current, finds the matching form.
    m_forms = forms;
    FormList->clear();
    for (const TForm& form : forms)
        FormList->addItem(form.Caption);
    // With no forms the row is -1, which clears the description and makes ChosenType empty.
    FormList->setCurrentRow(forms.empty() ? -1 : 0);
}

QString TPasteSpecialDlg::ChosenType() const
{
    const int row = FormList->currentRow();
    // An empty string means nothing is chosen, as with an empty list.
    return row >= 0 && size_t(row) < m_forms.size() ? m_forms[size_t(row)].MimeType : QString();
}
