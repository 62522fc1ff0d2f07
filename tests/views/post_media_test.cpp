/*
 * Tests the post media area and the video player components by creating them straight from inline
 * QML in a bare view, without the app shell. make() imports the app's QML module, sets initial
 * properties, parents each item to the view's content item and keeps ownership in m_made, which
 * cleanup empties before the harness goes. FakeVideoPlayers stands in for playback: it records
 * each player the components make (its URL, plays, seeks, looping and release) and lets a test
 * push a player into a state. RecordingLauncher records the links the components ask to open.
 */
#include "api/models.h"
#include "app_harness.h"
#include "recording_launcher.h"
#include "fake_video_player.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <lumbrel_plugins/plugin_lookup.h>

namespace {

// A photo card with id 1; thumb is set only when embed is non-empty, since only linked videos use
// it here.
PostCard post(const QStringList& media, const QString& embed = {}, bool liked = false)
{
    QJsonArray list;
    for (const auto& m : media)
        list.append(m);
    return PostCard::fromJson(QJsonObject{{"id", 1}, {"kind", "photo"}, {"media", list}, {"embed", embed},
                                          {"thumb", embed.isEmpty() ? "" : "/media/a.png"}, {"liked", liked}});
}

} // namespace

class PostMediaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    std::unique_ptr<FakeVideoPlayers> m_players;
    std::unique_ptr<RecordingLauncher> m_launcher;
    // Owns every object make() created; cleared first in cleanup, while the engine that built them
    // still exists.
    std::vector<std::unique_ptr<QObject>> m_made;

    QQuickItem* make(const QByteArray& qml, const QVariantMap& properties = {})
    {
        QQmlComponent component(m_app->view().engine());
        component.setData("import QtQuick\nimport Lumbrel\n" + qml, QUrl());
        // Initial properties are set before the component completes, so bindings see the card or
        // URL from the start; on a QML error the warning is logged and nullptr returned, and
        // cleanup then fails on that warning.
        auto* object = component.createWithInitialProperties(properties);
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(object);
        // Parented into the view's content item so the item is laid out and receives mouse and key
        // input.
        item->setParentItem(m_app->view().contentItem());
        m_made.emplace_back(object);
        return item;
    }
    QQuickItem* media(const PostCard& card)
    {
        // Width 300; counterAndDots expects the area to be square, 300 high.
        return make("PostMedia { width: 300 }", {{"post", QVariant::fromValue(card)}});
    }
    // Delegates and loaded items are reached only through the visual tree.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
    {
        // Collects every match at any depth, nested ones included, in pre-order.
        for (auto* c : item->childItems()) {
            if (c->objectName() == name)
                found.append(c);
            collect(c, name, found);
        }
    }
    static QList<QQuickItem*> children(QQuickItem* item, const QString& name)
    {
        QList<QQuickItem*> found;
        collect(item, name, found);
        return found;
    }
    static QQuickItem* child(QQuickItem* item, const QString& name)
    {
        const auto found = children(item, name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Pictures loaded and shown, so only built pages count.
    static int picturesShown(QQuickItem* item)
    {
        const auto all = children(item, "picture");
        // Status 1 is Image.Ready, so pictures still loading or failed are not counted.
        return int(std::count_if(all.begin(), all.end(),
                                 [](QQuickItem* i) { return i->property("status").toInt() == 1; }));
    }
    // QVERIFY here returns only from this helper, so a failed click does not stop the calling
    // test.
    void click(QQuickItem* item) { QVERIFY(m_app->click(item)); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        // Only this media path is served; others such as missing.png get Not Found, which cleanup
        // filters.
        m_server->on("GET", "/media/a.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
        m_players = std::make_unique<FakeVideoPlayers>();
        m_players->publishOn(m_app->view().engine());
        m_launcher = std::make_unique<RecordingLauncher>();
        m_launcher->publishOn(m_app->view().engine());
        // A bare host view: these pieces need no application shell.
        m_app->view().resize(400, 700);
        // The views are loaded into a 400 by 700 window as a plain host for the made items.
        QVERIFY(m_app->show(QStringLiteral("EmptyState.qml")));
    }
    void cleanup()
    {
        // Made items go first: they belong to the harness's engine, and destroying them later
        // would outlive it.
        m_made.clear();
        auto warnings = m_app->warnings();
        warnings.removeIf([](const QString& w) { return w.contains("/media/missing.png - server replied: Not Found"); });
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void counterAndDots_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("one photo") << QStringList{"/media/a.png"} << "" << "";
        // A single photo shows no counter or dots; three items count from "1/3" to "3/3".
        QTest::newRow("three items") << QStringList{"/media/a.png", "/media/a.png", "/media/a.png"} << "1/3" << "3/3";
    }
    void counterAndDots()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, first);
        QFETCH(QString, last);
        auto* area = media(post(items));
        QVERIFY(area);
        QCOMPARE(area->height(), area->width());
        const bool carousel = !first.isEmpty();
        QCOMPARE(child(area, "counterPill")->isVisible(), carousel);
        QCOMPARE(child(area, "dots")->isVisible(), carousel);
        // Only one picture is loaded even with three pages, because only the shown page is built.
        QTRY_COMPARE(picturesShown(area), 1);
        if (!carousel)
            return;
        QCOMPARE(child(area, "counter")->property("text").toString(), first);
        QCOMPARE(child(area, "dot0")->width(), 16.0);
        // Three Right presses on three pages end on index 2, the last page, so the pager does not
        // wrap.
        QTest::mouseMove(&m_app->view(), area->mapToScene(QPointF(150, 150)).toPoint());
        QTest::keyClick(&m_app->view(), Qt::Key_Right);
        QTest::keyClick(&m_app->view(), Qt::Key_Right);
        QTest::keyClick(&m_app->view(), Qt::Key_Right);
        QTRY_COMPARE(area->property("page").toInt(), items.size() - 1);
        QCOMPARE(child(area, "counter")->property("text").toString(), last);
        // The current page's dot is 16 wide and the others 6.
        QTRY_COMPARE(child(area, "dot2")->width(), 16.0);
        QTRY_COMPARE(child(area, "dot0")->width(), 6.0);
    }

    void aBrokenPictureShowsTheBrokenBox()
    {
        auto* area = media(post({"/media/missing.png"}));
        QTRY_VERIFY(child(area, "brokenPicture") && child(area, "brokenPicture")->isVisible());
        // The broken box replaces the picture rather than showing beside it.
        QVERIFY(!child(area, "picture")->isVisible());
    }

    void onlyTheShownPageIsBuiltAndAVideoIsReleasedWhenItLeaves()
    {
        // An upper-case extension with a query still counts as a video; the player's URL path
        // drops the query.
        auto* area = media(post({"/media/clip.MP4?x=1", "/media/a.png"}));
        QTRY_COMPARE(m_players->made.size(), size_t(1));
        QCOMPARE(m_players->made[0]->url.path(), QString("/media/clip.MP4"));
        QTRY_VERIFY(child(area, "playButton") && child(area, "playButton")->isVisible());
        // The first page gets one player that is not started, and no picture is built while the
        // video page shows.
        QCOMPARE(m_players->made[0]->plays, 0);
        QCOMPARE(picturesShown(area), 0);
        QMetaObject::invokeMethod(child(area, "pager"), "incrementCurrentIndex");
        // Paging away releases the player, builds the picture, and makes no new player.
        QTRY_VERIFY(m_players->made[0]->released);
        QTRY_COMPARE(picturesShown(area), 1);
        QCOMPARE(m_players->made.size(), size_t(1));
    }

    void doubleTapLikesAndFlashesTheHeart_data()
    {
        QTest::addColumn<QString>("embed");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<int>("likes");
        QTest::newRow("photo") << "" << false << 1;
        QTest::newRow("liked photo") << "" << true << 1;
        // A photo emits doubleTapped once even when already liked; a linked video emits nothing.
        QTest::newRow("linked video") << "youtube" << false << 0;
    }
    void doubleTapLikesAndFlashesTheHeart()
    {
        QFETCH(QString, embed);
        QFETCH(bool, liked);
        QFETCH(int, likes);
        auto* area = media(post({"/media/a.png"}, embed, liked));
        QSignalSpy tapped(area, SIGNAL(doubleTapped()));
        const QPoint centre = area->mapToScene(QPointF(150, 150)).toPoint();
        QTest::mouseDClick(&m_app->view(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(tapped.size(), likes);
        // The heart flag is set when the signal arrives and clears again on its own.
        QCOMPARE(area->property("heart").toBool(), likes > 0);
        QTRY_VERIFY(!area->property("heart").toBool());
    }

    void linkedVideosOpenInTheBrowser_data()
    {
        QTest::addColumn<QString>("embed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("button");
        // The embed address is turned into the site's watch page; an address with a scheme that is
        // not allowed opens nothing and tells the user.
        QTest::newRow("youtube") << "youtube" << "https://www.youtube.com/embed/abc?rel=0"
                                 << "https://www.youtube.com/watch?v=abc" << "Watch on YouTube";
        QTest::newRow("vimeo") << "vimeo" << "https://player.vimeo.com/video/42" << "https://vimeo.com/42"
                               << "Watch in browser";
        QTest::newRow("other scheme") << "other" << "ftp://example.org/v.mp4" << "" << "Watch in browser";
    }
    void linkedVideosOpenInTheBrowser()
    {
        QFETCH(QString, embed);
        QFETCH(QString, address);
        QFETCH(QString, opened);
        QFETCH(QString, button);
        auto* area = media(post({address}, embed));
        QTRY_VERIFY(child(area, "openButton"));
        auto* open = child(area, "openButton");
        QCOMPARE(open->property("text").toString(), button);
        QTRY_COMPARE(child(area, "poster")->property("status").toInt(), 1);
        // A linked video shows its poster from thumb and never makes a player.
        QVERIFY(m_players->made.empty());
        click(open);
        if (opened.isEmpty()) {
            QVERIFY(m_launcher->opened.isEmpty());
            QTRY_COMPARE(m_app->root()->navigator()->message(), QString("Could not open the link."));
        } else {
            QTRY_COMPARE(m_launcher->opened, QList<QUrl>{QUrl(opened)});
        }
    }

    void aVideoThatCannotOpenShowsTheBrowserPoster()
    {
        // The fake's first opening fails, so the player shows the message and the browser button
        // with no spinner.
        m_players->openings = {false};
        auto* video = make("PostVideo { width: 300; height: 300 }",
                           {{"url", m_server->origin() + "/media/none.mp4"}});
        QTRY_VERIFY(child(video, "notHere")->isVisible());
        QCOMPARE(child(video, "notHere")->property("text").toString(), QString("Could not play here."));
        QCOMPARE(child(video, "openButton")->property("text").toString(), QString("Watch in browser"));
        QVERIFY(!child(video, "loading")->isVisible());
    }

    void droppedOffersTryAgainAndMuteReads()
    {
        auto* video = make("PostVideo { width: 300; height: 300 }",
                           {{"url", m_server->origin() + "/media/v.mp4"}});
        QTRY_VERIFY(child(video, "playButton")->isVisible());
        auto* mute = child(video, "muteButton");
        QCOMPARE(mute->property("tip").toString(), QString("Mute"));
        click(mute);
        // The tip names the action: it reads "Unmute" while muted.
        QTRY_COMPARE(mute->property("tip").toString(), QString("Unmute"));
        click(mute);
        QTRY_COMPARE(mute->property("tip").toString(), QString("Mute"));

        click(child(video, "playButton"));
        QTRY_VERIFY(!child(video, "playButton")->isVisible());
        // Buffering shows its indicator at once, without QTRY.
        m_players->last()->enter(VideoPlayer::State::Buffering);
        QVERIFY(child(video, "buffering")->isVisible());
        m_players->last()->enter(VideoPlayer::State::Error, "gone");
        // The first error is recovered by making a second player and bringing the controls back.
        QTRY_COMPARE(m_players->made.size(), size_t(2));
        QTRY_VERIFY(child(video, "controls")->isVisible());
        m_players->last()->moveTo(5000);
        // A second error at 5000 ms gives the dropped view instead of another automatic retry.
        m_players->last()->enter(VideoPlayer::State::Error, "gone");
        QTRY_VERIFY(child(video, "droppedView")->isVisible());
        QVERIFY(!child(video, "controls")->isVisible());
        click(child(video, "tryAgain"));
        QTRY_COMPARE(m_players->made.size(), size_t(3));
        QTRY_VERIFY(child(video, "controls")->isVisible());
        // Try again makes a third player that seeks back to 5000 ms and plays once, shown as
        // "0:05".
        QCOMPARE(m_players->made[2]->seeks, QList<qint64>{5000});
        QCOMPARE(m_players->made[2]->plays, 1);
        QCOMPARE(child(video, "position")->property("text").toString(), QString("0:05"));
    }

    void anUploadedVideoShowsItsPosterUntilItsPictureArrives()
    {
        const PostCard card = PostCard::fromJson(
            QJsonObject{{"id", 1}, {"kind", "video"}, {"media", QJsonArray{"/media/v.mp4"}}, {"thumb", "/media/a.png"}});
        auto* area = media(card);
        QQuickItem* poster = nullptr;
        QTRY_VERIFY((poster = child(area, "videoPoster")));
        // The relative thumb is resolved against the server origin.
        QCOMPARE(poster->property("source").toUrl(), QUrl(m_server->origin() + "/media/a.png"));
        QTRY_VERIFY(poster->isVisible());
        QTRY_VERIFY(child(area, "playButton")->isVisible());
        click(child(area, "playButton"));
        // The poster stays until play is pressed.
        QTRY_VERIFY(!poster->isVisible());
    }

    void aStoryVideoHasNoControlsAndTellsItsLength()
    {
        auto* video = make("PostVideo { width: 300; height: 300; autoplay: true; loop: false; controls: false }",
                           {{"url", m_server->origin() + "/media/v.mp4"}});
        QSignalSpy length(video, SIGNAL(durationKnown(double)));
        QTRY_COMPARE(length.size(), 1);
        // The fake reports a length of 30000 ms; the signal fires once, no controls show, and the
        // video plays once without looping.
        QCOMPARE(length.first().first().toDouble(), 30000.0);
        QVERIFY(!child(video, "controls")->isVisible());
        QVERIFY(!m_players->made[0]->looping);
        QCOMPARE(m_players->made[0]->plays, 1);
    }
};

QTEST_MAIN(PostMediaTest)
#include "post_media_test.moc"
