/*
 * Fake players for tests: FakeVideoPlayers makes one per createPlayer call, takes from openings
 * whether it opens, and keeps a shared FakeVideoRecord of each that outlives the player. Each
 * player writes plays, seeks, looping, sink and release into that record, and reports every change
 * to its one listener until it is released.
 */
#include "fake_video_player.h"

#include <QQmlEngine>
#include <QTimer>
#include <algorithm>
#include <lumbrel_plugins/plugin_lookup.h>

FakeVideoPlayer::FakeVideoPlayer(std::shared_ptr<FakeVideoRecord> record, bool opens, qint64 duration, QSize size)
    : m_record(std::move(record))
    , m_opens(opens)
    , m_duration(duration)
    , m_size(size)
{
    // The record points back at its live player so FakeVideoPlayers::last can reach it; the
    // destructor clears the pointer.
    m_record->player = this;
}

FakeVideoPlayer::~FakeVideoPlayer()
{
    *m_alive = false;
    m_record->player = nullptr;
}

void FakeVideoPlayer::initialise(std::function<void(bool ok)> done)
{
    // Answers later, like a real player, and never after release.
    QTimer::singleShot(0, [this, alive = m_alive, done = std::move(done)] {
        // The shared alive flag is checked before this is used, because the player may be
        // destroyed before the timer fires.
        if (!*alive || m_record->released)
            return;
        m_record->initialised = true;
        if (m_opens) {
            m_state = State::Ready;
        } else {
            m_state = State::Error;
            m_errorText = QStringLiteral("Resource not found");
        }
        done(m_opens);
    });
}

void FakeVideoPlayer::enter(State state, const QString& errorText)
{
    m_state = state;
    m_errorText = errorText;
    changed();
    // A real player reports an error twice.
    if (state == State::Error)
        changed();
}

void FakeVideoPlayer::moveTo(qint64 positionMs)
{
    m_position = positionMs;
    changed();
}

void FakeVideoPlayer::play()
{
    ++m_record->plays;
    m_state = State::Playing;
    changed();
}

void FakeVideoPlayer::pause()
{
    m_state = State::Paused;
    changed();
}

void FakeVideoPlayer::seekTo(qint64 positionMs)
{
    m_record->seeks.append(positionMs);
    m_position = positionMs;
    changed();
}

void FakeVideoPlayer::setVolume(double volume)
{
    m_volume = volume;
    changed();
}

void FakeVideoPlayer::release()
{
    m_record->released = true;
    m_listener = {};
}

void FakeVideoPlayer::changed()
{
    // Nothing is reported after release, and release drops the listener as well.
    if (!m_record->released && m_listener)
        m_listener();
}

void FakeVideoPlayers::publishOn(QQmlEngine* engine)
{
    engine->setProperty(lumbrel::plugins::publishedPropertyName(pluginName).constData(),
                        QVariant::fromValue<QObject*>(this));
}

std::unique_ptr<VideoPlayer> FakeVideoPlayers::createPlayer(const QUrl& url)
{
    auto record = std::make_shared<FakeVideoRecord>();
    record->url = url;
    made.push_back(record);
    // Openings are used front first; an empty list means the player opens.
    const bool opens = openings.isEmpty() ? true : openings.takeFirst();
    return std::make_unique<FakeVideoPlayer>(record, opens, duration, size);
}

int FakeVideoPlayers::alive() const
{
    // Counts records not yet released, so a player destroyed without release still counts as
    // alive.
    return int(std::count_if(made.begin(), made.end(), [](const auto& r) { return !r->released; }));
}
