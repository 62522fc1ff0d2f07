#include "app_harness.h"
#include "screens/feed_screen.h"

#include <QJsonArray>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

QJsonObject post(int id, const QString& src = "feed")
{
    return {{"id", id}, {"src", src}, {"owner", "ravi"}, {"kind", "photo"}, {"likes", 1}};
}

QJsonObject page(QJsonArray items, bool hasMore, QJsonObject extra = {})
{
    extra.insert("items", items);
    extra.insert("has_more", hasMore);
    return extra;
}

} // namespace

class FeedScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    std::unique_ptr<FeedScreenController> m_feed;

    QStringList pagesAsked() const
    {
        QStringList pages;
        for (const auto& r : m_server->requests())
            if (r.path == "/api/v1/lumbrel/feed")
                pages << r.rawQuery;
        return pages;
    }
    QList<qint64> ids(PostListModel* model) const
    {
        QList<qint64> out;
        for (const auto& p : model->posts())
            out << p.id;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
        m_feed = std::make_unique<FeedScreenController>();
        m_feed->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        m_feed->setProperty("session", QVariant::fromValue(m_app->root()->session()));
        m_feed->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        m_server->clearRequests();
    }
    void cleanup()
    {
        m_feed.reset();
        m_app.reset();
    }

    void pagesAreAskedInTurnAndAppended()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         page({post(1), post(2)}, true,
                              {{"following_count", 3}, {"discover", QJsonArray{post(9, "")}},
                               {"stories", QJsonArray{QJsonObject{{"owner", "zoya"}, {"unseen", true}}}}}));
        await(m_feed->runReload());
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1, 2}));
        QCOMPARE(m_feed->suggested()->data(m_feed->suggested()->index(0), PostListModel::KeyRole).toString(), QString("d//9"));
        QCOMPARE(m_feed->posts()->data(m_feed->posts()->index(0), PostListModel::KeyRole).toString(), QString("feed/1"));
        QVERIFY(m_feed->hasMore() && !m_feed->loading());

        // A later page repeating a post shows it twice; its extras are ignored.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(2), post(3)}, true, {{"following_count", 0}}), 200);
        auto more = m_feed->runLoadMore();
        m_feed->loadMore(); // a second press while loading does nothing
        await(std::move(more));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({}, false));
        await(m_feed->runLoadMore());
        QCOMPARE(pagesAsked(), QStringList({"page=0", "page=1", "page=2"}));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1, 2, 2, 3}));
        QCOMPARE(m_feed->followingCount(), 3);
        QVERIFY(!m_feed->hasMore());
        QCOMPARE(m_feed->page(), 2);
    }

    void failuresKeepWhatIsShown()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1)}, true));
        await(m_feed->runReload());
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 500, {{"error", "Feed is resting."}});
        await(m_feed->runReload());
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1}));
        QCOMPARE(m_feed->error(), QString("Could not reach the server. Check your internet connection."));
        QCOMPARE(m_app->root()->navigator()->message(), QString("Feed is resting."));

        await(m_feed->runLoadMore());
        QVERIFY(!m_feed->loadingMore());
        QCOMPARE(m_feed->page(), 0);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(5)}, false));
        await(m_feed->runLoadMore());
        QCOMPARE(pagesAsked().mid(2), QStringList({"page=1", "page=1"}));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1, 5}));
    }

    void openedPostsComeBackChangedOrGone()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1), post(2)}, false, {{"discover", QJsonArray{post(7)}}}));
        await(m_feed->runReload());
        auto* navigator = m_app->root()->navigator();

        auto opening = m_feed->runOpen("posts", 0);
        QTRY_VERIFY(m_app->find("postScreen"));
        navigator->pop(QStringLiteral("deleted"));
        await(std::move(opening));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({2}));

        opening = m_feed->runOpen("suggested", 0);
        QTRY_VERIFY(m_app->find("postScreen"));
        navigator->pop(QVariant::fromValue(m_feed->suggested()->posts().at(0).copyWith({.liked = true})));
        await(std::move(opening));
        QVERIFY(m_feed->suggested()->posts().at(0).liked);
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({2}));
    }

    void theTabShowsCardsAndLoadsMore()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         page({post(1), post(2)}, true, {{"stories", QJsonArray{QJsonObject{{"owner", "zoya"}}}}}));
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        QTRY_VERIFY(m_app->find("postView"));
        auto* list = m_app->find("feedList");
        QTRY_COMPARE(list->property("count").toInt(), 2);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(3)}, false));
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = m_app->find("loadMoreButton")) && button->isVisible());
        // The footer may sit below the window; press the button itself.
        QMetaObject::invokeMethod(button, "clicked");
        QTRY_COMPARE(list->property("count").toInt(), 3);
        QCOMPARE(pagesAsked().last(), QString("page=1"));
        QVERIFY(m_app->warnings().isEmpty());
    }

    void pullingPastTheTopRefreshes_data()
    {
        QTest::addColumn<int>("pull");
        QTest::addColumn<int>("reloads");
        QTest::newRow("short pull") << 40 << 0;
        QTest::newRow("long pull") << 240 << 1;
    }
    void pullingPastTheTopRefreshes()
    {
        QFETCH(int, pull);
        QFETCH(int, reloads);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1), post(2)}, false));
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        auto* list = m_app->find("feedList");
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QTRY_VERIFY(!list->property("moving").toBool());
        m_server->clearRequests();
        m_server->hold("GET", "/api/v1/lumbrel/feed");

        auto* spinner = m_app->find("pullSpinner");
        QVERIFY(!spinner->isVisible());
        // Pressed on the gap under the stories bar, where no card's handler
        // can take a slow press for a long one.
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 111)).toPoint();
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, at);
        for (int moved = 0; moved < pull; moved += 10) {
            at.ry() += 10;
            QTest::mouseMove(&m_app->view(), at, 16);
        }
        if (reloads)
            QTRY_VERIFY2(spinner->isVisible(),
                         qPrintable(QString("overshoot %1, dragging %2")
                                        .arg(list->property("verticalOvershoot").toReal())
                                        .arg(list->property("dragging").toBool())));
        QTest::mouseRelease(&m_app->view(), Qt::LeftButton, {}, at, 16);

        if (reloads) {
            QTRY_VERIFY(spinner->property("running").toBool());
            QVERIFY(spinner->isVisible());
        }
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), reloads);
        m_server->release();
        QTRY_VERIFY(!spinner->isVisible());
        QCOMPARE(list->property("count").toInt(), 2);
        QVERIFY(m_app->warnings().isEmpty());
    }

    void theLatestReloadWins()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1)}, false), 400);
        auto first = m_feed->runReload();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), 1);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(2)}, false));
        await(m_feed->runReload());
        await(std::move(first));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({2}));
        QVERIFY(!m_feed->loading());
    }

    void storiesBarRules()
    {
        const QJsonArray rings{QJsonObject{{"owner", "zoya"}, {"name", "Zoya"}, {"unseen", true}},
                               QJsonObject{{"owner", "ravi"}, {"name", "Ravi"}, {"unseen", true}},
                               QJsonObject{{"owner", "demo"}, {"name", "Demo"}, {"unseen", true}}};
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({}, true, {{"stories", rings}}));
        await(m_feed->runReload());
        QVERIFY(!m_feed->showAddBubble());
        QCOMPARE(m_feed->ringLabel(0), QString("Zoya"));
        QCOMPARE(m_feed->ringLabel(2), QString("Your story"));
        QCOMPARE(m_feed->emptyText(), QString("Follow people to see their posts here. Find them in Discover."));

        // Kept waiting: the viewer stays open until the test closes it.
        m_server->hold("GET", "/api/v1/lumbrel/stories/ravi");
        m_server->hold("GET", "/api/v1/lumbrel/stories/zoya");
        auto watching = m_feed->runWatch(1);
        QTRY_VERIFY(m_app->find("storyViewer"));
        m_app->root()->navigator()->pop(QStringList{"ravi", "demo"});
        await(std::move(watching));
        QList<bool> unseen;
        for (const auto& r : m_feed->ringList())
            unseen << r.unseen;
        QCOMPARE(unseen, QList<bool>({true, false, false}));

        watching = m_feed->runWatch(0);
        QTRY_VERIFY(m_app->find("storyViewer"));
        m_app->root()->navigator()->pop();
        await(std::move(watching));
        QVERIFY(m_feed->ringList().at(0).unseen);
    }
};

QTEST_MAIN(FeedScreenTest)
#include "feed_screen_test.moc"
