#include "stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace lumbrel::engine {

#ifdef Q_OS_UNIX
namespace {

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the handler, read on the UI thread: only this is safe in a handler.
int wakeFds[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

StopSignals::StopSignals(QWindow* window) : m_window(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    m_notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto read = ::read(wakeFds[1], &byte, 1);
        stop();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : stopSignals)
        ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : stopSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}
#else
StopSignals::StopSignals(QWindow* window) : m_window(window) {}
StopSignals::~StopSignals() = default;
#endif

void StopSignals::stop()
{
    if (m_window && m_window->isVisible())
        m_window->close();
    // Also when the application kept its window open: a stop request is not a question.
    QCoreApplication::quit();
}

} // namespace lumbrel::engine
