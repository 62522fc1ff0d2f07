/*
 * Exercises the reels tab and its per-reel page controllers against a fake server and fake video
 * players. Each init builds a fresh server that answers play records for reels 1 to 12, signs in
 * through the app harness, and reloads the reels tab until its pager holds three pages. Tests then
 * use one of two routes: controllers built by make() and driven directly, or the live QML tree
 * through the shell and keyboard. feedPages and playingUrl read back what the server was asked and
 * which player plays. cleanup fails a test if the harness gathered any warnings.
 */
#include "app_harness.h"
#include "fake_video_player.h"
#include "screens/home_shell.h"
#include "screens/reels_screen.h"

#include <QJsonArray>
#include <QTest>

namespace {

// feedPages matches on this exact path, so each page request is told apart only by its query
// string.
const QString kFeed = QStringLiteral("/api/v1/videos/feed");

// Play-record path for a reel id; init registers one for each id from 1 to 12.
QString playPath(int id)
{
    return QStringLiteral("/api/v1/videos/v/%1").arg(id);
}

// Builds one feed page whose items have ids first to first+count-1; for example, reels(11, 2,
// false) gives ids 11 and 12 with has_more false, so loading it ends the paging.
QJsonObject reels(int first, int count, bool hasMore)
{
    QJsonArray items;
    for (int id = first; id < first + count; ++id)
        items.append(QJsonObject{{"id", id}, {"src", "videos"}, {"title", QString("Reel %1").arg(id)},
                                 {"owner", "kabir"}, {"thumb", "/media/a.png"}, {"views", 1200}});
    // has_more is what the screen reads to decide whether another page may be asked for.
    return {{"items", items}, {"has_more", hasMore}};
}

} // namespace

class ReelsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Records every player the QML creates, in order of creation; playingUrl looks only at the
    // last one.
    std::unique_ptr<FakeVideoPlayers> m_players;
    std::unique_ptr<AppHarness> m_app;

    // Builds a controller outside the view and wires it through dynamic properties to the root's
    // own service, session and navigator. Its requests therefore reach m_server, and its messages
    // land where the app shows them.
    template<typename Controller>
    std::unique_ptr<Controller> make()
    {
        auto controller = std::make_unique<Controller>();
        controller->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        controller->setProperty("session", QVariant::fromValue(m_app->root()->session()));
        controller->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        return controller;
    }
    // Raw queries of the feed requests in the order the server got them, e.g. "tab=shorts&page=0".
    QStringList feedPages() const
    {
        QStringList pages;
        for (const auto& r : m_server->requests())
            if (r.path == kFeed)
                pages << r.rawQuery;
        return pages;
    }
    HomeShellController* shell() const
    {
        return m_app->find("homePage")->findChild<HomeShellController*>();
    }
    // The player made last, when it is alive and playing.
    QString playingUrl() const
    {
        const auto& made = m_players->made;
        // Empty when no player was made, when the newest one's player is gone, or when it has
        // never played; older players are ignored.
        if (made.empty() || !made.back()->player || made.back()->plays == 0)
            return {};
        return made.back()->url.toString();
    }

private Q_SLOTS:
    void init()
    {
        // Routes go in before the harness is built so that the first requests made at sign-in are
        // answered.
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/media/a.png", {200, greenPng(), "image/png", 0, {}});
        for (int id = 1; id <= 12; ++id)
            m_server->onJson("GET", playPath(id), 200,
                             {{"play", QJsonObject{{"type", "file"}, {"url", QString("/media/reel-%1.mp4").arg(id)}}},
                              {"liked", false}, {"video", QJsonObject{{"likes", 3}}}});
        m_app = std::make_unique<AppHarness>(*m_server);
        m_players = std::make_unique<FakeVideoPlayers>();
        // Published before sign-in shows the QML, so reel pages create fake players rather than
        // real ones.
        m_players->publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
        // The tab's own first load found none; three reels come with the next.
        m_server->onJson("GET", kFeed, 200, reels(1, 3, false));
        // Called by name on the QML item; the wait then holds until the pager shows the three
        // reels.
        QMetaObject::invokeMethod(m_app->find("reelsScreen"), "reload");
        QTRY_COMPARE(m_app->find("reelPages")->property("count").toInt(), 3);
    }
    void cleanup()
    {
        // Warnings are read while the harness still exists. They are checked only after teardown,
        // because a failing QVERIFY2 returns at once and would otherwise skip the resets.
        const auto warnings = m_app->warnings();
        m_app.reset();
        m_players.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // With ten reels loaded, a second page (page=1) is expected only when the settled index is 8
    // or 9 and has_more is true. Settling on 7, or on 8 with no more to come, asks for nothing
    // further.
    void theNextPageLoadsTwoFromTheEnd_data()
    {
        QTest::addColumn<int>("settledOn");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("ninth of ten, more to come") << 8 << true << QStringList{"tab=shorts&page=0", "tab=shorts&page=1"};
        QTest::newRow("last of ten, more to come") << 9 << true << QStringList{"tab=shorts&page=0", "tab=shorts&page=1"};
        QTest::newRow("eighth of ten") << 7 << true << QStringList{"tab=shorts&page=0"};
        QTest::newRow("ninth of ten, no more") << 8 << false << QStringList{"tab=shorts&page=0"};
    }
    void theNextPageLoadsTwoFromTheEnd()
    {
        QFETCH(int, settledOn);
        QFETCH(bool, hasMore);
        auto screen = make<ReelsScreenController>();
        // Drops the requests from init's reload so that only this controller's feed requests are
        // counted.
        m_server->clearRequests();
        m_server->onJson("GET", kFeed, 200, reels(1, 10, hasMore));
        await(screen->runLoad(false));
        QCOMPARE(screen->reels()->rowCount(), 10);
        // The second page's route is set before settling, so a load it triggers receives ids 11
        // and 12 with has_more false.
        m_server->onJson("GET", kFeed, 200, reels(11, 2, false));
        screen->settled(settledOn);
        QFETCH(QStringList, pages);
        // When the next page loads, the screen appends to the list rather than replacing it
        // (10+2=12), moves to page 1, and takes has_more from the reply.
        if (pages.size() > 1) {
            QTRY_COMPARE(screen->reels()->rowCount(), 12);
            QCOMPARE(screen->page(), 1);
            QVERIFY(!screen->hasMore());
        }
        QTRY_COMPARE(feedPages(), pages);
        // Rows that expect one page must keep exactly the ten reels from the first load.
        QCOMPARE(screen->reels()->rowCount(), pages.size() > 1 ? 12 : 10);
    }

    // What a page shows once its play record is in, by the record's type.
    void eachPlayRecordTypeHasItsView_data()
    {
        // play is the record served, view is the QML file the page should pick, and address is the
        // url it should hand that view.
        QTest::addColumn<QJsonObject>("play");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("address");
        // YouTube and Vimeo rows are built from their id, not from embed_url; youtube "abc"
        // becomes a shorts address.
        QTest::newRow("youtube") << QJsonObject{{"type", "youtube"}, {"id", "abc"}, {"embed_url", "https://www.youtube.com/embed/abc"}}
                                 << "OpenExternalPanel" << "https://www.youtube.com/shorts/abc";
        QTest::newRow("vimeo") << QJsonObject{{"type", "vimeo"}, {"id", "42"}, {"embed_url", "https://player.vimeo.com/video/42"}}
                               << "OpenExternalPanel" << "https://vimeo.com/42";
        // An unknown type falls back to its embed_url unchanged.
        QTest::newRow("another site") << QJsonObject{{"type", "dailymotion"}, {"embed_url", "https://dm.example/v/9"}}
                                      << "OpenExternalPanel" << "https://dm.example/v/9";
        // No type plus a url counts as a file; the address is relative, so it is expected prefixed
        // with the server origin.
        QTest::newRow("no type and a url: a file") << QJsonObject{{"url", "/media/r.mp4"}} << "PostVideo" << "/media/r.mp4";
        // Type "file" without a url still goes to the external panel, using embed_url.
        QTest::newRow("a file without its url") << QJsonObject{{"type", "file"}, {"embed_url", "https://cdn.example/r"}}
                                                << "OpenExternalPanel" << "https://cdn.example/r";
    }
    void eachPlayRecordTypeHasItsView()
    {
        QFETCH(QJsonObject, play);
        QFETCH(QString, view);
        QFETCH(QString, address);
        // Replaces init's route for reel 5; this record carries no video object and a non-boolean
        // liked.
        m_server->onJson("GET", playPath(5), 200, {{"play", play}, {"liked", 1}});
        auto page = make<ReelPageController>();
        // The reel is parsed from the same JSON a feed gives, so it carries src "videos" and thumb
        // "/media/a.png".
        page->setProperty("reel", QVariant::fromValue(Reel::fromJson(reels(5, 1, false)["items"][0].toObject())));
        await(page->fetch());
        // The reel's src is passed as the play request's query.
        QCOMPARE(m_server->last("GET", playPath(5)).rawQuery, QString("src=videos"));
        // Not "liked" unless exactly true; no count is 0.
        QVERIFY(!page->liked());
        QCOMPARE(page->likes(), 0);
        // An inactive page shows its poster alone.
        QVERIFY(page->media().isEmpty());
        // Activation alone fills media; the same page showed nothing while inactive.
        page->setActive(true);
        const QVariantMap media = page->media();
        QCOMPARE(media.value("source").toUrl().fileName(), view + ".qml");
        const QVariantMap properties = media.value("properties").toMap();
        const QString origin = m_server->origin();
        // Relative addresses are resolved against the server origin, and absolute ones pass
        // through as given.
        QCOMPARE(properties.value("url").toString(), address.startsWith('/') ? origin + address : address);
        if (view == "PostVideo") {
            QVERIFY(properties.value("autoplay").toBool() && properties.value("loop").toBool()
                    && properties.value("controls").toBool());
            // A file view gets the reel's thumb as its poster, while the external panel gets it as
            // thumb; both are resolved against the origin.
            QCOMPARE(properties.value("poster").toString(), origin + "/media/a.png");
        } else {
            QCOMPARE(properties.value("thumb").toString(), origin + "/media/a.png");
        }
    }

    void aLikeWaitsForTheServerAndTakesItsWord()
    {
        auto page = make<ReelPageController>();
        page->setProperty("reel", QVariant::fromValue(Reel::fromJson(reels(5, 1, false)["items"][0].toObject())));
        const QString path = playPath(5) + "/like";
        // The hold is set before the route, so the first POST waits until release().
        m_server->hold("POST", path);
        m_server->onJson("POST", path, 200, {{"liked", true}});
        // runLike gives the request to await, while like() stands for a plain tap.
        auto liking = page->runLike();
        page->like(); // a second tap while the first is on its way
        QTRY_COMPARE(m_server->count("POST", path), 1);
        // No optimistic toggle: liked stays false until the reply arrives.
        QVERIFY(!page->liked());
        m_server->release();
        await(std::move(liking));
        QVERIFY(page->liked());
        // The reply carries no count, so likes stays at 0.
        QCOMPARE(page->likes(), 0);
        QCOMPARE(m_server->count("POST", path), 1);
        QCOMPARE(m_server->last("POST", path).rawQuery, QString("src=videos"));

        // On a 500 response liked keeps its last value, and the server's error text is shown
        // through the navigator.
        m_server->onJson("POST", path, 500, {{"error", "Not now."}});
        await(page->runLike());
        QVERIFY(page->liked());
        QCOMPARE(m_app->root()->navigator()->message(), QString("Not now."));
    }

    void onlyThePageOnScreenOfTheShownTabPlays()
    {
        auto* pages = m_app->find("reelPages");
        QTRY_COMPARE(pages->property("count").toInt(), 3);
        // Not the tab on screen: the play record comes, no player is made.
        auto* page = m_app->find("reelPage")->property("reelController").value<QObject*>();
        // likes 3 comes from init's play record, so this shows the fetch finished even off screen.
        QTRY_COMPARE(page->property("likes").toInt(), 3);
        QCOMPARE(m_players->made.size(), size_t(0));

        const QString first = m_server->origin() + "/media/reel-1.mp4";
        // Shell index 2 is the reels tab in this app, as the test relies on.
        shell()->select(2);
        QTRY_COMPARE(playingUrl(), first);
        // playingUrl sees only the newest player; alive() equal to 1 rules out a second one still
        // running.
        QCOMPARE(m_players->alive(), 1);

        shell()->select(0);
        // Leaving the tab destroys the player, and returning makes a new one that plays the same
        // reel.
        QTRY_COMPARE(m_players->alive(), 0);
        shell()->select(2);
        QTRY_COMPARE(playingUrl(), first);

        // A page over the shell stops the video; closing it brings it back.
        auto* navigator = m_app->root()->navigator();
        QVERIFY(m_app->click(m_app->find("messagesButton")));
        QTRY_COMPARE(m_players->alive(), 0);
        // Waits for the push transition to finish before popping.
        QTRY_VERIFY(!m_app->find("navigator")->property("busy").toBool());
        navigator->pop();
        QTRY_COMPARE(playingUrl(), first);

        // Down moves one page on; its video alone plays.
        QTRY_VERIFY(m_app->find("reelsScreen")->isVisible());
        // Key events go to the view, which is why the reels screen must be visible first.
        QTest::keyClick(&m_app->view(), Qt::Key_Down);
        QTRY_COMPARE(playingUrl(), m_server->origin() + "/media/reel-2.mp4");
        QTRY_COMPARE(m_players->alive(), 1);
        QCOMPARE(pages->property("currentIndex").toInt(), 1);
    }
};

QTEST_MAIN(ReelsScreenTest)
#include "reels_screen_test.moc"
