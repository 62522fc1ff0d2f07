/*
 * Test helpers: a Qt message handler that collects warnings into a file-wide list while passing
 * every message on, an environment switch to a private home folder, and small picture, file,
 * text-layout and colour-contrast checks.
 */
#include "test_helpers.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace {
QMutex warningsMutex;
QStringList collected;
QtMessageHandler chained = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings and criticals are kept; debug and info messages just pass through.
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&warningsMutex);
        collected.append(message);
    }
    // Forwarding to the previous handler keeps every message printed as before.
    if (chained)
        chained(type, context, message);
}
} // namespace

WarningCollector::WarningCollector()
{
    QMutexLocker lock(&warningsMutex);
    // Each collector starts from an empty list; the handler it replaces is chained here and put
    // back by the destructor.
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
    // With test mode off, QStandardPaths resolves its folders from the variables just set.
    QStandardPaths::setTestModeEnabled(false);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // These macros return from this function when they fail, which is why it returns void.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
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

bool showsLiterally(QQuickItem* text)
{
    // 0 is Text.PlainText; any other format may render markup instead of the characters.
    if (!text || text->property("textFormat").toInt() != 0) // Text.PlainText
        return false;
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    const qreal literal = metrics.horizontalAdvance(text->property("text").toString());
    // A width within 2 pixels of the string's own advance means the characters were laid out as
    // typed.
    return std::abs(text->property("contentWidth").toReal() - literal) < 2;
}

double contrast(const QColor& a, const QColor& b)
{
    // Each channel is linearised from sRGB and weighted into relative luminance; the ratio adds
    // 0.05 to both, so white on black gives 1.05 / 0.05 = 21 and equal colours give 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
