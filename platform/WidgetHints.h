#pragma once

#include "platform/Help.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QString>
#include <QVariant>
#include <QWidget>

// Hints and help topics of controls. A hint has the form short|long: the tool tip before
// "|", the status-line text after it; "\r\n" and "\r" are line breaks.
namespace Hints {

inline QString lines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

inline void set(QWidget* widget, const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    widget->setToolTip(lines(bar < 0 ? hint : hint.left(bar)));
    widget->setStatusTip(lines(bar < 0 ? hint : hint.mid(bar + 1)).simplified());
}

// The same for a command of a menu or a tool bar.
inline void set(QAction* action, const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    action->setToolTip(lines(bar < 0 ? hint : hint.left(bar)));
    action->setStatusTip(lines(bar < 0 ? hint : hint.mid(bar + 1)).simplified());
}

inline void setHelp(QWidget* widget, int context)
{
    widget->setProperty("HelpContext", context);
}

// Enables or disables a control; a disabled control's tool tip says why.
inline void enable(QWidget* widget, bool enabled, const QString& why)
{
    if (!widget->property("BaseToolTip").isValid()) widget->setProperty("BaseToolTip", widget->toolTip());
    const QString base = widget->property("BaseToolTip").toString();
    widget->setEnabled(enabled);
    widget->setToolTip(
        enabled || why.isEmpty() ? base : (base.isEmpty() ? why : base + QStringLiteral("\n(") + why + u')'));
}

// The topic of a control: its own, else that of the nearest parent that has one.
inline int helpContext(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property("HelpContext");
        if (value.isValid()) return value.toInt();
    }
    return 0;
}

// F1 in a dialog, or the dialog's context-help mode, opens the focused control's topic.
// Returns true when the event was a help request.
inline bool handleHelpEvent(QWidget* dialog, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        QWidget* focus = dialog->focusWidget();
        THelp::ShowContext(helpContext(focus ? focus : dialog));
        return true;
    }
    return false;
}

// Names a control (its object name), and gives it its hint and help topic when there are.
template <typename W> W* named(W* widget, const char* name, const QString& hint = QString(), int help = 0)
{
    widget->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) set(widget, hint);
    if (help) setHelp(widget, help);
    return widget;
}

} // namespace Hints
