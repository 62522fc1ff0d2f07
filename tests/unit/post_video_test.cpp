/*
 * Tests PostVideoController against FakeVideoPlayers, which records every player the controller
 * makes: its url, looping, plays, seeks and whether it was released. The fake also lets a test
 * script whether each player opens. Each test calls start() to build a controller with a URL,
 * autoplay and loop. It then drives the newest player through moveTo() and enter() and checks
 * ready, playing, buffering, failed, dropped and retries. cleanup() destroys the controller and
 * requires that no player it made is still alive. The last test checks the free functions that
 * turn an embed address into the address opened outside the app.
 */
#include "fake_video_player.h"
#include "widgets/open_external.h"
#include "widgets/post_media.h"
#include "widgets/post_video.h"

#include <QSignalSpy>
#include <QTest>

using State = VideoPlayer::State;

class PostVideoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeVideoPlayers> m_players;
    // Declared after m_players, so on destruction the controller goes first while the players
    // object it points to still exists.
    std::unique_ptr<PostVideoController> m_video;

    // Replaces any controller from an earlier call; all settings are applied before start() is
    // called.
    PostVideoController* start(bool autoplay = false, bool loop = true)
    {
        m_video = std::make_unique<PostVideoController>();
        m_video->setPlayers(m_players.get());
        m_video->setUrl(QStringLiteral("http://127.0.0.1:1/media/v.mp4"));
        m_video->setAutoplay(autoplay);
        m_video->setLoop(loop);
        m_video->start();
        return m_video.get();
    }

private Q_SLOTS:
    // A fresh fake for each test, so made, openings and alive counts never carry over.
    void init() { m_players = std::make_unique<FakeVideoPlayers>(); }
    void cleanup()
    {
        // Reset before the check so the controller's destructor has run and released its players.
        m_video.reset();
        // The view going away releases every player it made.
        QCOMPARE(m_players->alive(), 0);
    }

    // The three uses: post media plays on demand and loops, reels autoplay and loop, and a story
    // autoplays once.
    void opensReadyAndTellsItsLengthOnce_data()
    {
        QTest::addColumn<bool>("autoplay");
        QTest::addColumn<bool>("loop");
        QTest::newRow("post media") << false << true;
        QTest::newRow("reels") << true << true;
        QTest::newRow("story") << true << false;
    }
    void opensReadyAndTellsItsLengthOnce()
    {
        QFETCH(bool, autoplay);
        QFETCH(bool, loop);
        auto* video = start(autoplay, loop);
        QSignalSpy length(video, &PostVideoController::durationKnown);
        // Not ready right after start(), because opening completes later in the event loop, hence
        // QTRY_VERIFY.
        QVERIFY(!video->ready());
        QTRY_VERIFY(video->ready());
        const auto& record = *m_players->made.front();
        QCOMPARE(record.url, QUrl("http://127.0.0.1:1/media/v.mp4"));
        QCOMPARE(record.looping, loop);
        // play() is called once only with autoplay, and nothing seeks on a first opening.
        QCOMPARE(record.plays, autoplay ? 1 : 0);
        QVERIFY(record.seeks.isEmpty());
        QCOMPARE(video->playing(), autoplay);
        QCOMPARE(length.size(), 1);
        // durationKnown fires exactly once with 30000, and the aspect is 1280 by 720; both values
        // come from the fake player, not from this test.
        QCOMPARE(length.first().first().toLongLong(), 30000);
        QCOMPARE(video->aspect(), 1280.0 / 720.0);
    }

    void aFirstOpeningThatFailsIsFinal()
    {
        // Each entry says whether the next player made will open, so a single false makes the
        // first opening fail.
        m_players->openings = {false};
        auto* video = start();
        QTRY_VERIFY(video->failed());
        QVERIFY(!video->ready() && !video->dropped());
        // A failed first opening is final: no second player is made, and the video counts as
        // failed, not dropped.
        QCOMPARE(m_players->made.size(), size_t(1));
    }

    void bufferingWhilePlayingShowsTheSpinner()
    {
        auto* video = start(true);
        QTRY_VERIFY(video->playing());
        // Buffering while playing shows the spinner and keeps playing() true; going back to
        // Playing clears it.
        m_players->last()->enter(State::Buffering);
        QVERIFY(video->buffering() && video->playing());
        m_players->last()->enter(State::Playing);
        QVERIFY(!video->buffering());
    }

    void reconnectsSilentlyOnceThenDropsAndTriesAgainWhereItStopped()
    {
        auto* video = start();
        QSignalSpy length(video, &PostVideoController::durationKnown);
        QTRY_VERIFY(video->ready());
        // An error at 4200 ms triggers one silent reconnection: retries becomes 1, the first
        // player is released, and the second seeks to 4200 and plays.
        m_players->last()->moveTo(4200);
        m_players->last()->enter(State::Error, "Connection reset");
        // The silent reconnection: a new player at the position, playing.
        QCOMPARE(video->retries(), 1);
        QVERIFY(!video->dropped());
        QVERIFY(m_players->made[0]->released);
        QTRY_VERIFY(video->ready());
        QCOMPARE(m_players->made.size(), size_t(2));
        QCOMPARE(m_players->made[1]->seeks, QList<qint64>{4200});
        QCOMPARE(m_players->made[1]->plays, 1);

        // A second error, with the one silent retry already used, drops the video without making a
        // new player, and ready stays true.
        m_players->last()->moveTo(9000);
        m_players->last()->enter(State::Error, "Connection reset");
        QVERIFY(video->dropped() && video->ready());
        QCOMPARE(m_players->made.size(), size_t(2));

        // A reconnection that cannot open drops again.
        m_players->openings = {false, true};
        video->resume();
        // Right after resume() the video is neither ready nor dropped; a reconnection that fails
        // drops it again instead of marking it failed, unlike a first opening.
        QVERIFY(!video->ready() && !video->dropped());
        QTRY_VERIFY(video->dropped());
        QVERIFY(!video->failed());

        video->resume();
        QTRY_VERIFY(video->ready());
        QVERIFY(!video->dropped());
        // Four players in all, and the fourth plays. retries stays 1, so resume() does not count
        // as a silent retry.
        QCOMPARE(m_players->made.size(), size_t(4));
        QCOMPARE(m_players->made[3]->plays, 1);
        QCOMPARE(video->retries(), 1);
        QCOMPARE(length.size(), 1); // the first opening only
    }

    void muteTogglesFullVolume()
    {
        auto* video = start();
        QTRY_VERIFY(video->ready());
        video->toggleMute();
        // The mute toggle moves the volume between 0 and 1.0.
        QCOMPARE(video->volume(), 0.0);
        video->toggleMute();
        QCOMPARE(video->volume(), 1.0);
    }

    // The embed kind picks the rewrite. A YouTube embed becomes a watch address with the id and
    // drops its query, while a youtu.be address passes unchanged. A Vimeo player address becomes
    // the plain one and keeps its query. Other sites pass through untouched.
    void linkedVideoAddresses_data()
    {
        QTest::addColumn<QString>("embed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("youTube");
        QTest::newRow("youtube embed with query")
            << "youtube" << "https://www.youtube.com/embed/abc123?autoplay=1"
            << "https://www.youtube.com/watch?v=abc123" << true;
        QTest::newRow("youtube without embed")
            << "youtube" << "https://youtu.be/xyz" << "https://youtu.be/xyz" << true;
        QTest::newRow("vimeo player") << "vimeo" << "https://player.vimeo.com/video/76979871?h=8"
                                      << "https://vimeo.com/76979871?h=8" << false;
        QTest::newRow("other site") << "other" << "https://example.org/embed/v1" << "https://example.org/embed/v1"
                                    << false;
    }
    void linkedVideoAddresses()
    {
        QFETCH(QString, embed);
        QFETCH(QString, address);
        QFETCH(QString, opened);
        QFETCH(bool, youTube);
        QCOMPARE(linkedVideoAddress(embed, address), opened);
        // Checked on the opened address, so the short youtu.be form must count as YouTube too.
        QCOMPARE(isYouTubeAddress(opened), youTube);
    }
};

QTEST_MAIN(PostVideoTest)
#include "post_video_test.moc"
