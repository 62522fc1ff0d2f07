/*
 * Plays story rings one after another. Each ring's owner's stories are loaded as one set; items
 * are then shown in turn, and unseen ones are reported without waiting. The progress bar is driven
 * through restartBar and the barRestarted signal. Moving past either end of a set goes to the next
 * or previous ring, and moving past the ends of the ring list closes the viewer, sending the
 * owners that were shown. Once closed, m_closed makes any further load or close do nothing.
 */
#include "story_viewer.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"

namespace {

// Sent without waiting: the member goes on watching whatever the answer.
QCoro::Task<> reportSeen(QPointer<LumbrelService> service, qint64 storyId, QString src)
{
    // Every exception is caught, so the detached task never ends with an error.
    try {
        co_await service->storySeen(storyId, src);
    } catch (...) {
        // A lost report only leaves the ring coloured until the next load.
    }
}

} // namespace

void StoryViewerController::setRings(const QVariantList& rings)
{
    // A variant that does not hold a StoryRing becomes a default-constructed one.
    m_rings.clear();
    for (const QVariant& ring : rings)
        m_rings.append(ring.value<StoryRing>());
    Q_EMIT ringsChanged();
}

void StoryViewerController::componentComplete()
{
    // The first ring loads from its first unseen item.
    m_ring = m_start;
    load(false);
}

void StoryViewerController::setRingList(const QList<StoryRing>& rings, int start)
{
    m_rings = rings;
    m_start = start;
    m_ring = start;
    Q_EMIT ringsChanged();
    Q_EMIT changed();
}

StoryItem StoryViewerController::item() const
{
    // While a set is loading, or with an index out of range, this gives an empty item.
    if (!m_set || m_index < 0 || m_index >= m_set->items.size())
        return {};
    return m_set->items.at(m_index);
}

QString StoryViewerController::mediaUrl() const
{
    const QString media = item().media;
    // With an empty media path, or without a session, the URL is empty.
    return media.isEmpty() || !m_session ? QString() : m_session->api()->abs(media);
}

QString StoryViewerController::itemKey() const
{
    if (!m_set || m_set->items.isEmpty())
        return {};
    const StoryItem current = item();
    // For example, video 7 on the third show gives "v7.3". m_shown grows on every show, so showing
    // the same item again still gives a new key.
    return (current.isVideo() ? QStringLiteral("v") : QStringLiteral("i")) + QString::number(current.id)
        + QLatin1Char('.') + QString::number(m_shown);
}

void StoryViewerController::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
}

void StoryViewerController::restartBar(int duration, bool running)
{
    m_barDuration = duration;
    m_barRunning = running;
    Q_EMIT barRestarted();
}

QCoro::Task<> StoryViewerController::load(bool fromEnd)
{
    if (!m_service || m_closed)
        co_return;
    // A ring index outside the list closes the viewer.
    if (m_ring < 0 || m_ring >= m_rings.size()) {
        close();
        co_return;
    }
    // The bar stops while loading, and the set is cleared, so item() is empty until the reply
    // arrives.
    restartBar(pictureMs, false);
    m_loading = true;
    m_set.reset();
    Q_EMIT changed();
    QPointer<StoryViewerController> self(this);
    StorySet loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_service->stories(m_rings.at(m_ring).owner);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply that arrives after closing, or after the controller is gone, is dropped.
    if (!self || m_closed)
        co_return;
    if (failure) {
        // Close first: a rules page opened by the report must not be what closes.
        QPointer<Session> session = m_session;
        QPointer<Navigator> navigator = m_navigator;
        close();
        if (session && navigator)
            Nav(session, navigator).showApiError(navigator.data(), failure);
        co_return;
    }
    // An empty set is skipped in the direction of travel; coming backwards (fromEnd) steps back
    // again.
    if (loaded.items.isEmpty()) {
        skipRing(fromEnd ? -1 : +1);
        co_return;
    }
    const auto unseen = std::find_if(loaded.items.cbegin(), loaded.items.cend(),
                                     [](const StoryItem& story) { return !story.seen; });
    // Coming backwards starts at the last item. Otherwise it starts at the first unseen item, or
    // at 0 when all are seen; for example, seen flags [true, true, false] give index 2.
    m_index = fromEnd ? int(loaded.items.size()) - 1
                      : (unseen == loaded.items.cend() ? 0 : int(unseen - loaded.items.cbegin()));
    m_set = std::move(loaded);
    m_loading = false;
    show();
}

void StoryViewerController::show()
{
    const StoryItem current = item();
    // Each owner is recorded once, in the order first shown; the list is sent with closeRequested.
    if (!m_seenOwners.contains(m_set->owner))
        m_seenOwners.append(m_set->owner);
    // Only unseen items in other members' sets are reported.
    if (!current.seen && !m_set->isMe && m_service)
        reportSeen(m_service, current.id, m_set->src);
    ++m_shown;
    Q_EMIT changed();
    // A video's bar waits at 0 for the video's own length.
    restartBar(pictureMs, !current.isVideo());
}

void StoryViewerController::videoLength(qint64 milliseconds)
{
    if (m_closed || !m_set || !item().isVideo() || milliseconds <= 0)
        return;
    // Clamped to int's maximum before the bar is started.
    restartBar(int(qMin<qint64>(milliseconds, std::numeric_limits<int>::max())), true);
}

void StoryViewerController::next()
{
    if (!m_set || m_closed)
        return;
    // Inside the set it steps forward; past the last item it moves to the next ring.
    if (m_index < m_set->items.size() - 1) {
        ++m_index;
        show();
        return;
    }
    skipRing(+1);
}

void StoryViewerController::prev()
{
    if (!m_set || m_closed)
        return;
    if (m_index > 0) {
        --m_index;
        show();
    } else if (m_ring > 0) {
        skipRing(-1);
    } else {
        show();
    }
}

void StoryViewerController::skipRing(int step)
{
    const int target = m_ring + step;
    // Stepping past either end of the ring list closes the viewer.
    if (target < 0 || target >= m_rings.size()) {
        close();
        return;
    }
    m_ring = target;
    load(step < 0);
}

void StoryViewerController::swipeEnded(double velocityY)
{
    // Only a swipe faster than closingSpeed closes; slower swipes leave the viewer open.
    if (velocityY > closingSpeed)
        close();
}

void StoryViewerController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The bar is restarted with the same duration but not running, which stops it where it is.
    restartBar(m_barDuration, false);
    Q_EMIT closeRequested(m_seenOwners);
}
