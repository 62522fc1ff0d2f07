/*
 * Starts the server binary with a database in a temporary folder and the shared demo media folder,
 * then reads its merged output until it announces its address or exits, for at most three minutes.
 * After that, later output keeps flowing into the log.
 */
#include "server_process.h"

#include <QDeadlineTimer>
#include <QDir>

ServerProcess::ServerProcess(const QStringList& extraArguments)
{
    QDir().mkpath(QStringLiteral(LUMBREL_E2E_MEDIA_DIR));
    m_process.setProgram(QStringLiteral(LUMBREL_SERVER_BINARY));
    m_process.setArguments(QStringList{"--db", m_dir.filePath("lumbrel.db"), "--media",
                                       QStringLiteral(LUMBREL_E2E_MEDIA_DIR), "--port", "0", "--seed", "demo",
                                       "--access-log"}
                           + extraArguments);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    // The first seed makes the demo pictures and videos; later ones reuse them.
    QDeadlineTimer deadline(180'000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // Waits only when no full line is buffered, so lines already read are handled first.
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(500);
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            m_log += line + QLatin1Char('\n');
            if (line.startsWith(QLatin1String("listening on "))) {
                // What follows "listening on ", which is 13 characters, is the origin.
                m_origin = line.mid(13);
                // The access log goes on, for a failing test to show.
                QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
                    m_log += QString::fromUtf8(m_process.readAllStandardOutput());
                });
                return;
            }
        }
    }
    // When the server exits or the deadline passes without the announcement, origin stays empty
    // and the remaining output goes into the log.
    m_log += QString::fromUtf8(m_process.readAll());
}

ServerProcess::~ServerProcess()
{
    m_process.terminate();
    // Gives the server 5 s to end on its own before killing it.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QString ServerProcess::totp(const QString& secret)
{
    QProcess process;
    process.start(QStringLiteral(LUMBREL_SERVER_BINARY), {"--totp", secret});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString ServerProcess::logTail(int lines) const
{
    const QStringList all = m_log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(qMax(0, all.size() - lines)).join(QLatin1Char('\n'));
}
