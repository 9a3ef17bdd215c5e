#pragma once

#include <QAction>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <concepts>
#include <exception>
#include <utility>

// Every command of every window runs through one guard: an error it raises is shown in the
// error dialog (or given to the caller's own reporter) and the program goes on with the
// next event. No exception ever crosses Qt's event loop.

// Shows the exception being handled in the error dialog; call it only inside a catch block.
void ReportCurrentException();

// Runs one command; an error it raises is shown in the error dialog.
template <typename F> void Guarded(F&& command)
{
    try {
        command();
    } catch (...) {
        ReportCurrentException();
    }
}

// Runs one command; an error it raises goes to `report` (called inside the catch block,
// with the exception still current).
template <typename F, typename R> void GuardedWith(R&& report, F&& command)
{
    try {
        command();
    } catch (...) {
        report();
    }
}

namespace Commands {

// Connects `signal` of `sender` to `handler`, which runs guarded: an error it raises goes
// to `report` (called inside the catch block). The handler takes as many of the signal's
// leading arguments as it needs, none included.
template <typename Report, typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectWith(Report report, const Sender* sender, Signal signal,
                                    const QObject* context, Handler handler,
                                    Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, context,
        [ report, handler = std::move(handler) ]<typename... A>(
            A && ... args) mutable requires std::invocable<Handler&, A...> {
            GuardedWith(report, [&] { handler(std::forward<A>(args)...); });
        },
        type);
}

// The same with the error dialog as the reporter.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connect(const Sender* sender, Signal signal, const QObject* context, Handler handler,
                                Qt::ConnectionType type = Qt::AutoConnection)
{
    return connectWith(ReportCurrentException, sender, signal, context, std::move(handler), type);
}

// A named command of a menu or a tool bar; its handler runs guarded.
template <typename Handler>
QAction* action(QObject* owner, const QString& name, const QString& caption, Handler handler)
{
    auto* made = new QAction(caption, owner);
    made->setObjectName(name);
    connect(made, &QAction::triggered, owner, std::move(handler));
    return made;
}

} // namespace Commands
