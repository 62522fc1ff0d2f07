/*
 * Backs the Reels tab. ReelListModel holds the reels and exposes each one under the roles reel and
 * key. ReelsScreenController loads pages into that model, resetting it for page 0 and appending
 * for later pages. Each ReelPageController fetches its reel's play record at componentComplete.
 * While active, it turns that record into a media map for either a video player or an embed. Its
 * like count and state are taken from the server's replies.
 */
#include "reels_screen.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "widgets/open_external.h"

#include <QUrl>

int ReelListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_reels.size());
}

QVariant ReelListModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects invalid and out-of-range indexes, which then get an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Reel& reel = m_reels.at(index.row());
    switch (role) {
    case ReelRole: return QVariant::fromValue(reel);
    // For example, src "a" and id 42 give the key "a/42".
    case KeyRole: return reel.src + QLatin1Char('/') + QString::number(reel.id);
    default: return {};
    }
}

QHash<int, QByteArray> ReelListModel::roleNames() const
{
    return {{ReelRole, "reel"}, {KeyRole, "key"}};
}

void ReelListModel::reset(const QList<Reel>& reels)
{
    beginResetModel();
    m_reels = reels;
    endResetModel();
}

void ReelListModel::append(const QList<Reel>& reels)
{
    // An empty append is skipped, because the range would end before it starts (first = size, last
    // = size - 1).
    if (reels.isEmpty())
        return;
    // For example, 10 rows plus 5 new reels inserts rows 10 through 14.
    beginInsertRows({}, int(m_reels.size()), int(m_reels.size() + reels.size() - 1));
    m_reels.append(reels);
    endInsertRows();
}

void ReelsScreenController::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void ReelsScreenController::load(bool next)
{
    runLoad(next);
}

QCoro::Task<> ReelsScreenController::runLoad(bool next)
{
    if (!m_service)
        co_return;
    // m_page changes only on success, so a failed request for the next page asks for the same
    // number again next time.
    const int page = next ? m_page + 1 : 0;
    const auto reply = co_await guarded(this, m_service->reels(page), [this](std::exception_ptr failure) {
        m_loading = false;
        Q_EMIT changed();
        Nav(m_session, m_navigator).showApiError(this, failure);
    });
    if (!reply)
        co_return;
    if (next)
        m_reels.append(reply->items);
    else
        m_reels.reset(reply->items);
    m_hasMore = reply->hasMore;
    m_page = page;
    m_loading = false;
    Q_EMIT changed();
}

void ReelsScreenController::settled(int index)
{
    // The next page loads once the view rests on one of the last two rows; with 10 rows, that is
    // index 8 or 9.
    if (m_hasMore && index >= m_reels.rowCount() - 2)
        load(true);
}

void ReelPageController::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT changed();
    updateMedia();
}

QString ReelPageController::abs(const QString& path) const
{
    // Without a session or api, the path is returned as given.
    return m_session && m_session->api() ? m_session->api()->abs(path) : path;
}

QString ReelPageController::poster() const
{
    return abs(m_reel.thumb);
}

QVariantMap ReelPageController::mediaFor() const
{
    // Without a play record, or while inactive, the map is empty, so leaving the tab takes the
    // player away and the poster alone shows.
    if (!m_play || !m_active)
        return {};
    // A file with a URL plays in PostVideo. Anything else becomes an embed built from the watch
    // URL.
    if (m_play->isFile() && !m_play->url.isEmpty()) {
        const QVariantMap properties{{QStringLiteral("url"), abs(m_play->url)},
                                     {QStringLiteral("poster"), poster()},
                                     {QStringLiteral("autoplay"), true},
                                     {QStringLiteral("loop"), true},
                                     {QStringLiteral("controls"), true}};
        return {{QStringLiteral("source"), QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/PostVideo.qml"))},
                {QStringLiteral("properties"), properties}};
    }
    return buildEmbed(m_play->watchUrl, poster());
}

void ReelPageController::updateMedia()
{
    QVariantMap media = mediaFor();
    // Both setActive and fetch call this. When the recomputed map equals the stored one, no signal
    // is emitted and the view is kept.
    if (media == m_media)
        return;
    m_media = std::move(media);
    Q_EMIT mediaChanged();
}

void ReelPageController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

QCoro::Task<> ReelPageController::fetch()
{
    if (!m_service)
        co_return;
    // On failure the page keeps its poster.
    const auto play = co_await guarded(this, m_service->reelPlay(m_reel), [this](std::exception_ptr failure) {
        showError(failure);
    });
    if (!play)
        co_return;
    // If the page is already active when the record arrives, updateMedia below brings in the
    // player at once.
    m_play = *play;
    m_liked = play->liked;
    m_likes = play->likes;
    Q_EMIT changed();
    updateMedia();
}

void ReelPageController::like()
{
    runLike();
}

QCoro::Task<> ReelPageController::runLike()
{
    if (!m_service || m_liking)
        co_return;
    m_liking = true;
    // On failure the flag is cleared so that another tap can try again.
    const auto result = co_await guarded(this, m_service->likeReel(m_reel), [this](std::exception_ptr failure) {
        m_liking = false;
        showError(failure);
    });
    if (!result)
        co_return;
    m_liking = false;
    // The server's liked flag and count replace the local ones; nothing is toggled locally.
    m_liked = result->liked;
    m_likes = result->likes;
    Q_EMIT changed();
}

void ReelPageController::openChannel()
{
    if (m_navigator)
        Nav(m_session, m_navigator).openProfile(this, m_reel.owner);
}
