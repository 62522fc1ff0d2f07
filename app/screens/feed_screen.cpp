/*
 * Backs the Home tab. reload fetches page 0, which brings the followed posts, the suggestions and
 * the story rings together, and loadMore appends further pages of followed posts. A reload counter
 * guards both: a reload's reply counts only if no later reload began, and a loadMore page is
 * dropped if a reload started after it was requested. open updates the chosen list after the post
 * page closes. watch marks rings as seen from the story viewer's answer, and addStory reloads
 * after a story is shared.
 */
#include "feed_screen.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

FeedScreenController::FeedScreenController(QObject* parent) : QObject(parent) {}

QString FeedScreenController::me() const
{
    return m_session ? m_session->usernameText() : QString();
}

bool FeedScreenController::showAddBubble() const
{
    const QString self = me();
    // The add bubble shows only while no ring belongs to the member. With no session, me() is
    // empty, so the bubble shows unless some ring has an empty owner.
    return std::none_of(m_rings.cbegin(), m_rings.cend(), [&](const StoryRing& r) { return r.owner == self; });
}

QString FeedScreenController::ringLabel(int index, const QString& lang) const
{
    if (index < 0 || index >= m_rings.size())
        return {};
    return m_rings[index].owner == me() ? translate(QStringLiteral("Your story"), lang) : m_rings[index].name;
}

QString FeedScreenController::emptyText() const
{
    return m_followingCount != 0 ? QStringLiteral("No posts yet from the people you follow.")
                                 : QStringLiteral("Follow people to see their posts here. Find them in Discover.");
}

PostListModel* FeedScreenController::listNamed(const QString& list)
{
    // Any name other than "suggested" falls back to the followed posts, so an unknown name acts on
    // that list.
    return list == QLatin1String("suggested") ? &m_suggested : &m_posts;
}

void FeedScreenController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

void FeedScreenController::reload()
{
    runReload();
}

QCoro::Task<> FeedScreenController::runReload()
{
    if (!m_service)
        co_return;
    m_loading = true;
    // The old error is cleared at the start, so a retry hides its message while it loads.
    m_error.clear();
    Q_EMIT changed();
    // Only the latest reload may fill the lists, whichever reply comes last.
    const int generation = ++m_reloadGeneration;
    const auto page = co_await guarded(this, m_service->feed(0), [this, generation](std::exception_ptr failure) {
        if (generation != m_reloadGeneration)
            return;
        m_loading = false;
        m_error = QStringLiteral("Could not reach the server. Check your internet connection.");
        Q_EMIT changed();
        showError(failure);
    });
    if (!page || generation != m_reloadGeneration)
        co_return;
    m_posts.reset(page->items);
    m_suggested.reset(page->discover);
    m_rings = page->stories;
    m_followingCount = page->followingCount;
    m_hasMore = page->hasMore;
    // The page counter restarts at 0 because this reply is page 0, so the next loadMore asks for
    // page 1.
    m_page = 0;
    m_loading = false;
    Q_EMIT changed();
}

void FeedScreenController::loadMore()
{
    runLoadMore();
}

QCoro::Task<> FeedScreenController::runLoadMore()
{
    // Only one loadMore runs at a time. A reload does not clear m_loadingMore, so the older
    // request still ends it.
    if (m_loadingMore || !m_service)
        co_return;
    m_loadingMore = true;
    Q_EMIT changed();
    // A page asked for before a reload belongs to the list the reload replaced.
    const int generation = m_reloadGeneration;
    const auto page = co_await guarded(this, m_service->feed(m_page + 1), [this, generation](std::exception_ptr failure) {
        // Stale or not, a failed loadMore clears its own flag, since no newer request owns
        // m_loadingMore. Only a current failure is shown.
        if (generation == m_reloadGeneration)
            showError(failure);
        m_loadingMore = false;
        Q_EMIT changed();
    });
    if (!page)
        co_return;
    // For example, loadMore requests page 3 under generation 2, then a reload makes it 3 and
    // resets the page to 0. The old page arrives and is dropped, while loadingMore still clears.
    if (generation == m_reloadGeneration) {
        m_posts.append(page->items);
        m_hasMore = page->hasMore;
        ++m_page;
    }
    m_loadingMore = false;
    Q_EMIT changed();
}

void FeedScreenController::open(const QString& list, int index)
{
    runOpen(list, index);
}

QCoro::Task<> FeedScreenController::runOpen(QString list, int index)
{
    PostListModel* model = listNamed(list);
    if (!m_navigator || !m_session || index < 0 || index >= model->rowCount())
        co_return;
    QPointer<FeedScreenController> self(this);
    // The key is read before the await so the post can be found again even if a reload reorders or
    // replaces the list.
    const QString key = model->key(model->posts().at(index));
    const auto result = co_await Nav(m_session, m_navigator).openPost(self.data(), model->posts().at(index));
    if (!self)
        co_return;
    // The list may have been reloaded while the post was open.
    const int row = model->rowOf(key, index);
    if (row < 0)
        co_return;
    if (result)
        model->replace(row, *result);
    else
        model->remove(row);
}

void FeedScreenController::store(const QString& list, int index, const QVariant& post)
{
    // Only a PostCard variant is stored, and any other value from QML is ignored.
    if (post.metaType() == QMetaType::fromType<PostCard>())
        listNamed(list)->store(index, post.value<PostCard>());
}

void FeedScreenController::watch(int index)
{
    runWatch(index);
}

QCoro::Task<> FeedScreenController::runWatch(int index)
{
    if (!m_navigator || !m_session || index < 0 || index >= m_rings.size())
        co_return;
    QPointer<FeedScreenController> self(this);
    const QSet<QString> seen = co_await Nav(m_session, m_navigator).openStories(self.data(), m_rings, index);
    // An empty seen set changes nothing, so changed does not fire.
    if (!self || seen.isEmpty())
        co_return;
    QList<StoryRing> rings;
    // ring is a copy, so m_rings stays untouched until the whole new list replaces it at once.
    for (StoryRing ring : std::as_const(m_rings)) {
        if (seen.contains(ring.owner))
            ring.unseen = false;
        rings.append(ring);
    }
    m_rings = rings;
    Q_EMIT changed();
}

void FeedScreenController::addStory()
{
    runAddStory();
}

QCoro::Task<> FeedScreenController::runAddStory()
{
    if (!m_navigator)
        co_return;
    QPointer<FeedScreenController> self(this);
    const QVariant shared = co_await m_navigator->push(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/NewStoryScreen.qml")));
    // Only an explicit true from the pushed page counts as shared, so closing it any other way
    // does not reload.
    if (self && shared == QVariant(true))
        co_await runReload();
}
