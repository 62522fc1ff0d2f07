/*
 * Turns a post's media list into what its carousel shows, and keeps the carousel page and the
 * double-tap heart. setPost replaces the post and sends the page back to 0 when it points past the
 * new list. setPage clamps every move into range. item builds one map per index, which the view
 * reads by "kind". doubleTap raises the heart, and a single-shot timer lowers it 700 ms later.
 */
#include "post_media.h"

#include "open_external.h"
#include "root.h"
#include "utils/vformat.h"

#include <QQmlEngine>
#include <QUrl>
#include <QUrlQuery>

// For embed "youtube" and an address ending in "/embed/abc?x=1", the id is "abc": the text after
// the last "/embed/", up to any "?". The result is the watch page with the query v=abc. Anything
// else takes the second branch, where the first player path is swapped for the plain page path and
// the id after it is kept. An address with neither comes back unchanged.
QString linkedVideoAddress(const QString& embed, const QString& address)
{
    const QString marker = QStringLiteral("/embed/");
    const qsizetype at = address.lastIndexOf(marker);
    if (embed == QLatin1String("youtube") && at >= 0) {
        const QString id = address.mid(at + marker.size()).section(QLatin1Char('?'), 0, 0);
        QUrl watch(QStringLiteral("https://www.youtube.com/watch"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("v"), id);
        watch.setQuery(query);
        return watch.toString(QUrl::FullyEncoded);
    }
    QString page = address;
    const QString player = QStringLiteral("player.vimeo.com/video/");
    const qsizetype vimeo = page.indexOf(player);
    if (vimeo >= 0)
        page.replace(vimeo, player.size(), QStringLiteral("vimeo.com/"));
    return page;
}

PostMediaController::PostMediaController(QObject* parent)
    : QObject(parent)
{
    m_heartTimer.setSingleShot(true);
    m_heartTimer.setInterval(700);
    // The timer dies with the view, so a heart never hides on a closed one.
    connect(&m_heartTimer, &QTimer::timeout, this, [this] { setHeart(false); });
}

void PostMediaController::setPost(const PostCard& post)
{
    m_post = post;
    Q_EMIT postChanged();
    // Checked after the signal. A page past the new last item falls back to 0. With no media,
    // count() is 0 and setPage(0) simply finds page 0 already set.
    if (m_page >= count())
        setPage(0);
}

void PostMediaController::setPage(int page)
{
    // Clamps to 0..count-1, and the upper bound is at least 0. With 3 items, page 5 becomes 2, so
    // next() on the last page emits nothing.
    page = qBound(0, page, qMax(0, count() - 1));
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void PostMediaController::setHeart(bool heart)
{
    if (m_heart == heart)
        return;
    m_heart = heart;
    Q_EMIT heartChanged();
}

QString PostMediaController::abs(const QString& path) const
{
    // Without a QML engine there is no root to ask, so the path is returned as given.
    auto* engine = qmlEngine(this);
    return engine ? LumbrelRoot::forEngine(engine)->api()->abs(path) : path;
}

QVariantMap PostMediaController::item(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const QString address = m_post.media.at(index);
    // The embed check comes before the video check. Every item of an embed post becomes a
    // linked-video view, with the thumbnail, made absolute, as its poster.
    if (m_post.isEmbed()) {
        const QString poster = m_post.thumb.isEmpty() ? QString() : abs(m_post.thumb);
        QVariantMap view = buildEmbed(linkedVideoAddress(m_post.embed, address), poster);
        view.insert(QStringLiteral("kind"), QStringLiteral("embed"));
        return view;
    }
    // Other video items load the video view with autoplay off and loop on.
    if (isVideoUrl(address)) {
        const QVariantMap properties{{QStringLiteral("url"), abs(address)},
                                     {QStringLiteral("poster"), m_post.thumb.isEmpty() ? QString() : abs(m_post.thumb)},
                                     {QStringLiteral("autoplay"), false},
                                     {QStringLiteral("loop"), true},
                                     {QStringLiteral("controls"), true}};
        return {{QStringLiteral("kind"), QStringLiteral("video")},
                {QStringLiteral("source"), QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/PostVideo.qml"))},
                {QStringLiteral("properties"), properties}};
    }
    return {{QStringLiteral("kind"), QStringLiteral("picture")}, {QStringLiteral("url"), abs(address)}};
}

void PostMediaController::doubleTap()
{
    // Linked videos take no double tap.
    if (m_post.isEmbed())
        return;
    Q_EMIT doubleTapped();
    setHeart(true);
    m_heartTimer.start();
}
