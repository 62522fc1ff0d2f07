// Resident memory, live players and the window's answers while paging
// through 50 reels.
//
// Serves the reels feed (five pages of ten) from a scripted server whose play
// records point at the demo reels on a real lumbrel-server, which streams
// them with range requests. Shows the Reels tab, waits until the first reel
// plays through the real player, then presses Down 49 times, each time until
// the new page's video plays. Prints the resident memory after the first
// page, its peak and its level after the fiftieth page, and the most players
// ever alive at once; exits 1 when more than one player was alive or the
// memory after 50 pages is more than 20 MiB above its level after the first.
// A 5 ms heartbeat on the UI thread measures, for each change of reel, the
// longest the thread was busy; exits 1 when the median change held it for
// more than 150 ms.
#include "app_harness.h"
#include "fake_server.h"
#include "process_memory.h"
#include "real_video_players.h"
#include "screens/home_shell.h"
#include "server_process.h"

#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kReels = 50;
constexpr int kPageSize = 10;
constexpr double kBudgetMb = 20.0;
constexpr double kBudgetStallMs = 150.0;
const char* const kClips[] = {"dandelions", "drop", "storm", "stream", "sunset", "trail"};

QJsonObject feedPage(int page)
{
    QJsonArray items;
    for (int id = page * kPageSize + 1; id <= (page + 1) * kPageSize; ++id)
        items.append(QJsonObject{{"id", id}, {"src", "videos"}, {"title", QString("Reel %1").arg(id)},
                                 {"owner", "kabir"}, {"views", id * 100}});
    return {{"items", items}, {"has_more", (page + 1) * kPageSize < kReels}};
}

// Runs the event loop until `done` holds, asking every 20 ms. Unlike
// QTest::qWaitFor it never sleeps on the UI thread, which the video sink
// needs while a player starts.
template<typename Done>
bool runUntil(Done done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    poll.start(20);
    return loop.exec() == 0;
}

// Runs the event loop for `ms` milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every video view in the tree, each holding one player.
QList<QQuickItem*> videos(QQuickItem* under)
{
    QList<QQuickItem*> found;
    for (auto* child : under->childItems()) {
        if (child->objectName() == QLatin1String("postVideo"))
            found << child;
        found << videos(child);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ServerProcess media;
    if (!media.started()) {
        std::fprintf(stderr, "lumbrel-server did not start\n%s", qPrintable(media.log()));
        return 1;
    }
    FakeServer server;
    for (int id = 1; id <= kReels; ++id) {
        const QString clip = media.origin() + "/media/seed/reels/" + kClips[id % 6] + ".mp4";
        server.onJson("GET", QString("/api/v1/videos/v/%1").arg(id), 200,
                      {{"play", QJsonObject{{"type", "file"}, {"url", clip}}}, {"video", QJsonObject{{"likes", id}}}});
    }
    AppHarness harness(server);
    RealVideoPlayers players;
    players.publishOn(harness.view().engine());
    harness.view().resize(720, 900);
    if (!harness.showSignedIn(server)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    server.onJson("GET", "/api/v1/videos/feed", 200, feedPage(0));
    QMetaObject::invokeMethod(harness.find(QStringLiteral("reelsScreen")), "reload");
    auto* pages = harness.find(QStringLiteral("reelPages"));
    harness.find(QStringLiteral("homePage"))->findChild<HomeShellController*>()->select(2);

    int mostAlive = 0;
    double peakMb = 0;
    // Waits until the page at `index` is current and its video plays.
    const auto playsOn = [&](int index) {
        return runUntil(
            [&] {
                const auto shown = videos(pages);
                mostAlive = qMax(mostAlive, int(shown.size()));
                peakMb = qMax(peakMb, residentMb());
                if (pages->property("currentIndex").toInt() != index || shown.size() != 1)
                    return false;
                auto* video = shown.first()->property("video").value<QObject*>();
                return video->property("playing").toBool() && video->property("position").toLongLong() > 200;
            },
            20000);
    };
    if (!playsOn(0)) {
        std::fprintf(stderr, "the first reel did not play\n%s", qPrintable(media.logTail()));
        return 1;
    }
    settle(1500);
    const double firstMb = residentMb();
    QElapsedTimer sinceBeat;
    double longestStallMs = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
    });
    heartbeat.start(5);
    std::vector<double> stallsMs;
    for (int index = 1; index < kReels; ++index) {
        sinceBeat.restart();
        longestStallMs = 0;
        // The feed's next page, for when the pager asks for it.
        server.onJson("GET", "/api/v1/videos/feed", 200, feedPage(qMin(index / kPageSize + 1, kReels / kPageSize - 1)));
        QTest::keyClick(&harness.view(), Qt::Key_Down);
        if (!playsOn(index)) {
            std::fprintf(stderr, "reel %d did not play (current page %d of %d)\n", index + 1,
                         pages->property("currentIndex").toInt(), pages->property("count").toInt());
            return 1;
        }
        stallsMs.push_back(longestStallMs);
    }
    heartbeat.stop();
    std::sort(stallsMs.begin(), stallsMs.end());
    const double medianStallMs = stallsMs[stallsMs.size() / 2];
    settle(1500);
    const double lastMb = residentMb();
    peakMb = qMax(peakMb, lastMb);

    std::printf("reels paged through: %d (feed pages asked: %d)\n", kReels, server.count("GET", "/api/v1/videos/feed"));
    std::printf("resident memory after the first reel: %.1f MB; peak %.1f MB; after reel %d: %.1f MB\n", firstMb,
                peakMb, kReels, lastMb);
    std::printf("growth over %d reels: %.1f MB (budget %.0f MB)\n", kReels, lastMb - firstMb, kBudgetMb);
    std::printf("most players alive at once: %d (allowed 1)\n", mostAlive);
    std::printf("longest UI stall per change of reel: median %.0f ms, p90 %.0f ms, worst %.0f ms (budget: median %.0f ms)\n",
                medianStallMs, stallsMs[stallsMs.size() * 9 / 10], stallsMs.back(), kBudgetStallMs);
    return mostAlive <= 1 && lastMb - firstMb <= kBudgetMb && medianStallMs <= kBudgetStallMs ? 0 : 1;
}
