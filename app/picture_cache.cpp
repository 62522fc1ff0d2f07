#include "picture_cache.h"
#include "shared_picture_reply.h"

#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace {

// Keeps every picture for a month even when the server gives it no lifetime,
// so a later start shows it without asking again.
class PictureDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override
    {
        QNetworkCacheMetaData kept(metaData);
        if (!kept.expirationDate().isValid())
            kept.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        return QNetworkDiskCache::prepare(kept);
    }
};

} // namespace

PictureNetwork::PictureNetwork(const QString& cacheDirectory, QObject* parent) : QNetworkAccessManager(parent)
{
    auto* cache = new PictureDiskCache(this);
    cache->setCacheDirectory(cacheDirectory);
    cache->setMaximumCacheSize(cacheBytes);
    setCache(cache);
}

QNetworkReply* PictureNetwork::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data)
{
    QNetworkRequest cached(request);
    // A picture address never changes its content: take a stored copy
    // without asking the server again.
    if (op == GetOperation)
        cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    cached.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    // Qt Quick asks to pipeline every picture request. When a picture still
    // on its way is cancelled (its view was recycled or resized), the answers
    // queued behind it on that connection are handed to the wrong requests:
    // one member's face arrived as another's, and was kept in the cache.
    cached.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);
    if (op != GetOperation)
        return QNetworkAccessManager::createRequest(op, cached, data);
    const QUrl url = request.url();
    std::shared_ptr<PictureTransfer>& transfer = m_onTheirWay[url];
    if (!transfer) {
        QNetworkReply* source = QNetworkAccessManager::createRequest(op, cached, data);
        transfer = SharedPictureReply::follow(source);
        connect(source, &QNetworkReply::finished, this, [this, url] { m_onTheirWay.remove(url); });
    }
    return new SharedPictureReply(transfer, request, this);
}

QString PictureNetworkFactory::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
}

QNetworkAccessManager* PictureNetworkFactory::create(QObject* parent)
{
    return new PictureNetwork(defaultDirectory(), parent);
}
