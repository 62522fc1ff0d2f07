#pragma once

#include "lumbrel_plugins/video_player.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QSize>

#include <memory>

class QAudioOutput;

namespace lumbrel::plugins {

// A VideoPlayer over QMediaPlayer (the GStreamer backend on Linux).
class MediaPlayer final : public VideoPlayer
{
public:
    explicit MediaPlayer(const QUrl& url);
    ~MediaPlayer() override;

    void setListener(std::function<void()> onChange) override;
    void initialise(std::function<void(bool ok)> done) override;

    State state() const override { return m_state; }
    QString errorText() const override { return m_errorText; }
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    qint64 bufferedMs() const override;
    QSize size() const override { return m_size; }
    bool hasPicture() const override { return m_hasPicture; }
    double volume() const override;
    bool isLooping() const override { return m_looping; }

    void play() override;
    void pause() override;
    void seekTo(qint64 positionMs) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void setVideoSink(QVideoSink* sink) override;
    void release() override;

private:
    // Runs f on this player from the event loop, never from inside the
    // backend's own signal, and not at all once released.
    template <typename Signal, typename Sender, typename F>
    void whenIdle(Sender* sender, Signal signal, F f);
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onError(const QString& text);
    void onSinkSize();
    void changed();
    State currentState() const;

    QUrl m_url;
    QMediaPlayer* m_player = nullptr;      // retired off this thread on release
    QAudioOutput* m_audio = nullptr;       // the player's child
    QObject* m_connections = nullptr;      // receiver of our connections, dropped on release
    QVideoSink* m_frames = nullptr;        // the backend's own sink, retired with it
    QPointer<QVideoSink> m_sink;           // the view's
    // Cleared on release: queued reactions still on their way find it empty.
    std::shared_ptr<MediaPlayer*> m_alive;
    QSize m_size;
    bool m_hasPicture = false;
    std::function<void()> m_listener;
    std::function<void(bool)> m_initialised;
    State m_state = State::Initialising;
    QString m_errorText;
    bool m_opened = false;
    bool m_looping = false;
};

} // namespace lumbrel::plugins
