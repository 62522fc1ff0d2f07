/*
 * Checks FeedScreenController and the QML feed tab against a FakeServer inside a signed-in
 * AppHarness. The cases cover paging and the order of replies, failures, what an opened post or
 * story viewer hands back through the navigator, the stories bar, a language switch, image request
 * counts, pull-to-refresh, and keyboard scrolling and reload keys. init builds a fresh server,
 * harness and standalone controller wired to the root's service, session and navigator, then
 * clears the request log so counts start at zero. Controller cases call run methods and await
 * them; tab cases find items by objectName in the live view and poll with QTRY until the interface
 * settles. Held requests let a test choose the order in which replies arrive.
 */
#include "app_harness.h"
#include "i18n/i18n.h"
#include "screens/feed_screen.h"

#include <QJsonArray>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// Feed posts default to src "feed" and one like; the checks expect a feed post with id 1 to carry
// the key "feed/1".
QJsonObject post(int id, const QString& src = "feed")
{
    return {{"id", id}, {"src", src}, {"owner", "ravi"}, {"kind", "photo"}, {"likes", 1}};
}

// extra carries feed-level fields such as following_count, discover and stories; items and
// has_more are inserted last and win over the same keys in extra.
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

    // Raw query strings of the feed requests in sending order, e.g. "page=0", "page=1".
    QStringList pagesAsked() const
    {
        QStringList pages;
        for (const auto& r : m_server->requests())
            if (r.path == "/api/v1/lumbrel/feed")
                pages << r.rawQuery;
        return pages;
    }
    // The texts shown in the stories bar, left to right.
    QStringList storyLabels() const
    {
        // Keyed by scene x so values() comes out left to right; two labels at the same x would
        // keep only the last one.
        QMap<qreal, QString> byPlace;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            // A hidden item hides its whole subtree, so nothing under it is collected.
            if (!item->isVisible())
                return;
            if (item->objectName() == "storyLabel")
                byPlace.insert(item->mapToScene({0, 0}).x(), item->property("text").toString());
            for (auto* child : item->childItems())
                collect(child);
        };
        collect(m_app->find("storiesBar"));
        return byPlace.values();
    }
    // Post ids in the order the given model holds them.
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
        // Drops the sign-in requests, so pagesAsked() and the counts start empty.
        m_server->clearRequests();
    }
    void cleanup()
    {
        m_feed.reset();
        m_app.reset();
    }

    void pagesAreAskedInTurnAndAppended()
    {
        // Next to posts 1 and 2, the first page brings following_count 3, one suggested post with
        // an empty src and one unseen story.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         page({post(1), post(2)}, true,
                              {{"following_count", 3}, {"discover", QJsonArray{post(9, "")}},
                               {"stories", QJsonArray{QJsonObject{{"owner", "zoya"}, {"unseen", true}}}}}));
        await(m_feed->runReload());
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1, 2}));
        // The suggested post, whose src is empty, gets a key unlike the feed post's "feed/1".
        QCOMPARE(m_feed->suggested()->data(m_feed->suggested()->index(0), PostListModel::KeyRole).toString(), QString("d//9"));
        QCOMPARE(m_feed->posts()->data(m_feed->posts()->index(0), PostListModel::KeyRole).toString(), QString("feed/1"));
        QVERIFY(m_feed->hasMore() && !m_feed->loading());

        // A later page repeating a post shows it twice; its extras are ignored.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(2), post(3)}, true, {{"following_count", 0}}), 200);
        // Starts page 1 without awaiting it, so the press below lands while the request is still
        // in flight.
        auto more = m_feed->runLoadMore();
        m_feed->loadMore(); // a second press while loading does nothing
        await(std::move(more));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({}, false));
        await(m_feed->runLoadMore());
        // Only three requests, so the second press sent nothing.
        QCOMPARE(pagesAsked(), QStringList({"page=0", "page=1", "page=2"}));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1, 2, 2, 3}));
        // Still 3 from the first page, although page 1 said 0.
        QCOMPARE(m_feed->followingCount(), 3);
        QVERIFY(!m_feed->hasMore());
        // The empty last page still counts, so pages 0, 1 and 2 have been loaded.
        QCOMPARE(m_feed->page(), 2);
    }

    void failuresKeepWhatIsShown()
    {
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1)}, true));
        await(m_feed->runReload());
        // The refused reload leaves post 1 in place; the screen shows a generic error while the
        // navigator shows the server's own text.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 500, {{"error", "Feed is resting."}});
        await(m_feed->runReload());
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({1}));
        QCOMPARE(m_feed->error(), QString("Could not reach the server. Check your internet connection."));
        QCOMPARE(m_app->root()->navigator()->message(), QString("Feed is resting."));

        // The 500 reply is still registered, so this load-more fails too and the page number stays
        // at 0.
        await(m_feed->runLoadMore());
        QVERIFY(!m_feed->loadingMore());
        QCOMPARE(m_feed->page(), 0);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(5)}, false));
        await(m_feed->runLoadMore());
        // mid(2) skips the two reloads; page 1 is asked for twice because the failed attempt did
        // not advance the page.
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
        // Deleting the opened first post removes id 1 from the posts list.
        navigator->pop(QStringLiteral("deleted"));
        await(std::move(opening));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({2}));

        opening = m_feed->runOpen("suggested", 0);
        QTRY_VERIFY(m_app->find("postScreen"));
        // A liked copy handed back for the suggested post changes only that list; the posts list
        // still holds just id 2.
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
        // Visible because the first page said has_more.
        QTRY_VERIFY((button = m_app->find("loadMoreButton")) && button->isVisible());
        // The footer may sit below the window; press the button itself.
        QMetaObject::invokeMethod(button, "clicked");
        QTRY_COMPARE(list->property("count").toInt(), 3);
        // The button asked for the next page, page 1.
        QCOMPARE(pagesAsked().last(), QString("page=1"));
        QVERIFY(m_app->warnings().isEmpty());
    }

    void cardAgeAndOwnStoryFollowALanguageSwitch()
    {
        auto twoHoursAgo = post(1);
        // Two hours and one minute ago, so the card reads "2 hours ago" without sitting on the
        // hour boundary.
        twoHoursAgo.insert("created_at", QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 60).toString(Qt::ISODate));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         page({twoHoursAgo}, false,
                              {{"stories", QJsonArray{QJsonObject{{"owner", "demo"}, {"name", "Demo"}},
                                                      QJsonObject{{"owner", "zoya"}, {"name", "Zoya"}}}}}));
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        QQuickItem* age = nullptr;
        QTRY_VERIFY((age = m_app->find("age")));
        QCOMPARE(age->property("text").toString(), QString("2 hours ago"));
        // The ring owned by demo is labelled "Your story" instead of its name, as ringLabel also
        // shows in storiesBarRules.
        QTRY_COMPARE(storyLabels(), QStringList({"Your story", "Zoya"}));

        m_app->root()->setLang("ta");
        // Both texts must have Tamil forms, or the checks below would pass without any switch
        // taking place.
        QVERIFY(t("hours ago") != "hours ago" && t("Your story") != "Your story");
        QCOMPARE(age->property("text").toString(), "2 " + t("hours ago"));
        QCOMPARE(storyLabels(), QStringList({t("Your story"), "Zoya"}));
        // Switching back restores the English age text on the same item.
        m_app->root()->setLang("en");
        QCOMPARE(age->property("text").toString(), QString("2 hours ago"));
    }

    // Every picture of the feed, faces of the stories bar and of the cards
    // and the cards' photos, is asked for once while the feed lays out and
    // scrolls from top to bottom: a decode size that follows the layout
    // would start each load again.
    void eachPictureIsAskedForOnce()
    {
        const QByteArray picture = greenPng();
        QJsonArray posts, rings;
        // 24 cards, each with its own face and photo; every fourth card has a second photo.
        for (int id = 1; id <= 24; ++id) {
            QJsonObject card = post(id);
            card.insert("avatar", QString("/media/face-%1.png").arg(id));
            card.insert("media", QJsonArray{QString("/media/photo-%1.png").arg(id)});
            if (id % 4 == 0)
                card["media"] = QJsonArray{QString("/media/photo-%1.png").arg(id), QString("/media/photo-%1b.png").arg(id)};
            posts.append(card);
        }
        for (int r = 1; r <= 6; ++r)
            rings.append(QJsonObject{{"owner", QString("member%1").arg(r)}, {"avatar", QString("/media/ring-%1.png").arg(r)},
                                     {"unseen", true}});
        // Routes for ids 1 to 24 under each of the four patterns cover every path the cards and
        // the six rings use, all answered with the same PNG.
        for (const auto& path : {QString("face-%1"), QString("photo-%1"), QString("photo-%1b"), QString("ring-%1")})
            for (int id = 1; id <= 24; ++id)
                m_server->on("GET", "/media/" + path.arg(id) + ".png", {200, picture, "image/png", 0, {}});
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page(posts, false, {{"stories", rings}}));
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        auto* list = m_app->find("feedList");
        QTRY_COMPARE(list->property("count").toInt(), 24);
        // Scrolls down 300 at a time and lets each step lay out and load until the list reaches
        // its end.
        while (!list->property("atYEnd").toBool()) {
            list->setProperty("contentY", list->property("contentY").toReal() + 300);
            QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
            QTest::qWait(20);
        }
        // Once the last card's photo has been asked for, the scroll has passed every card.
        QTRY_VERIFY(m_server->count("GET", "/media/photo-24.png") > 0);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
        QMap<QString, int> asked;
        for (const auto& r : m_server->requests())
            if (r.path.startsWith("/media/"))
                ++asked[r.path];
        QStringList repeated;
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            if (it.value() > 1)
                repeated << QString("%1 x%2").arg(it.key()).arg(it.value());
        QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(", ")));
        // Keeps an empty count from passing: both rings and faces were actually requested.
        QVERIFY(asked.contains("/media/ring-6.png") && asked.contains("/media/face-1.png"));
        QVERIFY(m_app->warnings().isEmpty());
    }

    void pullingPastTheTopRefreshes_data()
    {
        QTest::addColumn<int>("pull");
        QTest::addColumn<int>("reloads");
        // A 40-pixel pull stays short of a refresh, while 240 pixels starts one.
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
        // Forgets the tab's own first load so that only the pull's reload is counted.
        m_server->clearRequests();
        // Holding the reload keeps the spinner up until the release below.
        m_server->hold("GET", "/api/v1/lumbrel/feed");

        auto* spinner = m_app->find("pullSpinner");
        QVERIFY(!spinner->isVisible());
        // Pressed on the gap under the stories bar, where no card's handler
        // can take a slow press for a long one.
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 111)).toPoint();
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, at);
        // Moves down in 10-pixel steps, 16 ms apart, so the list sees a drag and not a jump.
        for (int moved = 0; moved < pull; moved += 10) {
            at.ry() += 10;
            QTest::mouseMove(&m_app->view(), at, 16);
        }
        // While the button is still down, a long pull already shows the spinner; if it does not,
        // the message reports the overshoot and the dragging flag.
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
        // Once the held reply arrives, the spinner hides and the list still holds the two posts of
        // the registered page.
        QTRY_VERIFY(!spinner->isVisible());
        QCOMPARE(list->property("count").toInt(), 2);
        QVERIFY(m_app->warnings().isEmpty());
    }

    // The request answered last was sent first: its reply changes nothing.
    void aReplyOvertakenByAReloadIsDropped_data()
    {
        QTest::addColumn<bool>("firstLoadsMore");
        QTest::newRow("an earlier reload") << false;
        QTest::newRow("a page asked for before the reload") << true;
    }
    void aReplyOvertakenByAReloadIsDropped()
    {
        QFETCH(bool, firstLoadsMore);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1)}, true));
        await(m_feed->runReload());
        m_server->hold("GET", "/api/v1/lumbrel/feed");
        auto first = firstLoadsMore ? m_feed->runLoadMore() : m_feed->runReload();
        // The first request under test has now reached the server, after the initial reload.
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), 2);
        auto reload = m_feed->runReload();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), 3);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(2)}, true));
        // The reload is answered first, with post 2 and more pages.
        m_server->releaseLatest();
        await(std::move(reload));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(3)}, false));
        // The older request is answered last, with post 3 and no more pages; the checks below show
        // that none of it applied, page number and flags included.
        m_server->release();
        await(std::move(first));
        QCOMPARE(ids(m_feed->posts()), QList<qint64>({2}));
        QCOMPARE(m_feed->page(), 0);
        QVERIFY(m_feed->hasMore() && !m_feed->loading() && !m_feed->loadingMore());
    }

    // The feed reloads while a post is open; what the post page hands back
    // lands on that post wherever it now is, or nowhere.
    void anOpenedPostIsFoundAgainByItsKey_data()
    {
        QTest::addColumn<QList<int>>("reloaded");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QList<qint64>>("liked");
        // Reloading ids 9, 1, 2 moves the opened post 2 from index 1 to index 2, while ids 9, 1
        // drop it.
        QTest::newRow("moved, deleted") << QList<int>{9, 1, 2} << true << QList<qint64>{9, 1} << QList<qint64>{};
        QTest::newRow("moved, liked") << QList<int>{9, 1, 2} << false << QList<qint64>{9, 1, 2} << QList<qint64>{2};
        QTest::newRow("gone, deleted") << QList<int>{9, 1} << true << QList<qint64>{9, 1} << QList<qint64>{};
        QTest::newRow("gone, liked") << QList<int>{9, 1} << false << QList<qint64>{9, 1} << QList<qint64>{};
    }
    void anOpenedPostIsFoundAgainByItsKey()
    {
        QFETCH(QList<int>, reloaded);
        QFETCH(bool, deleted);
        QFETCH(QList<qint64>, expected);
        QFETCH(QList<qint64>, liked);
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({post(1), post(2)}, false));
        await(m_feed->runReload());
        // Opens index 1, post id 2, and keeps it open across the reload below.
        auto opening = m_feed->runOpen("posts", 1);
        QTRY_VERIFY(m_app->find("postScreen"));
        QJsonArray items;
        for (int id : reloaded)
            items.append(post(id));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page(items, false));
        await(m_feed->runReload());

        // Built from the same JSON as post 2, so it carries the same key as that post in the list.
        const PostCard likedCard = PostCard::fromJson(post(2)).copyWith({.liked = true});
        // The answer must land on id 2 wherever it now sits; a liked copy must not mark id 1,
        // which now holds index 1.
        m_app->root()->navigator()->pop(deleted ? QVariant(QStringLiteral("deleted")) : QVariant::fromValue(likedCard));
        await(std::move(opening));
        QCOMPARE(ids(m_feed->posts()), expected);
        QList<qint64> likedNow;
        for (const auto& p : m_feed->posts()->posts())
            if (p.liked)
                likedNow << p.id;
        QCOMPARE(likedNow, liked);
    }

    // The feed tab of the home on screen (a home the gate replaced may linger).
    QQuickItem* liveFeed() const { return visibleNamed(m_app->view().contentItem(), "feedScreen"); }
    // Depth-first and skipping hidden subtrees, so the first visible item with that name wins.
    static QQuickItem* visibleNamed(QQuickItem* under, const QString& name)
    {
        if (!under->isVisible())
            return nullptr;
        if (under->objectName() == name)
            return under;
        for (auto* child : under->childItems())
            if (auto* found = visibleNamed(child, name))
                return found;
        return nullptr;
    }

    // The tab showing `count` cards, laid out and at rest.
    QQuickItem* shownFeed(int count)
    {
        QJsonArray posts;
        for (int id = 1; id <= count; ++id)
            posts.append(post(id));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page(posts, false));
        QMetaObject::invokeMethod(liveFeed(), "reload");
        // Searched under the live tab, so the list of a lingering home is not the one taken.
        auto* list = liveFeed()->findChild<QQuickItem*>("feedList");
        // Returns null if the count is not reached within 10 seconds or the layout does not
        // settle, and callers check that with QVERIFY.
        if (!QTest::qWaitFor([&] { return list->property("count").toInt() == count; }, 10000)
            || !QQuickTest::qWaitForPolish(&m_app->view()))
            return nullptr;
        return list;
    }

    void keysScrollTheFeed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("moves");
        QTest::newRow("Down") << int(Qt::Key_Down) << "line down";
        QTest::newRow("Up") << int(Qt::Key_Up) << "line up";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << "page down";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << "page up";
        QTest::newRow("Home") << int(Qt::Key_Home) << "to the top";
        QTest::newRow("End") << int(Qt::Key_End) << "to the end";
    }
    void keysScrollTheFeed()
    {
        QFETCH(int, key);
        QFETCH(QString, moves);
        auto* list = shownFeed(8);
        QVERIFY(list);
        const auto contentY = [list] { return list->property("contentY").toReal(); };
        // Mid-list, so each key has room to move either up or down.
        list->setProperty("contentY", 1500);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
        const qreal before = contentY();
        // The steps the tab is expected to use: a line is 48, and a page is the list's height less
        // one line.
        const qreal line = 48;
        const qreal pageStep = list->height() - line;

        QTest::keyClick(&m_app->view(), Qt::Key(key));
        // Line and page keys must land at once; Home and End are polled, allowing for a move that
        // takes more than one frame.
        if (moves == "line down")
            QCOMPARE(contentY(), before + line);
        else if (moves == "line up")
            QCOMPARE(contentY(), before - line);
        else if (moves == "page down")
            QCOMPARE(contentY(), before + pageStep);
        else if (moves == "page up")
            QCOMPARE(contentY(), before - pageStep);
        else if (moves == "to the top")
            QTRY_VERIFY(list->property("atYBeginning").toBool());
        else
            QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY(m_app->warnings().isEmpty());
    }

    void reloadKeysActOnTheShownTabOnly_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("reloads");
        // Only the home tab on top reacts: on another tab, or under a pushed page, no reload may
        // start.
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "home" << 1;
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R) << "home" << 1;
        QTest::newRow("another tab") << QKeySequence(Qt::Key_F5) << "discover" << 0;
        QTest::newRow("a page above") << QKeySequence(Qt::Key_F5) << "page" << 0;
    }
    void reloadKeysActOnTheShownTabOnly()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, where);
        QFETCH(int, reloads);
        QVERIFY(shownFeed(2));
        // The controller inside the live tab, not the standalone one built in init.
        auto* feed = liveFeed()->findChild<FeedScreenController*>();
        if (where == "discover")
            QVERIFY(m_app->click(m_app->find("railTab1")));
        if (where == "page") {
            QVERIFY(m_app->click(m_app->find("activityButton")));
            // Waits for the push to finish so the activity page covers the home.
            QTRY_VERIFY(m_app->find("activityScreen") && !m_app->find("navigator")->property("busy").toBool());
        }
        QVERIFY(feed && !feed->loading());
        m_server->clearRequests();
        QTest::keySequence(&m_app->view(), keys);
        if (reloads) {
            QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), reloads);
        } else {
            // A reload would have begun at the key press itself.
            QVERIFY(!feed->loading());
            // Gives queued work a turn before confirming that no request was sent.
            QCoreApplication::processEvents();
            QCOMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), 0);
        }
        QTRY_VERIFY(!feed->loading());
        // The shell's push must end (it refreshes the badges then) before the
        // navigator it awaits goes away with the window.
        if (where == "page") {
            const int badges = m_server->count("GET", "/api/v1/lumbrel/badges");
            m_app->root()->navigator()->pop();
            QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), badges + 1);
        }
    }

    void clickingTheShownTabAgainScrollsToTheTop()
    {
        auto* list = shownFeed(6);
        QVERIFY(list);
        list->setProperty("contentY", 1200);
        QVERIFY(m_app->click(m_app->find("railTab1")));
        // Switching away and back keeps the scroll position.
        QVERIFY(m_app->click(m_app->find("railTab0")));
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->property("contentY").toReal(), 1200.0);
        // A click on the tab already shown scrolls it back to the top.
        QVERIFY(m_app->click(m_app->find("railTab0")));
        QTRY_VERIFY(list->property("atYBeginning").toBool());
    }

    void storiesBarRules()
    {
        const QJsonArray rings{QJsonObject{{"owner", "zoya"}, {"name", "Zoya"}, {"unseen", true}},
                               QJsonObject{{"owner", "ravi"}, {"name", "Ravi"}, {"unseen", true}},
                               QJsonObject{{"owner", "demo"}, {"name", "Demo"}, {"unseen", true}}};
        // Three unseen rings, the last one owned by demo, over an empty first page.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, page({}, true, {{"stories", rings}}));
        await(m_feed->runReload());
        QVERIFY(!m_feed->showAddBubble());
        // Another owner's ring shows its name, whatever the language.
        QCOMPARE(m_feed->ringLabel(0, "ta"), QString("Zoya"));
        QCOMPARE(m_feed->ringLabel(2, "en"), QString("Your story"));
        // With no posts, the tab points the user to Discover.
        QCOMPARE(m_feed->emptyText(), QString("Follow people to see their posts here. Find them in Discover."));

        // Kept waiting: the viewer stays open until the test closes it.
        m_server->hold("GET", "/api/v1/lumbrel/stories/ravi");
        m_server->hold("GET", "/api/v1/lumbrel/stories/zoya");
        auto watching = m_feed->runWatch(1);
        QTRY_VERIFY(m_app->find("storyViewer"));
        // The viewer hands back the owners it showed, ravi and demo; their rings turn seen while
        // zoya's stays unseen.
        m_app->root()->navigator()->pop(QStringList{"ravi", "demo"});
        await(std::move(watching));
        QList<bool> unseen;
        for (const auto& r : m_feed->ringList())
            unseen << r.unseen;
        QCOMPARE(unseen, QList<bool>({true, false, false}));

        watching = m_feed->runWatch(0);
        QTRY_VERIFY(m_app->find("storyViewer"));
        // Closing with no answer marks nothing, so zoya's ring stays unseen.
        m_app->root()->navigator()->pop();
        await(std::move(watching));
        QVERIFY(m_feed->ringList().at(0).unseen);
    }
};

QTEST_MAIN(FeedScreenTest)
#include "feed_screen_test.moc"
