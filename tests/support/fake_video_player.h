#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoSink>
#include <lumbrel_plugins/video_player.h>
#include <memory>
#include <vector>

class QQmlEngine;
class FakeVideoPlayer;

// What happened to one fake player, kept after the player is gone.
struct FakeVideoRecord {
    QUrl url;
    FakeVideoPlayer* player = nullptr; // null once destroyed
    bool released = false;
    bool initialised = false;
    int plays = 0;
    QList<qint64> seeks;
    bool looping = false;
    bool hasSink = false;
};

// A video player whose states the test plays: each player opens (or fails
// to) after a turn of the event loop, then follows the test's calls.
class FakeVideoPlayer final : public VideoPlayer {
public:
    FakeVideoPlayer(std::shared_ptr<FakeVideoRecord> record, bool opens, qint64 duration, QSize size);
    ~FakeVideoPlayer() override;

    // Played by tests: a new state (an error with its text), a new position.
    void enter(State state, const QString& errorText = {});
    void moveTo(qint64 positionMs);

    void setListener(std::function<void()> onChange) override { m_listener = std::move(onChange); }
    void initialise(std::function<void(bool ok)> done) override;
    State state() const override { return m_state; }
    QString errorText() const override { return m_errorText; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return m_duration; }
    qint64 bufferedMs() const override { return m_duration / 2; }
    QSize size() const override { return m_size; }
    bool hasPicture() const override { return m_record->plays > 0; }
    double volume() const override { return m_volume; }
    bool isLooping() const override { return m_record->looping; }
    void play() override;
    void pause() override;
    void seekTo(qint64 positionMs) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override { m_record->looping = looping; }
    void setVideoSink(QVideoSink* sink) override { m_record->hasSink = sink != nullptr; }
    void release() override;

private:
    void changed();

    std::shared_ptr<FakeVideoRecord> m_record;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::function<void()> m_listener;
    bool m_opens;
    State m_state = State::Initialising;
    QString m_errorText;
    qint64 m_position = 0;
    qint64 m_duration;
    QSize m_size;
    double m_volume = 1.0;
};

// The video player plug-in of tests: makes fake players and records them.
class FakeVideoPlayers : public QObject, public VideoPlayerInterface {
    Q_OBJECT
    Q_INTERFACES(VideoPlayerInterface)

public:
    using QObject::QObject;

    // Publishes this plug-in on engine as the host would.
    void publishOn(QQmlEngine* engine);

    std::unique_ptr<VideoPlayer> createPlayer(const QUrl& url) override;

    // Whether each next player opens; once used up, players open.
    QList<bool> openings;
    qint64 duration = 30000;
    QSize size{1280, 720};
    std::vector<std::shared_ptr<FakeVideoRecord>> made;

    FakeVideoPlayer* last() const { return made.empty() ? nullptr : made.back()->player; }
    int alive() const;
};
