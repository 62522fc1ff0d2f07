/*
 * Declares the inline video controller that QML creates and configures through url, autoplay, loop
 * and videoSink. QML watches it through one changed signal, which covers ready, failed, dropped,
 * playing and the playback readings. As a QQmlParserStatus it opens itself only after QML has set
 * its initial properties, so autoplay and loop from QML apply to the first open. The readings come
 * from the current player. Without one they fall back to 0, a volume of 1.0 and a square aspect.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <lumbrel_plugins/video_player.h>
#include <memory>

// The state and operations of an inline video: opening, one silent
// reconnection, the dropped and failed states, and the player's controls.
class PostVideoController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool autoplay MEMBER m_autoplay NOTIFY settingsChanged)
    Q_PROPERTY(bool loop MEMBER m_loop NOTIFY settingsChanged)
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool dropped READ dropped NOTIFY changed)
    Q_PROPERTY(int retries READ retries NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY changed)
    Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
    Q_PROPERTY(qint64 buffered READ buffered NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(double aspect READ aspect NOTIFY changed)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)

public:
    explicit PostVideoController(QObject* parent = nullptr);
    ~PostVideoController() override;

    QString url() const { return m_url; }
    void setUrl(const QString& url);
    QObject* videoSink() const { return m_sink; }
    void setVideoSink(QObject* sink);
    // These emit nothing. Autoplay matters only before start, and loop only before an open
    // succeeds, since it is applied at initialise.
    void setAutoplay(bool autoplay) { m_autoplay = autoplay; }
    void setLoop(bool loop) { m_loop = loop; }
    // Tests hand in their player; views use the published plug-in.
    void setPlayers(VideoPlayerInterface* players) { m_players = players; }

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    bool dropped() const { return m_dropped; }
    int retries() const { return m_retries; }
    bool playing() const;
    bool buffering() const;
    qint64 position() const { return m_player ? m_player->positionMs() : 0; }
    qint64 duration() const { return m_player ? m_player->durationMs() : 0; }
    qint64 buffered() const { return m_player ? m_player->bufferedMs() : 0; }
    double volume() const { return m_player ? m_player->volume() : 1.0; }
    double aspect() const;
    // Also requires ready, so a player still initialising never reports a picture.
    bool hasPicture() const { return m_player && m_ready && m_player->hasPicture(); }

    void classBegin() override {}
    // Runs after QML has set every initial property, so url and autoplay are in place when start
    // opens.
    void componentComplete() override { start(); }

    // Opens the video once, when the view is first shown.
    Q_INVOKABLE void start();
    // first chooses which flag a failure sets: failed for the opening attempt, dropped for
    // reconnections.
    void open(qint64 position, bool play, bool first);
    // Reconnects at the position reached and plays ("Try again").
    Q_INVOKABLE void resume();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(qint64 positionMs);
    Q_INVOKABLE void toggleMute();

Q_SIGNALS:
    void urlChanged();
    void settingsChanged();
    void videoSinkChanged();
    void changed();
    // The video's length, told once when it first becomes ready.
    void durationKnown(qint64 milliseconds);

private:
    void tick();
    void dropPlayer();
    VideoPlayerInterface* players();

    QString m_url;
    bool m_autoplay = false;
    bool m_loop = true;
    // A sink destroyed by the view reads as null here, and the player is then given none.
    QPointer<QObject> m_sink;
    // Not owned: it comes from the plug-in lookup or from setPlayers.
    VideoPlayerInterface* m_players = nullptr;
    // Owned. dropPlayer moves it out for deferred destruction, so it is null between a drop and
    // the next open.
    std::unique_ptr<VideoPlayer> m_player;
    bool m_started = false;
    bool m_ready = false;
    // Set only when the first open fails. No shown code clears it.
    bool m_failed = false;
    // Set when a reopen fails or a second loss occurs. resume and a successful initialise clear
    // it.
    bool m_dropped = false;
    int m_retries = 0;
};
