/*
 * Builds and runs the borderless dialog in which the author text of a book is edited. The memo
 * holds LF line breaks, while Text and SetText use CR LF. showEvent remembers the text as shown,
 * and OK accepts only text for which AuthorTextProblem reports no problem. Every way of cancelling
 * goes through reject, which puts the remembered text back.
 */
#include "project/AuthorForm.h"

#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "project/ProjectPrefs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAuthorForm::TAuthorForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AuthorForm"));
    setWindowTitle(QStringLiteral("About Text"));
    setModal(true);
    // Without a window frame, the raised panel is the dialog's only visible edge.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    Memo1 = new QPlainTextEdit(frame);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    Memo1->setFont(font);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    OKBtn = new QPushButton(QStringLiteral("&OK"), frame);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    TestBtn = new QPushButton(QStringLiteral("&Test"), frame);
    TestBtn->setObjectName(QStringLiteral("TestBtn"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), frame);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(OKBtn);
    bar->addStretch();
    bar->addWidget(TestBtn);
    bar->addStretch();
    bar->addWidget(CancelBtn);
    layout->addWidget(Memo1);
    layout->addLayout(bar);
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    Commands::connect(TestBtn, &QPushButton::clicked, this, [this] { TestBtnClick(); });
    Commands::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    resize(427, 177);
}

QString TAuthorForm::Text() const
{
    QString text = Memo1->toPlainText();
    // QPlainTextEdit uses LF, so each break becomes CR LF on the way out.
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

void TAuthorForm::SetText(const QString& text)
{
    QString lines = text;
    // CR LF and lone CR both become LF, so SetText followed by Text gives CR LF breaks throughout.
    Memo1->setPlainText(lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
}

void TAuthorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The text as it stood at this showing, which reject restores exactly.
    m_remembered = Memo1->toPlainText();
    // The dialog is centred on the primary screen's available area each time it is shown.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Memo1->setFocus();
}

void TAuthorForm::OKBtnClick()
{
    // Text the record cannot carry stays in the memo with a message naming it.
    const QString problem = AuthorTextProblem(Text());
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    accept();
}

void TAuthorForm::TestBtnClick()
{
    // The raw memo is tested, so text made only of line breaks still counts as something to
    // display.
    if (Memo1->toPlainText().isEmpty())
        ShowError(QStringLiteral("There is nothing to display as author information"));
    else
        ShowInformation(Text());
}

void TAuthorForm::CancelBtnClick()
{
    reject();
}

void TAuthorForm::reject()
{
    // Escape and the window's close request also end in reject, so they discard edits just as
    // Cancel does.
    Memo1->setPlainText(m_remembered);
    QDialog::reject();
}
