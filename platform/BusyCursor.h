#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

// The hourglass while a long operation runs: shown for the lifetime of the object and
// taken away at every way out of the scope. Without a QGuiApplication (a plain
// QCoreApplication in a headless program) there is no cursor and it does nothing.
class TBusyCursor
{
public:
    TBusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_shown = true;
        }
    }
    ~TBusyCursor()
    {
        if (m_shown) QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool m_shown = false;
};
