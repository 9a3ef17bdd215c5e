/*
 * Builds a fixed-size, frameless tool window that stays on top, with a raised panel holding a
 * label and a thin red progress bar. ShowBusy sets the label, resets the bar, centres the window
 * on the primary screen and lets it paint before the caller's work starts. SetProgress moves the
 * bar, and CloseBusy hides the window without destroying it, so the same instance can be shown
 * again.
 */
#include "project/UnpackForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TUnpackForm::TUnpackForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("UnpackForm"));
    setFixedSize(261, 49);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    // The panel covers the whole 261 by 49 window, so the raised frame forms the window's border.
    panel->setGeometry(0, 0, 261, 49);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 6, 10, 8);
    ActionLbl = new QLabel(QStringLiteral("Saving Project......"), panel);
    ActionLbl->setObjectName(QStringLiteral("ActionLbl"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    ActionLbl->setFont(font);
    ActionLbl->setStyleSheet(QStringLiteral("color: black;"));
    Gauge1 = new QProgressBar(panel);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    // 241 is the window's width of 261 less the layout's left and right margins of 10 each.
    Gauge1->setFixedSize(241, 4);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #ddd; }"
                                         "QProgressBar::chunk { background: #d01818; }"));
    layout->addWidget(ActionLbl);
    layout->addWidget(Gauge1);
}

void TUnpackForm::ShowBusy(const QString& label)
{
    ActionLbl->setText(label);
    Gauge1->setValue(0);
    // Moves the window so that its centre lands on the centre of the screen's available area; with
    // no primary screen the window keeps its last position.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Paints the new text at once rather than scheduling an update.
    ActionLbl->repaint();
    // Let the window paint once before the work starts.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TUnpackForm::SetProgress(int percent)
{
    // Out-of-range values are pinned: 120 shows a full bar and -5 an empty one; repaint draws the
    // change immediately.
    Gauge1->setValue(std::clamp(percent, 0, 100));
    Gauge1->repaint();
}

void TUnpackForm::CloseBusy()
{
    hide();
}
