#include "single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace lumbrel::host {

namespace {

// The runtime folder is the member's login session's own.
QString runtimePath(const char* name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QString::fromLatin1(name));
}

const QString socketPath()
{
    return runtimePath("lumbrel_desktop.socket");
}

// The first client may still be starting; it listens within moments.
void askToComeForward()
{
    QDeadlineTimer deadline(5000);
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(500)) {
            socket.write("front\n");
            socket.waitForBytesWritten(1000);
            return;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
}

} // namespace

SingleInstance::SingleInstance()
    : m_lock(std::make_unique<QLockFile>(runtimePath("lumbrel_desktop.lock")))
{
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (m_lock->tryLock(0) || m_lock->error() != QLockFile::LockFailedError)
        return; // first, or no lock possible at all: start rather than refuse
    m_first = false;
}

void SingleInstance::bringFirstForward(int argc, char** argv)
{
    QCoreApplication sockets(argc, argv);
    askToComeForward();
}

void SingleInstance::onLaterStart(std::function<void()> bringToFront)
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a client that crashed would stop listening.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return;
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [server = m_server.get(), bringToFront = std::move(bringToFront)] {
                         while (QLocalSocket* socket = server->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                             bringToFront();
                         }
                     });
}

} // namespace lumbrel::host
