#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// lumbrel-server on a free loopback port with a fresh database and the demo
// content, for as long as the object lives; `extraArguments` go after the
// usual ones.
class ServerProcess {
public:
    explicit ServerProcess(const QStringList& extraArguments = {});
    ~ServerProcess();

    bool started() const { return !m_origin.isEmpty(); }
    QString origin() const { return m_origin; }
    // What the server printed, its access log among it.
    QString log() const { return m_log; }
    // The last lines of that, for a failure message.
    QString logTail(int lines = 40) const;

    // The current one-time code for a base32 secret, as the server computes it.
    static QString totp(const QString& secret);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
    QString m_log;
};
