/*
 * A fixed-size modal dialog that edits one action value, with a label, a line edit, a chooser
 * button, an extract button and OK/Help/Cancel. SetForm must run before the dialog is shown: it
 * records the mode, sets the label, tooltip and edit width, shows or hides the buttons, and fills
 * the FilesList of the shared extract form with candidate names. GetBtnClick later runs that same
 * form modally and copies its selection into the edit. OK closes the dialog only when
 * ActionValueProblem returns an empty string, and the extract button calls OnExtract if it is set.
 */
#include "baggage/ActionForm.h"

#include "baggage/Baggage.h"
#include "baggage/ExtractForm.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

// Pixel columns shared by the edit row and the button row, so Cancel lines up under the extract
// button.
constexpr int kEditLeft = 11;
constexpr int kEditWidth = 290;
constexpr int kGetLeft = 300;
constexpr int kGetWidth = 25;
constexpr int kExtractLeft = 332;
constexpr int kExtractWidth = 85;

} // namespace

TActionForm::TActionForm(TExtractForm* chooser, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), ExtractForm(chooser)
{
    setObjectName(QStringLiteral("ActionForm"));
    setWindowTitle(QStringLiteral("Action Values"));
    setModal(true);
    setFixedSize(427, 116);
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setGeometry(0, 0, 427, 116);
    DescriptionLbl = new QLabel(this);
    DescriptionLbl->setObjectName(QStringLiteral("DescriptionLbl"));
    DescriptionLbl->setGeometry(kEditLeft, 10, 400, 18);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(kEditLeft, 32, kEditWidth, 24);
    DescriptionLbl->setBuddy(Edit);
    GetBtn = new QToolButton(this);
    GetBtn->setObjectName(QStringLiteral("GetBtn"));
    GetBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogStart));
    GetBtn->setGeometry(kGetLeft, 32, kGetWidth, 24);
    ExtractBtn = new QPushButton(QStringLiteral("&Files to extract"), this);
    ExtractBtn->setObjectName(QStringLiteral("ExtractBtn"));
    ExtractBtn->setToolTip(QStringLiteral("Files required by\nthe executing file"));
    ExtractBtn->setGeometry(kExtractLeft, 32, kExtractWidth, 24);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setToolTip(QStringLiteral("Accept changes"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(kEditLeft, 76, 85, 28);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setToolTip(QStringLiteral("Fetch help for his dialog"));
    HelpBtn->setGeometry(171, 76, 85, 28);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("Cancel any changes"));
    CancelBtn->setGeometry(kExtractLeft, 76, kExtractWidth, 28);
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Commands::connect(HelpBtn, &QPushButton::clicked, this, [] { THelp::ShowContext(118); });
    Commands::connect(GetBtn, &QToolButton::clicked, this, [this] { GetBtnClick(); });
    Commands::connect(ExtractBtn, &QPushButton::clicked, this, [this] {
        if (OnExtract) OnExtract();
    });
}

// Each call replaces the previous setup entirely, including the chooser's list and the message
// shown when that list is empty.
void TActionForm::SetForm(int mode, const QString& value, const QStringList& names, int current)
{
    m_mode = mode;
    Edit->setText(value);
    QString label, hint, chooserCaption;
    bool chooser = false;
    int width = kEditWidth;
    switch (mode) {
    case baNone:
        label = QStringLiteral("Command &String :");
        hint = QStringLiteral("Command string (use '><' to substitute\r\nfor path to compiled book)");
        // With no buttons on its right, the edit spans 332 + 85 − 11 = 406 pixels, out to the
        // extract button's right edge.
        width = kExtractLeft + kExtractWidth - kEditLeft;
        break;
    case baRunWithArguments:
        label = QStringLiteral("&Arguments to pass to executing file :");
        hint = QStringLiteral(
            "seperate each arg with a space and use\r\ndouble quotes if your argument has a space in "
            "it\r\neg: \"Read Me.txt\"");
        // 290 + 25 = 315, letting the edit run under the hidden chooser button.
        width = kEditWidth + kGetWidth;
        break;
    case baPassToBaggageProgram:
        label = QStringLiteral("Pass file as an &argument to an executing baggage file :");
        hint =
            QStringLiteral("The baggage file you wish to execute with\r\nthe selected file as its argument");
        chooser = true;
        chooserCaption = QStringLiteral("Select the baggage file to execute");
        m_emptyMessage = QStringLiteral("There are no visible Stored Baggage files to choose from");
        break;
    // Any mode other than the three named ones gets the external-file chooser.
    default:
        label = QStringLiteral("Pass file as an &argument to an executing external file :");
        hint = QStringLiteral(
            "The external file you wish to execute with\r\nthe selected file as its argument\r\nthough "
            "you are not limited to those listed\r\nie: WinHelp.exe or notepad.exe etc.");
        chooser = true;
        chooserCaption = QStringLiteral("Select the external file to execute");
        m_emptyMessage = QStringLiteral("There are no external Baggage files to choose from");
        break;
    }
    DescriptionLbl->setText(label);
    // The hint texts use \r\n line breaks; tooltips get plain \n.
    Edit->setToolTip(QString(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Edit->resize(width, Edit->height());
    GetBtn->setVisible(chooser);
    GetBtn->setToolTip(chooserCaption);
    // Only the plain command string has no files to extract.
    ExtractBtn->setVisible(mode != baNone);
    // The chooser: the other entries, stored files (full paths) for mode 2,
    // the rest for mode 3.
    QListWidget* list = ExtractForm->FilesList;
    // The list is cleared even in modes without a chooser, so no names from an earlier call
    // remain.
    list->clear();
    if (chooser) {
        ExtractForm->setWindowTitle(chooserCaption);
        // Skips index `current`, so an entry is never offered as its own program.
        for (int i = 0; i < names.size(); ++i)
            if (i != current && IsFullPathName(names[i]) == (mode == baPassToBaggageProgram))
                list->addItem(names[i]);
        // If the current value matches a listed name exactly, including case, that name is
        // preselected.
        const QList<QListWidgetItem*> same =
            list->findItems(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!same.isEmpty()) list->setCurrentItem(same.first());
    }
}

void TActionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the primary screen each time it is shown.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Edit->setFocus();
}

// An empty list shows the message chosen by SetForm instead of an empty chooser.
void TActionForm::GetBtnClick()
{
    if (ExtractForm->FilesList->count() == 0) {
        ShowError(m_emptyMessage);
        return;
    }
    // The edit may have changed since SetForm, so the match is made again against its current
    // text.
    const QList<QListWidgetItem*> same =
        ExtractForm->FilesList->findItems(Edit->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!same.isEmpty()) ExtractForm->FilesList->setCurrentItem(same.first());
    // Only an accepted, non-empty selection replaces the edit's text.
    if (ExtractForm->exec() == QDialog::Accepted && !ExtractForm->Selected().isEmpty())
        Edit->setText(ExtractForm->Selected());
}

void TActionForm::OKBtnClick()
{
    // The dialog stays open while ActionValueProblem reports a problem, so an invalid value is
    // never accepted.
    const QString problem = ActionValueProblem(Edit->text());
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    accept();
}
