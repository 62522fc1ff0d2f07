#include "media_player.h"

#include "player_reaper.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaTimeRange>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <utility>

namespace lumbrel::plugins {

MediaPlayer::MediaPlayer(const QUrl& url)
    : m_url(url)
{
}

MediaPlayer::~MediaPlayer()
{
    release();
}

template <typename Signal, typename Sender, typename F>
void MediaPlayer::whenIdle(Sender* sender, Signal signal, F f)
{
    // The GStreamer backend emits some signals while it holds the video
    // sink's lock; reading the player or the sink from there deadlocks.
    QObject::connect(
        sender, signal, m_connections,
        [alive = m_alive, f](auto&&... arguments) {
            if (MediaPlayer* self = *alive) {
                f(self, arguments...);
            }
        },
        Qt::QueuedConnection);
}

void MediaPlayer::setListener(std::function<void()> onChange)
{
    m_listener = std::move(onChange);
}

void MediaPlayer::initialise(std::function<void(bool ok)> done)
{
    if (m_player || m_state == State::Error) {
        // Opened once per player; a later call learns the same outcome.
        if (!done) {
            return;
        }
        if (m_opened || m_state == State::Error) {
            done(m_state != State::Error);
        } else {
            m_initialised = std::move(done);
        }
        return;
    }
    m_initialised = std::move(done);
    m_player = new QMediaPlayer;
    m_audio = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_audio);
    m_player->setLoops(m_looping ? QMediaPlayer::Infinite : 1);
    m_connections = new QObject;
    m_alive = std::make_shared<MediaPlayer*>(this);
    // The backend draws into a sink of our own, handed on to the view's: so
    // the backend can be torn down later, elsewhere, whatever becomes of the view.
    m_frames = new QVideoSink;
    m_player->setVideoSink(m_frames);
    QObject::connect(m_frames, &QVideoSink::videoFrameChanged, m_connections, [alive = m_alive](const QVideoFrame& frame) {
        if (MediaPlayer* self = *alive; self && self->m_sink) {
            self->m_sink->setVideoFrame(frame);
        }
    });
    whenIdle(m_frames, &QVideoSink::videoSizeChanged, [](MediaPlayer* self) { self->onSinkSize(); });
    whenIdle(m_player, &QMediaPlayer::mediaStatusChanged,
             [](MediaPlayer* self, QMediaPlayer::MediaStatus status) { self->onMediaStatus(status); });
    whenIdle(m_player, &QMediaPlayer::errorOccurred,
             [](MediaPlayer* self, QMediaPlayer::Error, const QString& text) { self->onError(text); });
    const auto changed = [](MediaPlayer* self, auto&&...) { self->changed(); };
    whenIdle(m_player, &QMediaPlayer::playbackStateChanged, changed);
    whenIdle(m_player, &QMediaPlayer::positionChanged, changed);
    whenIdle(m_player, &QMediaPlayer::durationChanged, changed);
    whenIdle(m_player, &QMediaPlayer::bufferProgressChanged, changed);
    whenIdle(m_audio, &QAudioOutput::volumeChanged, changed);
    whenIdle(m_player, &QMediaPlayer::metaDataChanged, [](MediaPlayer* self) {
        if (!self->m_hasPicture) {
            self->m_size = self->m_player->metaData().value(QMediaMetaData::Resolution).toSize();
        }
        self->changed();
    });

    if (!m_url.isValid() || m_url.isEmpty()) {
        onError(QStringLiteral("no video address"));
        return;
    }
    m_player->setSource(m_url);
}

void MediaPlayer::onSinkSize()
{
    if (!m_frames) {
        return;
    }
    const QSize size = m_frames->videoSize();
    if (size.isValid() && !size.isEmpty()) {
        m_size = size;
        m_hasPicture = true;
    }
    changed();
}

void MediaPlayer::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        // Usually followed by errorOccurred with a better text; the first
        // report wins and the second changes nothing.
        onError(m_player->errorString().isEmpty() ? QStringLiteral("the video cannot be played")
                                                  : m_player->errorString());
        return;
    }
    if (!m_opened && status != QMediaPlayer::NoMedia && status != QMediaPlayer::LoadingMedia
        && m_state != State::Error) {
        m_opened = true;
        m_state = currentState();
        auto done = std::exchange(m_initialised, nullptr);
        if (m_listener) {
            auto listener = m_listener;
            listener();
        }
        // Last: the caller may release us from here.
        if (done) {
            done(true);
        }
        return;
    }
    changed();
}

void MediaPlayer::onError(const QString& text)
{
    if (m_state == State::Error) {
        return;
    }
    m_errorText = text.isEmpty() ? QStringLiteral("the video cannot be played") : text;
    m_state = State::Error;
    auto done = std::exchange(m_initialised, nullptr);
    if (m_listener) {
        auto listener = m_listener;
        listener();
    }
    if (done) {
        done(false);
    }
}

void MediaPlayer::changed()
{
    if (!m_player) {
        return;
    }
    m_state = currentState();
    if (m_listener) {
        // A copy: the listener may release and replace itself.
        auto listener = m_listener;
        listener();
    }
}

VideoPlayer::State MediaPlayer::currentState() const
{
    if (m_state == State::Error) {
        return State::Error;
    }
    if (!m_opened) {
        return State::Initialising;
    }
    const auto status = m_player->mediaStatus();
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia ? State::Buffering
                                                                                               : State::Playing;
    case QMediaPlayer::PausedState:
        return State::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return status == QMediaPlayer::EndOfMedia ? State::Completed : State::Ready;
}

qint64 MediaPlayer::positionMs() const
{
    return m_player ? m_player->position() : 0;
}

qint64 MediaPlayer::durationMs() const
{
    return m_player ? m_player->duration() : 0;
}

qint64 MediaPlayer::bufferedMs() const
{
    if (!m_player) {
        return 0;
    }
    // Local files report no ranges: all of them is there.
    const QMediaTimeRange ranges = m_player->bufferedTimeRange();
    if (ranges.isEmpty()) {
        return m_url.isLocalFile() ? m_player->duration() : m_player->position();
    }
    return std::max(m_player->position(), ranges.latestTime());
}

double MediaPlayer::volume() const
{
    return m_audio ? m_audio->volume() : 1.0;
}

void MediaPlayer::play()
{
    if (m_player && m_state != State::Error) {
        m_player->play();
    }
}

void MediaPlayer::pause()
{
    if (m_player && m_state != State::Error) {
        m_player->pause();
    }
}

void MediaPlayer::seekTo(qint64 positionMs)
{
    if (m_player && m_state != State::Error) {
        m_player->setPosition(std::max<qint64>(0, positionMs));
    }
}

void MediaPlayer::setVolume(double volume)
{
    if (m_audio) {
        m_audio->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    }
}

void MediaPlayer::setLooping(bool looping)
{
    m_looping = looping;
    if (m_player) {
        m_player->setLoops(looping ? QMediaPlayer::Infinite : 1);
    }
}

void MediaPlayer::setVideoSink(QVideoSink* sink)
{
    m_sink = sink;
    // A new view starts from the picture already shown, not from black.
    if (m_sink && m_frames && m_frames->videoFrame().isValid()) {
        m_sink->setVideoFrame(m_frames->videoFrame());
    }
}

void MediaPlayer::release()
{
    m_listener = nullptr;
    m_initialised = nullptr;
    if (m_alive) {
        *m_alive = nullptr;
    }
    if (!m_player) {
        return;
    }
    for (QObject* sender : {static_cast<QObject*>(m_player), static_cast<QObject*>(m_audio), static_cast<QObject*>(m_frames)}) {
        QObject::disconnect(sender, nullptr, m_connections, nullptr);
    }
    // Later: a frame being handed on may be what runs this.
    std::exchange(m_connections, nullptr)->deleteLater();
    // Pausing is quick and stops the backend's position timer, which has to
    // stop on this thread; the slow teardown happens on another.
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    }
    retireOffThread(std::exchange(m_player, nullptr), std::exchange(m_frames, nullptr));
    m_audio = nullptr;
}

} // namespace lumbrel::plugins
