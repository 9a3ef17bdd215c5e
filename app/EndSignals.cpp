/*
 * Routes the end signals through a socket pair. The handler writes one byte into one end, a socket
 * notifier on the other end wakes the event loop, and its slot drains the byte and runs the end
 * callback. The destructor puts back the default actions before it closes both sockets.
 */
#include "app/EndSignals.h"

#include "platform/Commands.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int number)
{
    const char byte = char(number);
    // Nothing else is safe here: the byte wakes the event loop.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

TEndSignals::TEndSignals(std::function<void()> onEnd, QObject* parent)
    : QObject(parent), m_onEnd(std::move(onEnd))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return; // without the pair the signals keep their default: the program ends as before
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    // The byte's value is not read, so all three signals give the same callback.
    Commands::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_pipe[1], &byte, 1);
        if (m_onEnd) m_onEnd();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts go on instead of failing.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

TEndSignals::~TEndSignals()
{
    for (int number : kSignals)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}
