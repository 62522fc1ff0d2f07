// Resident memory while scrolling a 200-post feed from top to bottom.
//
// Runs itself once with --bare to measure a bare Qt Quick window, then signs
// the application in against a local server that serves 200 posts (pages of
// 20, each post with its own 1080 x 1080 photograph and avatar), loads every
// page, and scrolls the list end to end in steps, drawing each step. Prints
// the bare figure, the peak and the final resident memory and how many
// pictures are still held, and how many picture requests it made for how many
// addresses; exits 1 when the peak is more than the budget above the bare
// window or when pictures scrolled away are still held.
#include "app_harness.h"
#include "process_memory.h"
#include "bare_window.h"
#include "fake_server.h"
#include "picture_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>
#include <cstdio>

namespace {

constexpr int kPosts = 200;
constexpr int kPageSize = 20;
constexpr double kBudgetMb = 100.0;

QByteArray photo(int seed, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i)
        painter.fillRect((seed * 13 + i * 71) % size, (seed * 7 + i * 53) % size, size / 9, size / 9,
                         QColor::fromHsv((seed + i * 29) % 360, 120, 200, 140));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QJsonObject feedPage(int page)
{
    QJsonArray items;
    for (int id = page * kPageSize + 1; id <= qMin(kPosts, (page + 1) * kPageSize); ++id)
        items.append(QJsonObject{{"id", id}, {"src", "feed"}, {"owner", QString("member%1").arg(id % 9)},
                                 {"name", QString("Member %1").arg(id % 9)}, {"kind", "photo"},
                                 {"avatar", QString("/media/avatar-%1.jpg").arg(id)},
                                 {"media", QJsonArray{QString("/media/photo-%1.jpg").arg(id)}},
                                 {"caption", QString("Evening %1 by the river #light").arg(id)},
                                 {"tags", QJsonArray{"light"}}, {"likes", id * 3}, {"comments", id % 7},
                                 {"created_at", "2026-12-01T10:00:00Z"}});
    return {{"items", items}, {"has_more", (page + 1) * kPageSize < kPosts}, {"following_count", 9}};
}

int bare(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    showBareWindow(view);
    QTest::qWaitForWindowExposed(&view);
    QTest::qWait(500);
    std::printf("%.1f\n", residentMb());
    return 0;
}

// Pictures the scene still holds decoded: every Image that is ready.
int heldPictures(QQuickItem* root)
{
    int held = 0;
    for (auto* child : root->childItems()) {
        if (child->inherits("QQuickImage") && child->property("status").toInt() == 1)
            ++held;
        held += heldPictures(child);
    }
    return held;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);

    QProcess bareRun;
    bareRun.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--bare")});
    bareRun.waitForFinished(60000);
    const double bareMb = bareRun.readAllStandardOutput().trimmed().toDouble();

    QGuiApplication app(argc, argv);
    FakeServer server;
    const QByteArray picture = photo(1, 1080);
    const QByteArray face = photo(2, 160);
    for (int id = 1; id <= kPosts; ++id) {
        server.on("GET", QString("/media/photo-%1.jpg").arg(id), {200, picture, "image/jpeg", 0, {}});
        server.on("GET", QString("/media/avatar-%1.jpg").arg(id), {200, face, "image/jpeg", 0, {}});
    }

    const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    AppHarness harness(server);
    // Pictures come through the app's own cache, as when it runs.
    harness.view().engine()->setNetworkAccessManagerFactory(new PictureNetworkFactory);
    if (!harness.showSignedIn(server)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    const double idleMb = residentMb();
    auto* feed = harness.find(QStringLiteral("feedScreen"));
    auto* list = harness.find(QStringLiteral("feedList"));
    server.onJson("GET", QStringLiteral("/api/v1/lumbrel/feed"), 200, feedPage(0));
    QMetaObject::invokeMethod(feed, "reload");
    QTest::qWaitFor([&] { return list->property("count").toInt() == kPageSize; }, 10000);
    QTest::qWait(1000);
    const double firstPageMb = residentMb();
    for (int page = 1; page * kPageSize < kPosts; ++page) {
        server.onJson("GET", QStringLiteral("/api/v1/lumbrel/feed"), 200, feedPage(page));
        auto* more = harness.find(QStringLiteral("loadMoreButton"));
        QMetaObject::invokeMethod(more, "clicked");
        QTest::qWaitFor([&] { return list->property("count").toInt() == (page + 1) * kPageSize; }, 10000);
    }
    if (list->property("count").toInt() != kPosts) {
        std::fprintf(stderr, "the feed holds %d posts, not %d\n", list->property("count").toInt(), kPosts);
        return 1;
    }

    double peakMb = residentMb();
    if (trace)
        std::fprintf(stderr, "all pages loaded rss %.1f\n", peakMb);
    int steps = 0;
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    while (!list->property("atYEnd").toBool() && steps < 5000) {
        list->setProperty("contentY", list->property("contentY").toReal() + 360);
        QTest::qWait(30);
        peakMb = qMax(peakMb, residentMb());
        ++steps;
        if (trace && steps % 40 == 0)
            std::fprintf(stderr, "step %d rss %.1f\n", steps, residentMb());
    }
    // Let the last pictures arrive, then see what is still held.
    QTest::qWait(1500);
    peakMb = qMax(peakMb, residentMb());
    const int held = heldPictures(harness.view().contentItem());
    const double finalMb = residentMb();
    const double overMb = peakMb - bareMb;

    std::printf("bare Qt Quick window: %.1f MB\n", bareMb);
    std::printf("signed in on an empty feed: %.1f MB; first page shown: %.1f MB\n", idleMb, firstPageMb);
    std::printf("200-post feed, %d scroll steps: peak %.1f MB, at the end %.1f MB\n", steps, peakMb, finalMb);
    std::printf("peak above the bare window: %.1f MB (budget %.0f MB)\n", overMb, kBudgetMb);
    std::printf("pictures held at the bottom of the feed: %d\n", held);
    QSet<QString> addresses;
    int pictureRequests = 0;
    for (const auto& request : server.requests())
        if (request.path.startsWith(QStringLiteral("/media/"))) {
            ++pictureRequests;
            if (trace && addresses.contains(request.path))
                std::fprintf(stderr, "asked again: %s\n", qPrintable(request.path));
            addresses.insert(request.path);
        }
    std::printf("picture requests: %d for %lld addresses\n", pictureRequests, qsizetype(addresses.size()));
    // The cards near the end and the stories bar may hold theirs; a feed that
    // kept every picture would hold hundreds.
    const bool released = held < 40;
    return bareMb > 0 && overMb <= kBudgetMb && released ? 0 : 1;
}
