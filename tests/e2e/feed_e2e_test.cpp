/*
 * Runs one app against a started server and reads the feed's first card, with its post data taken
 * from the card's shown property. The slot records the card before acting. It then checks the
 * counts after a like, after a comment made on the post's page, and after coming back. Because
 * each check compares against the recorded values, the test does not depend on the demo data's
 * exact counts.
 */
#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "server_process.h"

#include <QTest>

// The demo member likes the first post of the feed, comments on it from its
// page, comes back, and the card shows the new counts, all against the real
// server.
class FeedEndToEndTest : public QObject {
    Q_OBJECT

    static QQuickItem* firstCard(AppHarness& app)
    {
        auto* list = app.find("feedList");
        QQuickItem* card = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, 0));
        return card;
    }
    static PostCard shown(QQuickItem* card) { return card->property("shown").value<PostCard>(); }
    // findChild searches all descendants in the object tree by default, so nested controls of a
    // card are found.
    static QQuickItem* part(QQuickItem* under, const QString& name) { return under->findChild<QQuickItem*>(name); }

private Q_SLOTS:
    void likeCommentAndComeBack()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        AppHarness app(server.origin());
        // Tall enough for the first card's actions to sit inside the window.
        app.view().resize(900, 1180);
        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);
        QQuickItem* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = firstCard(app)), 20000);
        const PostCard before = shown(card);

        QVERIFY(app.click(part(card, "likeButton")));
        // Liking toggles, so the expected state is the opposite of the starting one.
        QTRY_COMPARE(shown(card).liked, !before.liked);
        // Waits for the card's like request to finish, so the counts read next are final.
        QTRY_VERIFY(!card->property("cardController").value<QObject*>()->property("liking").toBool());
        const PostCard liked = shown(card);
        QCOMPARE(liked.liked, !before.liked);
        // For example, 5 likes not yet liked become 6, while 5 likes already liked become 4.
        QCOMPARE(liked.likes, before.likes + (before.liked ? -1 : 1));

        QVERIFY(app.click(part(card, "commentsButton")));
        QTRY_VERIFY(app.find("postScreen"));
        QTRY_VERIFY(!app.find("navigator")->property("busy").toBool());
        auto* comments = app.find("commentList");
        QTRY_VERIFY(!app.find("loadingSpinner")->isVisible());
        // Counting only after the spinner hides ensures the loaded comments are included in the
        // baseline.
        const int rowsBefore = comments->property("count").toInt();
        auto* editor = app.find("commentEditor");
        QVERIFY(app.click(editor));
        QTRY_VERIFY(editor->hasActiveFocus());
        type(app, "Lovely light");
        QTest::keyClick(&app.view(), Qt::Key_Return);
        QTRY_COMPARE(comments->property("count").toInt(), rowsBefore + 1);

        QVERIFY(app.click(part(app.find("postScreen"), "backButton")));
        QTRY_VERIFY(!app.find("postScreen"));
        // The card is looked up again after going back, because the first delegate is read afresh
        // rather than reusing the earlier pointer.
        card = firstCard(app);
        QVERIFY(card);
        const PostCard after = shown(card);
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.liked, liked.liked);
        QCOMPARE(after.likes, liked.likes);
        QCOMPARE(after.comments, before.comments + 1);
        // The label uses the singular for exactly one, so 1 gives "1 like" and 3 gives "3 likes".
        QTRY_COMPARE(part(card, "likesText")->property("text").toString(),
                     QString("%1 %2").arg(after.likes).arg(after.likes == 1 ? "like" : "likes"));
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(FeedEndToEndTest)
#include "feed_e2e_test.moc"
