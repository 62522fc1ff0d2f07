/*
 * Loads the Discover grid page by page for QML and keeps it consistent across overlapping
 * requests. A reset load or a search raises a generation counter, and any reply or failure that
 * carries an older generation is ignored, so a slow first page of an earlier query cannot
 * overwrite a newer one. Opening a post awaits the post page, then finds the post again by key. It
 * replaces the post with the returned version, or removes it when nothing comes back.
 */
#include "discover_screen.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

QString DiscoverScreenController::emptyText() const
{
    return m_query.isEmpty() ? QStringLiteral("No posts yet.") : QStringLiteral("No posts match your search.");
}

void DiscoverScreenController::load(bool reset)
{
    runLoad(reset);
}

QCoro::Task<> DiscoverScreenController::runLoad(bool reset)
{
    if (!m_service)
        co_return;
    m_loading = true;
    Q_EMIT changed();
    // Only resets advance the generation, and a next-page load shares the current one, so a search
    // started meanwhile voids it. For example, page 2 is requested under generation 3, then a
    // search makes it 4, so the page-2 reply carries 3 and is discarded.
    const int generation = reset ? ++m_generation : m_generation;
    const int page = reset ? 0 : m_page + 1;
    const auto reply = co_await guarded(this, m_service->discover(page, m_query), [this, generation](std::exception_ptr failure) {
        // A stale failure leaves the loading flag as the newer request set it and shows no error.
        if (generation != m_generation)
            return;
        m_loading = false;
        Q_EMIT changed();
        Nav(m_session, m_navigator).showApiError(this, failure);
    });
    // A page of a grid that a newer search replaced is of no use.
    if (!reply || generation != m_generation)
        co_return;
    if (reset)
        m_posts.reset(reply->items);
    else
        m_posts.append(reply->items);
    m_page = page;
    m_hasMore = reply->hasMore;
    m_loading = false;
    Q_EMIT changed();
}

void DiscoverScreenController::search(const QString& text)
{
    runSearch(text);
}

QCoro::Task<> DiscoverScreenController::runSearch(QString text)
{
    m_query = text.trimmed();
    Q_EMIT changed();
    co_await runLoad(true);
}

void DiscoverScreenController::open(int index)
{
    runOpen(index);
}

QCoro::Task<> DiscoverScreenController::runOpen(int index)
{
    if (!m_navigator || !m_session || index < 0 || index >= m_posts.rowCount())
        co_return;
    QPointer<DiscoverScreenController> self(this);
    // The key is taken before the await so the post can be found even if rows shift while it is
    // open.
    const QString key = m_posts.key(m_posts.posts().at(index));
    const auto result = co_await Nav(m_session, m_navigator).openPost(self.data(), m_posts.posts().at(index));
    if (!self)
        co_return;
    // The grid may have been searched again while the post was open.
    const int row = m_posts.rowOf(key, index);
    if (row < 0)
        co_return;
    if (result)
        m_posts.replace(row, *result);
    else
        m_posts.remove(row);
}
