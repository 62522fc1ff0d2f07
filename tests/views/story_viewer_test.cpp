/*
 * Tests the story viewer in two ways: its StoryViewerController on its own against fake story
 * sets, and the viewer opened through Nav in the signed-in harness window. Fake video players are
 * published on the engine for the window tests. controller() builds an unloaded controller, and
 * tests await load() and then call next(), prev() or videoLength(). open() shows the viewer, and
 * tests then drive it with keys, clicks and swipes and read its QML parts by object name. Seen
 * reports are read back from the server's requests ending in "/seen".
 */
#include "app_harness.h"
#include "fake_video_player.h"
#include "nav.h"
#include "screens/story_viewer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// An owner's name is appended to this prefix to form the path of their story set.
const QString stories = QStringLiteral("/api/v1/lumbrel/stories/");

// Any extra fields, such as a caption or views, are kept; id, seen, kind and media are written
// last and replace same-named keys. Media is "/media/<id>.png", and init() serves only 1.png.
QJsonObject story(int id, bool seen, const QString& kind = "image", QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("seen", seen);
    extra.insert("kind", kind);
    extra.insert("media", QString("/media/%1.png").arg(id));
    return extra;
}

// The name is the upper-cased owner and src is "s-" plus the owner; a seen report carries src as
// its query, for example "2?src=s-zoya".
QJsonObject set(const QString& owner, QJsonArray items, bool me = false)
{
    return {{"owner", owner}, {"name", owner.toUpper()}, {"src", "s-" + owner}, {"is_me", me}, {"items", items}};
}

// Bare rings carrying only owner and upper-cased name, kept in the order given; the viewer fetches
// each set's stories itself.
QList<StoryRing> rings(const QStringList& owners)
{
    QList<StoryRing> out;
    for (const auto& owner : owners)
        out << StoryRing::fromJson(QJsonObject{{"owner", owner}, {"name", owner.toUpper()}});
    return out;
}

} // namespace

class StoryViewerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    std::unique_ptr<FakeVideoPlayers> m_players;

    // A viewer's controller on its own, not yet loaded.
    std::unique_ptr<StoryViewerController> controller(const QStringList& owners, int start)
    {
        auto viewer = std::make_unique<StoryViewerController>();
        viewer->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        viewer->setProperty("session", QVariant::fromValue(m_app->root()->session()));
        viewer->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        viewer->setRingList(rings(owners), start);
        return viewer;
    }
    // Each request whose path ends in "/seen" gives its second-to-last path segment plus its raw
    // query. For example, a path ending "2/seen" with query "src=s-zoya" gives "2?src=s-zoya".
    // Order follows the server's request list.
    QStringList seenReports() const
    {
        QStringList out;
        for (const auto& r : m_server->requests())
            if (r.path.endsWith("/seen"))
                out << r.path.section('/', -2, -2) + "?" + r.rawQuery;
        return out;
    }
    QQuickItem* viewer() const { return m_app->find("storyViewer"); }
    QObject* bar() const { return viewer() ? viewer()->findChild<QObject*>("storyBar") : nullptr; }
    QQuickItem* part(const QString& name) const { return visual(viewer(), name); }
    // Walks childItems depth-first, matching the item itself first. This follows the visual tree,
    // which findChild does not, since findChild follows QObject parents. A null item gives null.
    static QQuickItem* visual(QQuickItem* under, const QString& name)
    {
        if (!under || under->objectName() == name)
            return under;
        for (auto* child : under->childItems())
            if (auto* found = visual(child, name))
                return found;
        return nullptr;
    }
    void key(Qt::Key k) { QTest::keyClick(&m_app->view(), k); }
    // Opens the viewer over the home and waits for its first story.
    QCoro::Task<QSet<QString>> open(const QStringList& owners, int start)
    {
        auto watching = m_app->root()->nav().openStories(nullptr, rings(owners), start);
        [&] { QTRY_VERIFY(viewer() && bar() && bar()->property("running").toBool()); }();
        return watching;
    }
    // Presses at (x, 200), moves down by step six times 20 ms apart, and releases 6 × step below
    // the press point. A step of 40 moves 240 px; a step of 3 moves 18 px.
    void swipe(double x, int step)
    {
        const QPoint from(int(x), 200);
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(&m_app->view(), from + QPoint(0, i * step), 20);
        QTest::mouseRelease(&m_app->view(), Qt::LeftButton, {}, from + QPoint(0, 6 * step), 20);
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/media/1.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
        m_players = std::make_unique<FakeVideoPlayers>();
        // The players are published before sign-in, so the viewer's video parts find them on the
        // engine.
        m_players->publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
        // Sign-in traffic is cleared so that seenReports() counts only the test's own requests.
        m_server->clearRequests();
    }
    void cleanup()
    {
        auto warnings = m_app->warnings();
        warnings.removeIf([](const QString& w) { return w.contains("/media/3.png - server replied: Not Found"); });
        m_app.reset();
        m_players.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void startsAtTheFirstUnseenStoryAndReportsItSeen_data()
    {
        QTest::addColumn<QList<bool>>("seen");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("first");
        QTest::addColumn<QStringList>("reports");
        // A set with every story seen starts at 0 and reports nothing. With the second story
        // unseen, the viewer starts at index 1 and reports story 2. A member's own set starts at 0
        // and reports nothing even when unseen.
        QTest::newRow("all seen") << QList<bool>{true, true} << false << 0 << QStringList();
        QTest::newRow("second unseen") << QList<bool>{true, false, false} << false << 1 << QStringList{"2?src=s-zoya"};
        QTest::newRow("own stories") << QList<bool>{false, false} << true << 0 << QStringList();
    }
    void startsAtTheFirstUnseenStoryAndReportsItSeen()
    {
        QFETCH(QList<bool>, seen);
        QFETCH(bool, mine);
        QFETCH(int, first);
        QFETCH(QStringList, reports);
        QJsonArray items;
        for (int i = 0; i < seen.size(); ++i)
            items << story(i + 1, seen[i]);
        m_server->onJson("GET", stories + "zoya", 200, set("zoya", items, mine));
        auto viewer = controller({"zoya"}, 0);
        await(viewer->load(false));
        QCOMPARE(viewer->index(), first);
        // An image story runs the bar for 5000 ms.
        QVERIFY(viewer->barRunning() && viewer->barDuration() == 5000);
        QTRY_COMPARE(seenReports(), reports);
        QCOMPARE(viewer->seenOwners(), QStringList{"zoya"});
    }

    void walksAcrossMembersAndPassesOverEmptyOnes()
    {
        m_server->onJson("GET", stories + "a", 200, set("a", {story(1, true), story(2, true)}));
        m_server->onJson("GET", stories + "empty", 200, set("empty", {}));
        m_server->onJson("GET", stories + "b", 200, set("b", {story(3, false), story(4, false)}));
        // Start index 2 opens the set of b.
        auto viewer = controller({"a", "empty", "b"}, 2);
        QSignalSpy closing(viewer.get(), &StoryViewerController::closeRequested);
        await(viewer->load(false));
        QCOMPARE(viewer->set().owner, QString("b"));

        // Back from b's first story passes over the empty member to a's last.
        viewer->prev();
        QTRY_COMPARE(viewer->set().owner, QString("a"));
        QCOMPARE(viewer->index(), 1);
        // The empty set of the member in between was fetched once on the way and then passed over.
        QCOMPARE(m_server->count("GET", stories + "empty"), 1);
        viewer->prev();
        QCOMPARE(viewer->index(), 0);
        // The first story of the first member shows itself again.
        viewer->prev();
        QCOMPARE(viewer->set().owner, QString("a"));
        QCOMPARE(viewer->index(), 0);

        // Forward over the empty member again, to the end of b, then out.
        viewer->next();
        viewer->next();
        QTRY_COMPARE(viewer->set().owner, QString("b"));
        // Passing the empty member a second time fetches it again.
        QCOMPARE(m_server->count("GET", stories + "empty"), 2);
        QCOMPARE(viewer->index(), 0);
        viewer->next();
        viewer->next();
        QCOMPARE(closing.size(), 1);
        // The close request carries the owners visited, as b then a. The next call after that must
        // not request a close again.
        QCOMPARE(closing.at(0).at(0).toStringList(), QStringList({"b", "a"}));
        viewer->next();
        QCOMPARE(closing.size(), 1);
    }

    void anEmptyLastMemberClosesTheViewer()
    {
        m_server->onJson("GET", stories + "empty", 200, set("empty", {}));
        auto viewer = controller({"empty"}, 0);
        QSignalSpy closing(viewer.get(), &StoryViewerController::closeRequested);
        await(viewer->load(false));
        // A lone member with no stories requests a close at once, with no owners.
        QCOMPARE(closing.size(), 1);
        QVERIFY(closing.at(0).at(0).toStringList().isEmpty());
    }

    void aVideoTimesTheBarByItsOwnLength()
    {
        m_server->onJson("GET", stories + "zoya", 200, set("zoya", {story(1, true, "video"), story(2, true)}));
        auto viewer = controller({"zoya"}, 0);
        await(viewer->load(false));
        // A video story's bar waits for the length, and a length of 0 keeps it stopped.
        QVERIFY(!viewer->barRunning());
        viewer->videoLength(0);
        QVERIFY(!viewer->barRunning());
        viewer->videoLength(12000);
        QVERIFY(viewer->barRunning());
        QCOMPARE(viewer->barDuration(), 12000);
        // A late length from a video no longer shown changes nothing.
        viewer->next();
        viewer->videoLength(9000);
        QCOMPARE(viewer->barDuration(), 5000);
    }

    void aFailedLoadReportsAndCloses()
    {
        m_server->onJson("GET", stories + "zoya", 500, {{"error", "Stories are resting."}});
        auto viewer = controller({"zoya"}, 0);
        QSignalSpy closing(viewer.get(), &StoryViewerController::closeRequested);
        await(viewer->load(false));
        // A 500 reply closes the viewer, and the navigator shows the error text from the reply's
        // body.
        QCOMPARE(closing.size(), 1);
        QTRY_COMPARE(m_app->root()->navigator()->message(), QString("Stories are resting."));
    }

    void aLateReplyAfterClosingShowsNothing()
    {
        m_server->onJson("GET", stories + "zoya", 200, set("zoya", {story(1, false)}));
        // The reply is held so that close() happens before the stories arrive; after release,
        // load() must finish without taking a set or reporting anything seen.
        m_server->hold("GET", stories + "zoya");
        auto viewer = controller({"zoya"}, 0);
        auto loading = viewer->load(false);
        viewer->close();
        m_server->release();
        await(std::move(loading));
        QVERIFY(!viewer->hasSet());
        QVERIFY(seenReports().isEmpty());
    }

    void playsInTheWindowAndHandsBackTheOwners()
    {
        // zoya's set is the member's own and holds a captioned image with 1 view and a video. ravi
        // has one image with 0 views, whose picture 3.png is not served.
        m_server->onJson("GET", stories + "zoya", 200,
                         set("zoya", {story(1, false, "image", {{"caption", "<b>Hi</b>"}, {"views", 1}}),
                                      story(2, false, "video")}, true));
        m_server->onJson("GET", stories + "ravi", 200, set("ravi", {story(3, false, "image", {{"views", 0}})}));
        auto watching = open({"zoya", "ravi"}, 0);
        QCOMPARE(bar()->property("duration").toInt(), 5000);
        // The owner's label reads "Your story" on the member's own set, and the caption shows its
        // tags as plain text.
        QCOMPARE(part("storyOwner")->property("text").toString(), QString("Your story"));
        QCOMPARE(part("storyCaption")->property("text").toString(), QString("<b>Hi</b>"));
        QCOMPARE(part("storyCaption")->property("textFormat").toInt(), int(Qt::PlainText));
        // One view is worded in the singular; ravi's "0 views" below uses the plural.
        QCOMPARE(part("storyViews")->property("text").toString(), QString("1 view"));
        // Space holds the bar where it is (so a slow picture cannot outlast
        // it); again, it runs on from there.
        key(Qt::Key_Space);
        QVERIFY(bar()->property("paused").toBool());
        QTRY_COMPARE(part("storyPicture")->property("status").toInt(), 1); // Image.Ready
        const double reached = viewer()->property("progress").toDouble();
        QTest::qWait(100);
        QCOMPARE(viewer()->property("progress").toDouble(), reached);
        key(Qt::Key_Space);
        QVERIFY(bar()->property("running").toBool() && !bar()->property("paused").toBool());

        // The bar's end moves on: to the video, whose bar waits for its length.
        QMetaObject::invokeMethod(bar(), "complete");
        QTRY_VERIFY(part("storyVideo"));
        QVERIFY(!part("storyVideo")->property("controls").toBool());
        // The bar takes the length the video reports, and the footer is hidden on a video story.
        QTRY_COMPARE(bar()->property("duration").toInt(), 30000);
        QVERIFY(bar()->property("running").toBool());
        QVERIFY(!part("storyFooter")->isVisible());

        // Tapping the right two-thirds goes on to the next member.
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, QPoint(m_app->view().width() * 0.8, 300));
        QTRY_COMPARE(part("storyOwner")->property("text").toString(), QString("RAVI"));
        QCOMPARE(part("storyViews")->property("text").toString(), QString("0 views"));
        // 3.png is not served, so ravi's story shows the broken-picture face, and its warning is
        // filtered in cleanup().
        QTRY_VERIFY(part("brokenPicture")->isVisible());
        QVERIFY(!part("storyVideo"));
        // The left third goes back to the last story of the member before.
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, QPoint(m_app->view().width() * 0.1, 300));
        QTRY_VERIFY(part("storyVideo"));
        // The Right key moves forward in the same way as tapping the right side.
        key(Qt::Key_Right);
        QTRY_COMPARE(part("storyOwner")->property("text").toString(), QString("RAVI"));

        // Escape closes the viewer, and the task resolves to the set of owners shown.
        key(Qt::Key_Escape);
        QCOMPARE(await(std::move(watching)), QSet<QString>({"zoya", "ravi"}));
        // Shown twice, reported twice; the member's own stories never.
        QTRY_COMPARE(seenReports(), QStringList({"3?src=s-ravi", "3?src=s-ravi"}));
    }

    void aFastDownwardSwipeClosesOnlyOnTheRight()
    {
        m_server->onJson("GET", stories + "zoya", 200, set("zoya", {story(1, true)}));
        auto watching = open({"zoya"}, 0);
        // A long, fast swipe on the left third does not close the viewer.
        swipe(m_app->view().width() * 0.1, 40);
        QTest::qWait(50);
        QVERIFY(viewer());
        // A short swipe of 18 px on the right does not close it either.
        swipe(m_app->view().width() * 0.8, 3);
        QTest::qWait(50);
        QVERIFY(viewer() && viewer()->isVisible());
        // Only a long swipe on the right closes the viewer, and the task resolves to the owner
        // watched.
        swipe(m_app->view().width() * 0.8, 40);
        QCOMPARE(await(std::move(watching)), QSet<QString>({"zoya"}));
    }
};

QTEST_MAIN(StoryViewerTest)
#include "story_viewer_test.moc"
