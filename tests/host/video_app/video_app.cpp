// An application library for the host that plays a real video file (named
// by LUMBREL_TEST_CLIP) through the real video player plug-in inside the
// app's own PostVideo and checks that the window keeps answering while it
// plays: its position moves, a timer fires, a click pauses it, a click on
// the play button starts it again. It prints what it saw, and "playing
// again" when the test may close the window; a step that does not come
// within its time ends the program with exit code 4.
#include "widgets/post_video.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(LumbrelPlugin)

namespace {

constexpr int stepLimitMs = 20000;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Walks the steps on a timer of its own: that it keeps firing while the
// video plays is itself one of the checks.
class VideoCheck : public QObject {
public:
    explicit VideoCheck(QQuickView* view)
        : QObject(view), m_view(view)
    {
        connect(&m_tick, &QTimer::timeout, this, [this] { step(); });
        m_tick.start(50);
        m_clock.start();
    }

private:
    PostVideoController* video() const
    {
        auto* item = m_view->contentItem()->findChild<QQuickItem*>(QStringLiteral("postVideo"));
        return item ? item->property("video").value<PostVideoController*>() : nullptr;
    }

    void fail(const QString& why)
    {
        say(QStringLiteral("failed: ") + why);
        m_tick.stop();
        QCoreApplication::exit(4);
    }

    void next()
    {
        ++m_step;
        m_clock.restart();
    }

    void step()
    {
        if (m_clock.elapsed() > stepLimitMs) {
            fail(QStringLiteral("step %1 did not come").arg(m_step));
            return;
        }
        PostVideoController* controller = video();
        if (!controller)
            return;
        if (controller->failed()) {
            fail(QStringLiteral("the video could not play"));
            return;
        }
        switch (m_step) {
        case 0: // plays on its own, and moves on
            if (controller->playing() && controller->position() >= 500) {
                say(QStringLiteral("position advanced: %1 ms").arg(controller->position()));
                m_ticksWhilePlaying = 0;
                next();
            }
            break;
        case 1: // the event loop keeps turning while it plays
            if (++m_ticksWhilePlaying >= 10) {
                say(QStringLiteral("timer fired while playing"));
                next();
                click(QStringLiteral("pauseArea"));
            }
            break;
        case 2: // a click on the picture pauses it
            if (!controller->playing()) {
                say(QStringLiteral("click landed"));
                next();
                click(QStringLiteral("playButton"));
            }
            break;
        case 3: // and one on the play button plays on, to be closed while playing
            if (controller->playing()) {
                say(QStringLiteral("playing again"));
                next();
            }
            break;
        default: // playing on until the window is closed
            m_clock.restart();
            break;
        }
    }

    void click(const QString& name)
    {
        auto* target = m_view->contentItem()->findChild<QQuickItem*>(name);
        if (!target || !target->isVisible()) {
            fail(QStringLiteral("nothing to click: ") + name);
            return;
        }
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view, Qt::LeftButton, {}, centre.toPoint());
    }

    QQuickView* m_view;
    QTimer m_tick;
    QElapsedTimer m_clock;
    int m_step = 0;
    int m_ticksWhilePlaying = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT int lumbrel_app_main(QQuickView* view)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->rootContext()->setContextProperty(QStringLiteral("videoCheckClip"),
                                            QUrl::fromLocalFile(qEnvironmentVariable("LUMBREL_TEST_CLIP")).toString());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/video_app/VideoCheck.qml")));
    if (view->status() != QQuickView::Ready)
        return 1;
    new VideoCheck(view);
    return 0;
}
