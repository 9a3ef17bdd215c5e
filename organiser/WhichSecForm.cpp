/*
 * A frameless modal prompt that lists section names in a combo box and returns the index picked.
 * ChooseSection refills the list on each call, so one dialog object can be reused. showEvent
 * recentres it on the primary screen before each showing.
 */
#include "organiser/WhichSecForm.h"

#include "platform/ButtonRow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TWhichSecForm::TWhichSecForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WhichSecForm"));
    setModal(true);
    setFixedSize(311, 149);
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    // The frame covers the whole fixed-size dialog and draws the raised border that stands in
    // place of the missing window frame.
    frame->setGeometry(0, 0, 311, 149);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 12);
    CaptionLbl = new QLabel(
        QStringLiteral("Which Section do you wish to assign the current group of Chapters to?"), frame);
    CaptionLbl->setObjectName(QStringLiteral("CaptionLbl"));
    CaptionLbl->setWordWrap(true);
    CaptionLbl->setAlignment(Qt::AlignCenter);
    WhichFile = new QComboBox(frame);
    WhichFile->setObjectName(QStringLiteral("WhichFile"));
    QHBoxLayout* buttons = AddOkCancel(this, frame, OKBtn, CancelBtn);
    layout->addWidget(CaptionLbl);
    layout->addWidget(WhichFile);
    layout->addStretch();
    layout->addLayout(buttons);
}

int TWhichSecForm::ChooseSection(const QStringList& sections)
{
    WhichFile->clear();
    WhichFile->addItems(sections);
    // An empty list leaves no item chosen, so OK then gives -1 just as Cancel does.
    WhichFile->setCurrentIndex(sections.isEmpty() ? -1 : 0);
    if (exec() != QDialog::Accepted) return -1;
    return WhichFile->currentIndex();
}

void TWhichSecForm::showEvent(QShowEvent* event)
{
    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
