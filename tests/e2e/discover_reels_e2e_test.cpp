/*
 * Checks search and reel playback with one app against a started server. Real video players are
 * published on the QML engine so that a reel actually plays. Items are found by object name in the
 * visual tree, and tabs are chosen by index through whichever navigation, rail or bar, is visible
 * at the window's size. The slot searches, opens and closes a post, then watches the reel player's
 * lifetime through a QPointer.
 */
#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "real_video_players.h"
#include "server_process.h"

#include <QPointer>
#include <QTest>

// The demo member searches a tag of the demo content and opens a result,
// then watches a reel through the real player until another tab stops it.
class DiscoverReelsEndToEndTest : public QObject {
    Q_OBJECT

    // Delegates and loaded items are reached only through the visual tree.
    static QQuickItem* part(QQuickItem* under, const QString& name)
    {
        // Only a visible item can match, but the search still goes into hidden items' children. A
        // visible item under a hidden parent can therefore still be returned.
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name && child->isVisible())
                return child;
            if (QQuickItem* found = part(child, name))
                return found;
        }
        return nullptr;
    }
    static void chooseTab(AppHarness& app, int index)
    {
        const QString rail = QStringLiteral("railTab%1").arg(index);
        // Prefers the rail tab when it is visible and falls back to the bar tab with the same
        // index. For index 2 that is railTab2, otherwise barTab2.
        click(app, app.find(rail)->isVisible() ? rail : QStringLiteral("barTab%1").arg(index));
    }

private Q_SLOTS:
    void aTagSearchOpensAPostAndAReelPlaysUntilTheTabChanges()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        AppHarness app(server.origin());
        RealVideoPlayers players;
        players.publishOn(app.view().engine());
        app.view().resize(1000, 800);

        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);

        chooseTab(app, 1);
        auto* grid = app.find("discoverGrid");
        // The grid must have content before searching. Otherwise an empty grid could not be told
        // apart from one still loading.
        QTRY_VERIFY_WITH_TIMEOUT(grid->property("count").toInt() > 0, 20000);
        click(app, "searchField");
        type(app, "#trek");
        QCOMPARE(app.find("searchField")->property("text").toString(), QString("#trek"));
        QTest::keyClick(&app.view(), Qt::Key_Return);
        // The grid's first tile, once it belongs to the search.
        const auto first = [&] {
            QQuickItem* tile = nullptr;
            // itemAtIndex is a QML method, so it is reached through invokeMethod. It yields null
            // when no delegate exists for that index.
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 0));
            return tile && tile->property("post").value<PostCard>().tags.contains("trek") ? tile : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(first(), 20000);
        QVERIFY(app.find("clearButton")->isVisible());
        QVERIFY(app.click(first()));
        QTRY_VERIFY_WITH_TIMEOUT(app.find("postScreen"), 20000);
        const auto opened = app.find("postScreen")->property("post").value<PostCard>();
        QVERIFY2(opened.tags.contains("trek"), qPrintable(opened.tags.join(' ')));
        app.root()->navigator()->pop();
        QTRY_VERIFY(!app.find("postScreen"));

        chooseTab(app, 2);
        QQuickItem* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = part(app.find("reelPages"), "postVideo")), 20000);
        // A QPointer turns null when its object is destroyed, which the check after the tab change
        // relies on.
        QPointer<QObject> video = view->property("video").value<QObject*>();
        QVERIFY(video);
        // A position past 300 shows that playback has moved forward, not just started. On failure
        // the server's recent log is shown.
        QTRY_VERIFY2_WITH_TIMEOUT(video && video->property("playing").toBool() && video->property("position").toLongLong() > 300,
                                  qPrintable(server.logTail()), 20000);

        // Another tab: the player is gone, and with it the sound and picture.
        chooseTab(app, 0);
        // The pointer going null proves that the player object itself was destroyed, not merely
        // paused.
        QTRY_VERIFY(!video);
        QVERIFY(!part(app.find("reelPages"), "postVideo"));
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(DiscoverReelsEndToEndTest)
#include "discover_reels_e2e_test.moc"
