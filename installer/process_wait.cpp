/*
 * Polls a process by pid until it ends or a deadline passes. kill with signal 0 rules out a pid
 * that no longer exists, and /proc/<pid>/stat tells a zombie apart from a live process.
 */
#include "process_wait.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace lumbrel::installer {

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Any other failure, such as EPERM for another user's process, still counts as running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // The state follows the command name, which may itself hold ") ".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable stat file the process is assumed to be alive.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state is the field after the last ")". For "42 (a) b) Z 1", close is the ")" after b,
    // and close + 2 is 'Z', so the process counts as ended.
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

bool waitForProcessEnd(qint64 pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (processRuns(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace lumbrel::installer
