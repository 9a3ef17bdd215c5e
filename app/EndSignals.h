#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The signals that ask a program to end (SIGTERM at a shutdown or from kill, SIGHUP when
// its terminal goes, SIGINT from Ctrl+C) reach the event loop as an ordinary event, where
// `onEnd` runs: a signal handler itself may do almost nothing. While an object exists the
// signals are its; they go back to their default when it goes.
class TEndSignals : public QObject
{
public:
    explicit TEndSignals(std::function<void()> onEnd, QObject* parent = nullptr);
    ~TEndSignals() override;
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    std::function<void()> m_onEnd;
    QSocketNotifier* m_notifier = nullptr;
};
