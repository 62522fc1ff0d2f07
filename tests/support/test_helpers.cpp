#include "test_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex warningsMutex;
QStringList collected;
QtMessageHandler chained = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&warningsMutex);
        collected.append(message);
    }
    if (chained)
        chained(type, context, message);
}
} // namespace

WarningCollector::WarningCollector()
{
    QMutexLocker lock(&warningsMutex);
    collected.clear();
    m_previous = qInstallMessageHandler(collect);
    chained = m_previous;
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(m_previous);
}

QStringList WarningCollector::warnings() const
{
    QMutexLocker lock(&warningsMutex);
    return collected;
}

IsolatedHome::IsolatedHome(const QString& existing) : m_path(existing.isEmpty() ? m_dir.path() : existing)
{
    const QByteArray home = m_path.toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    // The GL driver would otherwise keep caching into an earlier, removed HOME.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    QStandardPaths::setTestModeEnabled(false);
}

QByteArray greenPng()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
