#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "real_video_players.h"
#include "server_process.h"

#include <QTest>

// A member who follows people with video posts signs in, finds the first
// uploaded video in the feed, sees its poster, plays it through the real
// player, and the window keeps answering while it plays.
class VideoEndToEndTest : public QObject {
    Q_OBJECT

    // Delegates and loaded items are reached only through the visual tree.
    static QQuickItem* part(QQuickItem* under, const QString& name)
    {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = part(child, name))
                return found;
        }
        return nullptr;
    }

    // The first card of an uploaded video, scrolled to the top of the feed.
    static QQuickItem* firstVideoCard(QQuickItem* list)
    {
        const int rows = list->property("count").toInt();
        for (int row = 0; row < rows; ++row) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Beginning */));
            QQuickItem* card = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
            const PostCard post = card ? card->property("shown").value<PostCard>() : PostCard();
            if (post.isVideo() && !post.isEmbed())
                return card;
        }
        return nullptr;
    }

private Q_SLOTS:
    void aDemoVideoPostPlays()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        AppHarness app(server.origin());
        RealVideoPlayers players;
        players.publishOn(app.view().engine());
        app.view().resize(900, 1180);

        signIn(app, "asha", "lumbrel-demo");
        QTRY_VERIFY_WITH_TIMEOUT(app.find("codeField") && app.find("codeField")->isVisible(), 30000);
        app.find("codeField")->setProperty("text", ServerProcess::totp("LUMBRELDEMOASHA2TOTPSECRETKEY234"));
        QTest::keyClick(&app.view(), Qt::Key_Return);
        waitForHome(app, server);

        auto* list = app.find("feedList");
        QTRY_VERIFY_WITH_TIMEOUT(list && list->property("count").toInt() > 0, 20000);
        QQuickItem* card = firstVideoCard(list);
        QVERIFY2(card, "no uploaded video in the feed");
        QQuickItem* poster = nullptr;
        QTRY_VERIFY((poster = part(card, "videoPoster")));
        QTRY_VERIFY2_WITH_TIMEOUT(poster->isVisible(), qPrintable(server.logTail()), 20000);

        QQuickItem* play = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((play = part(card, "playButton")) && play->isVisible(), 20000);
        QVERIFY(app.click(play));
        auto* video = part(card, "postVideo") ? part(card, "postVideo")->property("video").value<QObject*>() : nullptr;
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->property("playing").toBool() && video->property("position").toLongLong() > 500,
                                 20000);
        QTRY_VERIFY(!poster->isVisible());
        QCOMPARE(video->property("failed").toBool(), false);

        // The window still answers: a click on the picture pauses the video.
        auto* picture = part(card, "pauseArea");
        QTest::mouseClick(&app.view(), Qt::LeftButton, {},
                          picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)).toPoint());
        QTRY_VERIFY(!video->property("playing").toBool());
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(VideoEndToEndTest)
#include "video_e2e_test.moc"
