#include "start_markers.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

bool markersWanted()
{
    static const bool wanted = qEnvironmentVariableIsSet("LUMBREL_BENCH_MARKERS");
    return wanted;
}

} // namespace

void markStartUp(const char* stage)
{
    if (!markersWanted())
        return;
    const std::chrono::duration<double, std::milli> now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("lumbrel-mark %.3f %s\n", now.count(), stage);
    std::fflush(stdout);
}

void markFrameShowing(QQuickWindow* window, const QString& objectName, const char* stage)
{
    if (!markersWanted())
        return;
    struct Progress {
        std::atomic<bool> built{false};   // the item exists (UI thread)
        std::atomic<bool> synced{false};  // a frame took it in (render thread)
        std::atomic<bool> marked{false};
        std::atomic<int> frames{0};       // presented so far (render thread)
    };
    auto progress = std::make_shared<Progress>();
    // The UI thread looks for the item before each synchronisation; the frame
    // synchronised after it is found is the first one to draw it.
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, objectName, progress] {
        if (!progress->built && (objectName.isEmpty() || window->contentItem()->findChild<QObject*>(objectName)))
            progress->built = true;
    });
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [progress] {
            if (progress->built)
                progress->synced = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [progress, stage] {
            const int frame = ++progress->frames;
            if (progress->synced && !progress->marked.exchange(true)) {
                markStartUp(stage);
                std::printf("lumbrel-frame %d %s\n", frame, stage);
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
}
