/*
 * Passes SIGTERM and SIGINT from the signal handler to the Qt event loop. The handler writes the
 * signal number as one byte into a socket pair, and a notifier on the other end reads it and emits
 * terminationRequested().
 */
#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
int g_fds[2] = {-1, -1};

#if defined(Q_OS_UNIX)
// May interrupt any code, so it only calls write(), which is async-signal-safe.
void onSignal(int sig) {
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &b, 1);
}
#endif
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent) {
#if defined(Q_OS_UNIX)
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char b = 0;
        if (::read(g_fds[1], &b, 1) == 1)
            emit terminationRequested(int(b));
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
#endif
}

UnixSignalWatcher::~UnixSignalWatcher() {
#if defined(Q_OS_UNIX)
    if (g_fds[0] < 0)
        return;
    struct sigaction sa {};
    // The default handlers return before the descriptors close, so that no late signal writes to a
    // closed one.
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
#endif
}
