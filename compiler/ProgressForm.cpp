/*
 * A small progress window for a compilation that runs on the user-interface thread: a heading, a
 * phase label, three gauges from 0 to 100 and a Cancel button. ShowProgress resets the gauges and
 * the cancel flag and shows the window application-modal. The setters update their control and let
 * the window repaint. CancelRequested, polled by the run, is where a Cancel click gets handled.
 * The user cannot close the window; only CloseProgress hides it.
 */
#include "compiler/ProgressForm.h"

#include "platform/Commands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Every gauge runs from 0 to 100; a height of 0 keeps the style's own height.
QProgressBar* gauge(QWidget* parent, const QString& name, const QString& style, bool text, int height)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(text);
    bar->setAlignment(Qt::AlignCenter);
    bar->setStyleSheet(style);
    if (height > 0) bar->setFixedHeight(height);
    return bar;
}

} // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Compilation Progress"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Compiling Your Book"), this);
    heading->setObjectName(QStringLiteral("HeadingLbl"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    ActionLbl = new QLabel(this);
    ActionLbl->setObjectName(QStringLiteral("ActionLbl"));
    ActionLbl->setAlignment(Qt::AlignCenter);
    Gauge1 = gauge(this, QStringLiteral("Gauge1"),
                   QStringLiteral("QProgressBar::chunk { background: #1c4fd8; }"), true, 0);
    Gauge2 = gauge(this, QStringLiteral("Gauge2"),
                   QStringLiteral("QProgressBar { border: 1px solid #888; background: white; }"
                                  "QProgressBar::chunk { background: #d01818; }"),
                   false, 5);
    Gauge3 =
        gauge(this, QStringLiteral("Gauge3"), QStringLiteral("QProgressBar { font-weight: bold; }"), true, 0);
    layout->addWidget(heading);
    layout->addSpacing(6);
    layout->addWidget(ActionLbl);
    layout->addWidget(Gauge1);
    layout->addWidget(Gauge2);
    layout->addWidget(Gauge3);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(
        QStringLiteral("Stop the compilation; an earlier book of the name stays as it was"));
    CancelBtn->setAutoDefault(false);
    Commands::connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // The click only raises the flag; the run sees it at its next CancelRequested call.
        // Disabling the button prevents a second click.
        m_cancel = true;
        CancelBtn->setEnabled(false);
        CancelBtn->setToolTip(QStringLiteral("The compilation stops after the entry it is writing"));
    });
    layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
    setFixedSize(360, 210);
}

// Painting is processed without user input, so a click waits for CancelRequested, the only place
// that handles input events.
void TProgressForm::repaintNow()
{
    // The compilation runs on the user-interface thread: let the window paint.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressForm::ShowProgress()
{
    Gauge1->setValue(0);
    Gauge2->setValue(0);
    Gauge3->setValue(0);
    // Each run starts uncancelled with an enabled button, undoing the previous run's Cancel.
    m_cancel = false;
    CancelBtn->setEnabled(true);
    CancelBtn->setToolTip(
        QStringLiteral("Stop the compilation; an earlier book of the name stays as it was"));
    // Only this window takes input while the book is compiled: its Cancel button.
    setWindowModality(Qt::ApplicationModal);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    repaintNow();
}

void TProgressForm::CloseProgress()
{
    hide();
}

void TProgressForm::SetAction(const QString& phase)
{
    ActionLbl->setText(phase);
    repaintNow();
}

void TProgressForm::SetGauge1(int percent)
{
    // Values outside 0 to 100 are clamped; for example, 130 shows as 100.
    Gauge1->setValue(std::clamp(percent, 0, 100));
    repaintNow();
}

void TProgressForm::SetGauge2(int percent)
{
    Gauge2->setValue(std::clamp(percent, 0, 100));
    repaintNow();
}

void TProgressForm::SetGauge3(int percent)
{
    // An unchanged value skips the repaint and its pass through the event loop; the comparison
    // uses the raw value, before clamping.
    if (Gauge3->value() == percent) return;
    Gauge3->setValue(std::clamp(percent, 0, 100));
    repaintNow();
}

// Events, input included, are processed only while the window is visible and not yet cancelled;
// after a cancel, the flag alone is returned.
bool TProgressForm::CancelRequested()
{
    // The window is modal while it shows, so a click can reach nothing but Cancel.
    if (isVisible() && !m_cancel) QApplication::processEvents();
    return m_cancel;
}

// Ignoring every close request keeps the window up until CloseProgress hides it.
void TProgressForm::closeEvent(QCloseEvent* event)
{
    // No title-bar buttons: the compilation closes the window itself.
    event->ignore();
}

void TProgressForm::keyPressEvent(QKeyEvent* event)
{
    // By QDialog's default, Escape would reject the dialog; it is dropped here, which leaves
    // Cancel as the only way to stop.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
