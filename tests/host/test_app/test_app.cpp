// A small application library for the host's tests. LUMBREL_TEST_APP picks
// how its entry behaves: "ok" (default), "fail", "broken-qml", "no-root".
// In "ok" mode it reports on standard output what the tests check: the entry
// arguments, whether its early start ran before any window existed, how its
// first frame reached the screen, the plug-ins it finds and whether
// QtMultimedia was loaded by then, and when its window is closed.
#include "lumbrel_plugins/file_selector.h"
#include "lumbrel_plugins/plugin_lookup.h"
#include "lumbrel_plugins/url_launcher.h"
#include "lumbrel_plugins/video_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

#include <atomic>
#include <cstdio>

namespace {

// Windows in the process when the early start ran; -1 while it has not.
int windowsAtPrepare = -1;
std::atomic<int> framesDrawnHidden{0};
std::atomic<bool> firstFramePresented{false};

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString publishedPlugins(const QQmlEngine* engine)
{
    QStringList found;
    for (const QByteArray& name : engine->dynamicPropertyNames()) {
        found.append(QString::fromLatin1(name));
    }
    return found.join(QLatin1Char(' '));
}

QString reachablePlugins(const QQmlEngine* engine)
{
    using lumbrel::plugins::findPlugin;
    QStringList found;
    if (findPlugin<FileSelectorInterface>(engine)) {
        found.append(QStringLiteral("file_selector"));
    }
    if (findPlugin<UrlLauncherInterface>(engine)) {
        found.append(QStringLiteral("url_launcher"));
    }
    if (findPlugin<VideoPlayerInterface>(engine)) {
        found.append(QStringLiteral("video_player"));
    }
    return found.join(QLatin1Char(' '));
}

bool multimediaLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

class CloseReporter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            say(QStringLiteral("window closed"));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void lumbrel_app_prepare(QQmlEngine*)
{
    windowsAtPrepare = static_cast<int>(QGuiApplication::allWindows().size());
}

extern "C" Q_DECL_EXPORT int lumbrel_app_main(QQuickView* view)
{
    const QByteArray mode = qgetenv("LUMBREL_TEST_APP");
    if (mode == "fail") {
        return 3;
    }
    if (mode == "no-root") {
        return 0;
    }
    if (mode == "broken-qml") {
        view->setSource(QUrl(QStringLiteral("qrc:/test_app/Broken.qml")));
        return 0;
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    say(QStringLiteral("arguments: ") + arguments.join(QLatin1Char('|')));
    say(QStringLiteral("prepared before any window: ") + (windowsAtPrepare == 0 ? QStringLiteral("yes") : QStringLiteral("no")));

    // A frame drawn before the window is shown is drawn off screen and then
    // drawn again in the window.
    QObject::connect(view, &QQuickWindow::afterRendering, view, [view] {
        if (!view->isVisible()) {
            framesDrawnHidden += 1;
        }
    }, Qt::DirectConnection);
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [view] {
        if (firstFramePresented.exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(view, [view] {
            say(QStringLiteral("first frame presented while shown: ") + (view->isVisible() ? QStringLiteral("yes") : QStringLiteral("no")));
            say(QStringLiteral("frames drawn hidden: ") + QString::number(framesDrawnHidden.load()));
            say(QStringLiteral("published: ") + publishedPlugins(view->engine()));
            say(QStringLiteral("reachable: ") + reachablePlugins(view->engine()));
            say(QStringLiteral("QtMultimedia loaded: ") + (multimediaLoaded() ? QStringLiteral("yes") : QStringLiteral("no")));
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    view->installEventFilter(new CloseReporter(view));
    view->setSource(QUrl(QStringLiteral("qrc:/test_app/Root.qml")));
    return 0;
}
