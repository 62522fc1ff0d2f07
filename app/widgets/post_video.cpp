/*
 * Drives one inline video through a player made by the video plug-in. start runs once, from
 * componentComplete, and opens the first player. open builds a player, connects its listener to
 * tick and hands it the sink, then initialises it asynchronously. That answer sets ready, or on
 * failure sets failed for the first open and dropped for later ones. tick turns an error after
 * readiness into one automatic resume, then into dropped. Each replaced player goes through
 * dropPlayer, which detaches and releases it before it is destroyed.
 */
#include "post_video.h"

#include <QQmlEngine>
#include <QTimer>
#include <QVideoSink>
#include <lumbrel_plugins/plugin_lookup.h>

namespace {

// Told apart by class name, not qobject_cast: the library then needs nothing
// of QtMultimedia at start, only once a video view loads it.
QVideoSink* asSink(QObject* object)
{
    // A null or unrelated object yields nullptr, which the player receives as no sink.
    return object && object->inherits("QVideoSink") ? static_cast<QVideoSink*>(object) : nullptr;
}

} // namespace

PostVideoController::PostVideoController(QObject* parent)
    : QObject(parent)
{
}

PostVideoController::~PostVideoController()
{
    dropPlayer();
}

void PostVideoController::setUrl(const QString& url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
}

void PostVideoController::setVideoSink(QObject* sink)
{
    if (m_sink == sink)
        return;
    m_sink = sink;
    // Without a player the sink is only kept; open hands m_sink to each new player.
    if (m_player)
        m_player->setVideoSink(asSink(sink));
    Q_EMIT videoSinkChanged();
}

bool PostVideoController::playing() const
{
    if (!m_player)
        return false;
    const auto state = m_player->state();
    // Buffering counts as playing, so playing stays true through a stall.
    return state == VideoPlayer::State::Playing || state == VideoPlayer::State::Buffering;
}

bool PostVideoController::buffering() const
{
    return m_player && m_player->state() == VideoPlayer::State::Buffering;
}

double PostVideoController::aspect() const
{
    const QSize size = m_player ? m_player->size() : QSize();
    // Until the player reports a size with both sides positive, the aspect is 1.0. This also
    // avoids dividing by zero.
    if (size.width() <= 0 || size.height() <= 0)
        return 1.0;
    return double(size.width()) / size.height();
}

VideoPlayerInterface* PostVideoController::players()
{
    // Looked up once and cached, and setPlayers fills it beforehand to skip the lookup. A null
    // result is looked up again on the next call.
    if (!m_players)
        m_players = lumbrel::plugins::findPlugin<VideoPlayerInterface>(qmlEngine(this));
    return m_players;
}

void PostVideoController::start()
{
    // Later calls do nothing, so only the opening attempt can set failed.
    if (m_started)
        return;
    m_started = true;
    open(0, m_autoplay, true);
}

void PostVideoController::open(qint64 position, bool play, bool first)
{
    auto* source = players();
    // With no plug-in or no address, no player is made. The flag set depends on first.
    if (!source || m_url.isEmpty()) {
        if (first)
            m_failed = true;
        else
            m_dropped = true;
        Q_EMIT changed();
        return;
    }
    // The old player goes first, so there is at most one player and its callbacks stop.
    dropPlayer();
    m_player = source->createPlayer(QUrl(m_url));
    VideoPlayer* player = m_player.get();
    // The callbacks hold a QPointer, so an answer that arrives after the controller is deleted
    // does nothing.
    QPointer<PostVideoController> self(this);
    player->setListener([self] {
        if (self)
            self->tick();
    });
    player->setVideoSink(asSink(m_sink));
    // The answer may belong to a player replaced meanwhile: only the current one counts.
    player->initialise([self, player, position, play, first](bool ok) {
        if (!self || self->m_player.get() != player)
            return;
        if (!ok) {
            if (first)
                self->m_failed = true;
            else
                self->m_dropped = true;
            Q_EMIT self->changed();
            return;
        }
        // Loop and seek are applied only once initialise succeeds.
        player->setLooping(self->m_loop);
        if (position > 0)
            player->seekTo(position);
        self->m_ready = true;
        self->m_dropped = false;
        Q_EMIT self->changed();
        if (first)
            Q_EMIT self->durationKnown(player->durationMs());
        // Checked again because the signals above run QML handlers that may replace the player or
        // destroy the controller.
        if (play && self && self->m_player.get() == player)
            player->play();
    });
}

void PostVideoController::tick()
{
    if (!m_player)
        return;
    // An Error state or any error text counts as lost.
    const bool lost = m_player->state() == VideoPlayer::State::Error || !m_player->errorText().isEmpty();
    // Errors before ready are the initialise answer's to report. A dropped video waits for resume.
    if (lost && m_ready && !m_dropped) {
        // m_retries is never reset, so a second loss at any point in the video's life marks it
        // dropped.
        if (m_retries < 1) {
            ++m_retries;
            resume();
        } else {
            m_dropped = true;
            Q_EMIT changed();
        }
        return;
    }
    Q_EMIT changed();
}

void PostVideoController::resume()
{
    // The position is read before the player goes; with no player the reopen starts at 0.
    const qint64 position = m_player ? m_player->positionMs() : 0;
    dropPlayer();
    m_ready = false;
    m_dropped = false;
    Q_EMIT changed();
    open(position, true, false);
}

void PostVideoController::dropPlayer()
{
    if (!m_player)
        return;
    m_player->setListener({});
    m_player->release();
    // We may be inside one of the player's own callbacks: destroy it later.
    std::shared_ptr<VideoPlayer> released(std::move(m_player));
    // The lambda's copy of the shared pointer keeps the player alive until the zero-delay timer
    // runs, and it is destroyed there.
    QTimer::singleShot(0, [released] {});
}

void PostVideoController::play()
{
    // Controls are ignored until initialise succeeds.
    if (m_player && m_ready)
        m_player->play();
}

void PostVideoController::pause()
{
    if (m_player && m_ready)
        m_player->pause();
}

void PostVideoController::seek(qint64 positionMs)
{
    // A negative position seeks to 0.
    if (m_player && m_ready)
        m_player->seekTo(qMax<qint64>(0, positionMs));
}

void PostVideoController::toggleMute()
{
    if (m_player && m_ready)
        m_player->setVolume(m_player->volume() == 0.0 ? 1.0 : 0.0);
}
