/*
 * Drives the desktop client against a started server through one scenario: follow another member,
 * block and unblock them from the profile menu, then file a saved post into a new collection with
 * a held press. Each check polls the live QML tree through the harness, so every step waits for
 * the view to reach a state rather than for a fixed time. The helpers find parts by object name
 * under a named page and read their text or number properties.
 */
#include "app_harness.h"
#include "e2e_steps.h"
#include "server_process.h"

#include <QTest>

// The demo member follows, blocks and unblocks another member from their
// profile, then files a saved post into a new collection, all against the
// real server.
class ProfileEndToEndTest : public QObject {
    Q_OBJECT

    // A part of `page`, found through the visual tree as views build them.
    static QQuickItem* part(AppHarness& app, const QString& page, const QString& name)
    {
        // Depth-first search over visual children; the std::function lets the lambda call itself.
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == name)
                return item;
            for (auto* child : item->childItems())
                if (auto* found = find(child))
                    return found;
            return nullptr;
        };
        // A missing page gives null, so callers polling with QTRY keep waiting rather than
        // searching nothing.
        auto* under = app.find(page);
        if (!under)
            return nullptr;
        // A menu's rows live in the window's overlay while it is open.
        auto* found = find(under);
        // The fallback follows QObject ownership instead of visual parents, so it reaches items
        // whose visual parent is somewhere else.
        return found ? found : under->findChild<QQuickItem*>(name);
    }
    static QString text(AppHarness& app, const QString& page, const QString& name)
    {
        auto* item = part(app, page, name);
        // An absent part reads as an empty string, which fails a comparison until the part
        // appears.
        return item ? item->property("text").toString() : QString();
    }
    static int followers(AppHarness& app)
    {
        return part(app, "profileScreen", "followersCount")->property("number").toInt();
    }
    static bool shown(AppHarness& app, const QString& name)
    {
        auto* item = app.find(name);
        // Visibility alone is not enough: while the navigator is busy a page may still be moving
        // in, and a click could land before it settles.
        return item && item->isVisible() && !app.find("navigator")->property("busy").toBool();
    }

private Q_SLOTS:
    void followBlockAndFile()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        AppHarness app(server.origin());
        app.view().resize(1000, 900);
        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);

        auto opening = app.root()->nav().openProfile(nullptr, "tara");
        // Twenty seconds for the profile to load from the server; the handle confirms it is this
        // member's page.
        QTRY_COMPARE_WITH_TIMEOUT(text(app, "profileScreen", "profileHandle"), QString("@tara"), 20000);
        QTRY_VERIFY(shown(app, "profileScreen"));
        QCOMPARE(text(app, "profileScreen", "followButton"), QString("Follow"));
        // The baseline for later checks: for example 12 before the follow, 13 after it, and 12
        // again once blocked.
        const int before = followers(app);
        QVERIFY(app.click(part(app, "profileScreen", "followButton")));
        QTRY_COMPARE(text(app, "profileScreen", "followButton"), QString("Following"));
        QCOMPARE(followers(app), before + 1);

        // A block ends the follow; unblocking does not bring it back.
        QVERIFY(app.click(part(app, "profileScreen", "moreButton")));
        QTRY_VERIFY(part(app, "profileScreen", "blockItem")->isVisible());
        QVERIFY(app.click(part(app, "profileScreen", "blockItem")));
        QTRY_VERIFY(shown(app, "confirmButton"));
        QVERIFY(app.click(app.find("confirmButton")));
        // Waiting for the note before reading the count keeps the check from racing the server's
        // answer.
        QTRY_VERIFY(part(app, "profileScreen", "blockedNote")->isVisible());
        QCOMPARE(followers(app), before);
        QVERIFY(app.click(part(app, "profileScreen", "moreButton")));
        QTRY_VERIFY(part(app, "profileScreen", "blockItem")->isVisible());
        // The same menu row changes its label, so reopening the menu shows the blocked state.
        QCOMPARE(text(app, "profileScreen", "blockItem"), QString("Unblock"));
        QVERIFY(app.click(part(app, "profileScreen", "blockItem")));
        QTRY_VERIFY(!part(app, "profileScreen", "blockedNote")->isVisible());
        QCOMPARE(text(app, "profileScreen", "followButton"), QString("Follow"));
        QVERIFY(app.click(part(app, "profileScreen", "backButton")));
        QTRY_VERIFY(!app.find("profileScreen"));

        QVERIFY(app.click(app.find("railTab3")));
        QTRY_VERIFY(part(app, "ownProfile", "savedButton") && part(app, "ownProfile", "savedButton")->isVisible());
        QVERIFY(app.click(part(app, "ownProfile", "savedButton")));
        QTRY_VERIFY(shown(app, "chipAll"));
        // The same "All (6)" count is checked again after filing, so filing must not change the
        // total.
        QTRY_COMPARE(app.find("chipAll")->property("text").toString(), QString("All (6)"));
        auto* tile = part(app, "savedScreen", "postTile");
        QTRY_VERIFY(tile && tile->isVisible());
        // The tile's centre in scene coordinates: a 200 by 200 tile at scene (100, 300) maps its
        // local (100, 100) to (200, 400).
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(&app.view(), Qt::LeftButton, {}, centre);
        // The press stays down until the choice menu shows, and only then is released.
        QTRY_VERIFY(shown(app, "choiceNew"));
        QTest::mouseRelease(&app.view(), Qt::LeftButton, {}, centre);
        QVERIFY(app.click(app.find("choiceNew")));
        QTRY_VERIFY(shown(app, "collectionNameField"));
        QTRY_VERIFY(app.find("collectionNameField")->hasActiveFocus());
        type(app, "Weekend");
        QTest::keyClick(&app.view(), Qt::Key_Return);
        // The navigator's message confirms that the post was filed.
        QTRY_COMPARE(app.root()->navigator()->message(), QString("Saved"));
        // The new collection holds the one post, and "All" still counts every saved post.
        QTRY_VERIFY(part(app, "savedScreen", "chip_3"));
        QTRY_COMPARE(app.find("chip_3")->property("text").toString(), QString("Weekend (1)"));
        QCOMPARE(app.find("chipAll")->property("text").toString(), QString("All (6)"));
        // Any QML warning logged during the run fails the test, and the warnings are printed.
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(ProfileEndToEndTest)
#include "profile_e2e_test.moc"
