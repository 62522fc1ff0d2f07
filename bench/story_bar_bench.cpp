// How smoothly the story viewer's progress bar runs: opens a picture story
// over the home, counts the frames the window presents while the bar fills
// for its five seconds, and the longest gap between two of them. Exits 1 when
// fewer than 50 frames a second reach the screen or a frame is late by more
// than a tenth of a second.
#include "app_harness.h"
#include "fake_server.h"
#include "nav.h"
#include "picture_cache.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kLeastFps = 50;
constexpr double kLongestGapMs = 100;

// Draws a 1080x1920 diagonal gradient and encodes it as a JPEG at quality 85, so the story has a
// full-size picture to decode and show.
QByteArray storyPicture()
{
    QImage image(1080, 1920, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1080, 1920);
    gradient.setColorAt(0, QColor(0x22, 0xe6, 0xff));
    gradient.setColorAt(1, QColor(0xff, 0x3d, 0xcb));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    FakeServer server;
    // The story's media route returns these bytes; the story JSON below points its one image item
    // at the same path.
    server.on("GET", "/media/story.jpg", {200, storyPicture(), "image/jpeg", 0, {}});
    server.onJson("GET", "/api/v1/lumbrel/stories/zoya", 200,
                  {{"owner", "zoya"}, {"name", "Zoya"}, {"src", "s-zoya"}, {"is_me", false},
                   {"items", QJsonArray{QJsonObject{{"id", 1}, {"seen", false}, {"kind", "image"},
                                                    {"media", "/media/story.jpg"}, {"caption", "Jalebi run"}}}}});
    AppHarness harness(server);
    harness.view().engine()->setNetworkAccessManagerFactory(new PictureNetworkFactory);
    if (!harness.showSignedIn(server)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    harness.view().resize(1280, 720);

    QList<qint64> presented;
    QElapsedTimer clock;
    clock.start();
    // A direct connection runs the lambda on whichever thread emits frameSwapped, at the moment of
    // the swap, instead of queueing it through the event loop. That keeps each timestamp close to
    // the real presentation time.
    QObject::connect(&harness.view(), &QQuickWindow::frameSwapped, &harness.view(),
                     [&] { presented.append(clock.nsecsElapsed()); }, Qt::DirectConnection);

    auto watching = harness.root()->nav().openStories(nullptr, {StoryRing::fromJson(QJsonObject{{"owner", "zoya"}})}, 0);
    QObject* bar = nullptr;
    // Polls for up to 10 s until the viewer exists, has its storyBar child and that bar reports
    // running. The found bar is kept for the wait below.
    if (!QTest::qWaitFor([&] {
            auto* viewer = harness.find(QStringLiteral("storyViewer"));
            bar = viewer ? viewer->findChild<QObject*>(QStringLiteral("storyBar")) : nullptr;
            return bar && bar->property("running").toBool();
        }, 10000)) {
        std::fprintf(stderr, "the story did not start\n");
        return 1;
    }
    // Frames are only judged from here, once the bar runs, so the viewer's opening and the
    // picture's loading are not counted.
    const qint64 from = clock.nsecsElapsed();
    // If the bar is still running after 8 s, the wait ends anyway and the measured span is those 8
    // s.
    QTest::qWaitFor([&] { return !bar->property("running").toBool(); }, 8000);
    const qint64 to = clock.nsecsElapsed();
    // Traces every gap over 50 ms among all presented frames, including those outside the bar's
    // run. Offsets are measured from the bar's start, so earlier gaps show negative times.
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        for (qsizetype i = 1; i < presented.size(); ++i)
            if (presented[i] - presented[i - 1] > 50'000'000)
                std::fprintf(stderr, "gap %.0f ms at %.0f ms from the bar's start\n",
                             (presented[i] - presented[i - 1]) / 1e6, (presented[i - 1] - from) / 1e6);

    // Keeps only the frames presented while the bar ran, from and to inclusive.
    QList<qint64> during;
    std::copy_if(presented.begin(), presented.end(), std::back_inserter(during),
                 [&](qint64 at) { return at >= from && at <= to; });
    double longestGapMs = 0;
    double longestGapAtMs = 0;
    QList<double> gaps;
    // Each gap is in milliseconds. The longest gap is placed by the frame that opens it, relative
    // to the bar's start.
    for (qsizetype i = 1; i < during.size(); ++i) {
        gaps.append((during[i] - during[i - 1]) / 1e6);
        if (gaps.last() > longestGapMs) {
            longestGapMs = gaps.last();
            longestGapAtMs = (during[i - 1] - from) / 1e6;
        }
    }
    std::sort(gaps.begin(), gaps.end());
    const double seconds = (to - from) / 1e9;
    // The rate is frames divided by span, not gaps. For example, 250 frames over 5.00 s gives
    // exactly 50 frames/s, which still passes.
    const double fps = during.size() / seconds;
    const double medianMs = gaps.isEmpty() ? 0 : gaps[gaps.size() / 2];
    // With 249 gaps, 249 * 0.95 = 236.55 truncates to index 236. The qMin keeps the index within
    // the list when there are few gaps.
    const double p95Ms = gaps.isEmpty() ? 0 : gaps[qMin(gaps.size() - 1, qsizetype(gaps.size() * 0.95))];
    std::printf("story bar over %.2f s: %lld frames, %.1f frames/s; frame gap median %.1f ms, p95 %.1f ms, "
                "longest %.1f ms (%.0f ms in)\n",
                seconds, static_cast<long long>(during.size()), fps, medianMs, p95Ms, longestGapMs, longestGapAtMs);
    // Both limits must hold. Either a low rate or one single late frame fails the run with exit
    // code 1.
    const bool ok = fps >= kLeastFps && longestGapMs <= kLongestGapMs;
    if (!ok)
        std::printf("over budget: at least %.0f frames/s and no gap over %.0f ms\n", kLeastFps, kLongestGapMs);
    return ok ? 0 : 1;
}
