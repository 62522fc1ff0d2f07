/*
 * Checks how DiscoverScreenController builds its grid requests and merges the answers, using a
 * FakeServer that answers for a signed-in AppHarness and reading back the server's request log.
 * init gives each test function a fresh server, harness and controller, wires the controller to
 * the root's service, session and navigator, then clears the log so only the controller's requests
 * are seen. asked() reduces that log to q|page pairs and ids() reads the grid's post ids, and most
 * checks compare those two. Some cases hold replies to release them out of order, send a post
 * through the post screen and back, or type into the live tab's search box.
 */
#include "app_harness.h"
#include "screens/discover_screen.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Only the id varies between posts, so grids are compared by id alone.
QJsonObject post(int id)
{
    return {{"id", id}, {"src", "grid"}, {"owner", "ravi"}, {"kind", "photo"}};
}

// Wraps posts in the items and has_more shape of a discover reply; e.g. page({3}, true) is one
// post with id 3 and more pages to come.
QJsonObject page(QList<int> ids, bool hasMore)
{
    QJsonArray items;
    for (int id : ids)
        items.append(post(id));
    return {{"items", items}, {"has_more", hasMore}};
}

// asked() ignores requests to any other path, such as media or badges.
const QString kDiscover = QStringLiteral("/api/v1/lumbrel/discover");

} // namespace

class DiscoverScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    // Created apart from the QML tree, so tests call its run methods directly and await what they
    // return.
    std::unique_ptr<DiscoverScreenController> m_discover;

    // Each request to the grid as "q|page" ("-" for no q).
    QStringList asked() const
    {
        QStringList out;
        // Only grid requests count, and the log's order is kept, so the list reads in the order
        // the requests were sent.
        for (const auto& r : m_server->requests()) {
            if (r.path != kDiscover)
                continue;
            // A missing q becomes "-" and a missing page stays empty; e.g. an unfiltered first
            // page reads "-|0" and a search for #sea reads "#sea|0".
            QString q = QStringLiteral("-"), page;
            for (const auto& [name, value] : r.query) {
                if (name == "q")
                    q = value;
                else if (name == "page")
                    page = value;
            }
            out << q + "|" + page;
        }
        return out;
    }
    // Post ids in the order the grid's model holds them.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const auto& p : m_discover->posts()->posts())
            out << p.id;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        // A failed sign-in stops the test function here, before any controller exists.
        QVERIFY(m_app->showSignedIn(*m_server));
        m_discover = std::make_unique<DiscoverScreenController>();
        m_discover->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        m_discover->setProperty("session", QVariant::fromValue(m_app->root()->session()));
        m_discover->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        // Drops the requests made while signing in, so asked() starts empty.
        m_server->clearRequests();
    }
    void cleanup()
    {
        // The controller goes before the harness that owns the service, session and navigator it
        // was given; the server is replaced by the next init.
        m_discover.reset();
        m_app.reset();
    }

    // Steps: "reset" (pull-to-refresh), "more", "fail more" (a page the
    // server refuses), "search:<text>"; each page answers the next ids.
    void queryAndPaging_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<qint64>>("grid");
        QTest::addColumn<int>("page");

        QTest::newRow("first load: page 0, no q") << QStringList{"reset"} << QStringList{"-|0"} << QList<qint64>{1} << 0;
        QTest::newRow("load more asks the next page and appends")
            << QStringList{"reset", "more"} << QStringList{"-|0", "-|1"} << QList<qint64>{1, 2} << 1;
        // The refused page uses up id 2, so the retry shows 3 and the page number stays at 1.
        QTest::newRow("a failed page is asked again")
            << QStringList{"reset", "fail more", "more"} << QStringList{"-|0", "-|1", "-|1"} << QList<qint64>{1, 3} << 1;
        // The search starts again from page 0 and drops ids 1 and 2.
        QTest::newRow("a search is trimmed and replaces the grid")
            << QStringList{"reset", "more", "search:  #sea  "} << QStringList{"-|0", "-|1", "#sea|0"}
            << QList<qint64>{3} << 0;
        QTest::newRow("spaces alone are no query")
            << QStringList{"search:   "} << QStringList{"-|0"} << QList<qint64>{1} << 0;
        // A refresh keeps the current query and asks for its page 0 again.
        QTest::newRow("refresh reloads the first page of the current query")
            << QStringList{"search:Asha", "more", "reset"} << QStringList{"Asha|0", "Asha|1", "Asha|0"}
            << QList<qint64>{3} << 0;
    }
    void queryAndPaging()
    {
        QFETCH(QStringList, steps);
        // Id counter shared by all steps: the nth step answers id n, whether it fails or not.
        int next = 0;
        for (const QString& step : steps) {
            if (step == "fail more") {
                // The refused page's error text is expected on the navigator's message line.
                m_server->onJson("GET", kDiscover, 500, {{"error", "Resting."}});
                ++next;
                await(m_discover->runLoad(false));
                QCOMPARE(m_app->root()->navigator()->message(), QString("Resting."));
                continue;
            }
            m_server->onJson("GET", kDiscover, 200, page({++next}, true));
            // For searches, mid(7) strips the "search:" prefix and keeps the spaces for the
            // controller to trim.
            if (step == "reset")
                await(m_discover->runLoad(true));
            else if (step == "more")
                await(m_discover->runLoad(false));
            else
                await(m_discover->runSearch(step.mid(7)));
            QVERIFY(!m_discover->loading());
        }
        QTEST(asked(), "requests");
        QTEST(ids(), "grid");
        QTEST(m_discover->page(), "page");
    }

    void anOlderFirstPageNeverLandsOnANewerSearch()
    {
        // Held requests get no answer until released, which lets the search reply arrive before
        // the older one.
        m_server->hold("GET", kDiscover);
        auto unfiltered = m_discover->runLoad(true);
        // Waits for the unfiltered request to reach the server so the two requests go out in a
        // known order.
        QTRY_COMPARE(m_server->count("GET", kDiscover), 1);
        auto search = m_discover->runSearch("sea");
        QTRY_COMPARE(m_server->count("GET", kDiscover), 2);
        m_server->onJson("GET", kDiscover, 200, page({7}, false));
        // Answers the newer request, the search, with id 7 and no more pages.
        m_server->releaseLatest();
        await(std::move(search));
        m_server->onJson("GET", kDiscover, 200, page({1, 2}, true));
        // The older unfiltered reply arrives last with ids 1 and 2 and has_more; neither its posts
        // nor its has_more may replace the search result.
        m_server->release();
        await(std::move(unfiltered));
        QCOMPARE(ids(), QList<qint64>{7});
        QVERIFY(!m_discover->hasMore() && !m_discover->loading());
    }

    void anOpenedPostComesBackChangedOrGone()
    {
        m_server->onJson("GET", kDiscover, 200, page({1, 2}, false));
        await(m_discover->runLoad(true));
        auto* navigator = m_app->root()->navigator();

        auto opening = m_discover->runOpen(1);
        QTRY_VERIFY(m_app->find("postScreen"));
        // Popping an edited copy of the post at index 1 with 41 likes hands it back to runOpen,
        // which writes it into that slot.
        navigator->pop(QVariant::fromValue(m_discover->posts()->posts().at(1).copyWith({.likes = 41})));
        await(std::move(opening));
        QCOMPARE(m_discover->posts()->posts().at(1).likes, 41);

        opening = m_discover->runOpen(0);
        QTRY_VERIFY(m_app->find("postScreen"));
        // The "deleted" answer removes post 1, leaving only post 2.
        navigator->pop(QStringLiteral("deleted"));
        await(std::move(opening));
        QCOMPARE(ids(), QList<qint64>{2});
    }

    void theTabSearchesFromItsBoxAndShowsWhatCameBack()
    {
        m_server->onJson("GET", kDiscover, 200, page({1, 2, 3, 4}, true));
        // The tab sits on a rail or on a bar depending on the layout, so whichever one is visible
        // is clicked.
        QVERIFY(m_app->click(m_app->find("railTab1")->isVisible() ? m_app->find("railTab1") : m_app->find("barTab1")));
        QMetaObject::invokeMethod(m_app->find("discoverScreen"), "reload");
        auto* grid = m_app->find("discoverGrid");
        QTRY_COMPARE(grid->property("count").toInt(), 4);
        QQuickItem* more = nullptr;
        // The more button shows because the page said has_more.
        QTRY_VERIFY((more = m_app->find("discoverMore")) && more->isVisible());

        // Typing and Enter search; the clear button follows the search, not the typing.
        m_server->onJson("GET", kDiscover, 200, page({}, false));
        auto* field = m_app->find("searchField");
        auto* clear = m_app->find("clearButton");
        field->forceActiveFocus();
        for (char ch : QByteArray("nothing"))
            QTest::keyClick(&m_app->view(), ch);
        // Typing alone neither searches nor shows the clear button.
        QVERIFY(!clear->isVisible());
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_COMPARE(grid->property("count").toInt(), 0);
        QTRY_VERIFY(m_app->find("discoverEmpty")->isVisible());
        QCOMPARE(m_app->find("discoverEmpty")->property("text").toString(), QString("No posts match your search."));
        // The search reply had no more pages, so the more button hides.
        QVERIFY(!more->isVisible());
        QVERIFY(clear->isVisible());

        // Esc empties the box and shows the unfiltered grid again.
        m_server->onJson("GET", kDiscover, 200, page({5}, false));
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QTRY_COMPARE(grid->property("count").toInt(), 1);
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!clear->isVisible());
        // mid(1) skips the unfiltered load from the tab's reload, leaving the search and the
        // request that Esc caused.
        QCOMPARE(asked().mid(1), QStringList({"nothing|0", "-|0"}));
        QVERIFY2(m_app->warnings().isEmpty(), qPrintable(m_app->warnings().join('\n')));
    }
};

QTEST_MAIN(DiscoverScreenTest)
#include "discover_screen_test.moc"
