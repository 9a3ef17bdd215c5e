#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace test {

// Runs `step` once a modal window of type W is up (windows shown with exec()); the step
// must close it. Each queued step waits for its own kind of window, so a step can open a
// further modal window that a later step handles.
template <typename W> void onModal(std::function<void(W*)> step)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        step(modal);
    });
    timer->start();
}

} // namespace test
