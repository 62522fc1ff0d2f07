/*
 * Lets several network replies share one picture download. follow attaches to the real reply and
 * gathers its bytes, headers and final error in a shared PictureTransfer, passing each step on to
 * every watching SharedPictureReply. Each SharedPictureReply registers as a watcher, keeps its own
 * read offset into the shared bytes, and replays what had already arrived on the next turn of the
 * event loop. Aborting one reply only drops it from the watchers; the source keeps running.
 */
#include "shared_picture_reply.h"

#include <QTimer>
#include <cstring>

namespace {

// These attributes are mirrored from the source into each shared reply; headers are copied
// separately as raw pairs.
constexpr QNetworkRequest::Attribute kCopiedAttributes[] = {
    QNetworkRequest::HttpStatusCodeAttribute,     QNetworkRequest::HttpReasonPhraseAttribute,
    QNetworkRequest::RedirectionTargetAttribute,  QNetworkRequest::SourceIsFromCacheAttribute,
    QNetworkRequest::ConnectionEncryptedAttribute,
};

void takeHeadersOf(PictureTransfer& transfer, QNetworkReply* source)
{
    // Cleared first because both metaDataChanged and finished call this; without it the attributes
    // would pile up as duplicates.
    transfer.attributes.clear();
    for (auto attribute : kCopiedAttributes)
        transfer.attributes.append({attribute, source->attribute(attribute)});
    transfer.headers = source->rawHeaderPairs();
}

template<typename Each>
void forEachWatcher(PictureTransfer& transfer, Each each)
{
    // A watcher may be deleted by what it tells; walk a copy.
    const auto watchers = transfer.watchers;
    for (const auto& watcher : watchers)
        if (watcher)
            each(watcher.data());
}

} // namespace

std::shared_ptr<PictureTransfer> SharedPictureReply::follow(QNetworkReply* source)
{
    auto transfer = std::make_shared<PictureTransfer>();
    transfer->source = source;
    // The connections keep the transfer alive until the source is gone.
    QObject::connect(source, &QNetworkReply::metaDataChanged, source, [transfer] {
        takeHeadersOf(*transfer, transfer->source);
        forEachWatcher(*transfer, [](SharedPictureReply* r) { r->takeHeaders(); });
    });
    QObject::connect(source, &QNetworkReply::readyRead, source, [transfer] {
        // Bytes are appended and never dropped, so a reply made later still reads the picture from
        // offset zero.
        transfer->data += transfer->source->readAll();
        forEachWatcher(*transfer, [](SharedPictureReply* r) { r->grow(); });
    });
    QObject::connect(source, &QNetworkReply::finished, source, [transfer] {
        QNetworkReply* source = transfer->source;
        transfer->data += source->readAll();
        takeHeadersOf(*transfer, source);
        transfer->error = source->error();
        transfer->errorString = source->errorString();
        transfer->done = true;
        forEachWatcher(*transfer, [](SharedPictureReply* r) { r->end(); });
        // Deleted later rather than now, since this runs inside the source's own finished
        // emission.
        source->deleteLater();
    });
    return transfer;
}

SharedPictureReply::SharedPictureReply(std::shared_ptr<PictureTransfer> transfer, const QNetworkRequest& request,
                                       QObject* parent)
    : QNetworkReply(parent), m_transfer(std::move(transfer))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_transfer->watchers.append(this);
    // Whoever asked connects to this reply after it is returned: what the
    // transfer already has is told on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        // A reply that was aborted or ended by a source event before this turn has nothing left to
        // report.
        if (isFinished())
            return;
        takeHeaders();
        if (m_transfer->done)
            end();
        else if (!m_transfer->data.isEmpty())
            grow();
    });
}

void SharedPictureReply::takeHeaders()
{
    for (const auto& [attribute, value] : std::as_const(m_transfer->attributes))
        setAttribute(attribute, value);
    for (const auto& [name, value] : std::as_const(m_transfer->headers))
        setRawHeader(name, value);
    Q_EMIT metaDataChanged();
}

void SharedPictureReply::grow()
{
    // The total is unknown (-1); the received count is every byte of the transfer, not only this
    // reply's unread ones.
    Q_EMIT downloadProgress(m_transfer->data.size(), -1);
    Q_EMIT readyRead();
}

void SharedPictureReply::end()
{
    if (isFinished())
        return;
    takeHeaders();
    // The error is set before finished, so listeners of errorOccurred and finished both see it; a
    // successful reply gets one last readyRead for bytes not yet read.
    if (m_transfer->error != NoError) {
        setError(m_transfer->error, m_transfer->errorString);
        setFinished(true);
        Q_EMIT errorOccurred(m_transfer->error);
    } else {
        setFinished(true);
        if (bytesAvailable() > 0)
            Q_EMIT readyRead();
    }
    Q_EMIT finished();
}

void SharedPictureReply::abort()
{
    if (isFinished())
        return;
    // The transfer goes on for the others and for the disk cache.
    m_transfer->watchers.removeAll(this);
    setError(OperationCanceledError, tr("Operation canceled"));
    setFinished(true);
    Q_EMIT errorOccurred(OperationCanceledError);
    Q_EMIT finished();
}

qint64 SharedPictureReply::bytesAvailable() const
{
    return m_transfer->data.size() - m_read + QIODevice::bytesAvailable();
}

qint64 SharedPictureReply::readData(char* data, qint64 maxSize)
{
    // Reads from this reply's own offset: with 10 bytes in the transfer, m_read 4 and maxSize 100,
    // it copies 6 bytes.
    const qint64 n = qMin(maxSize, qint64(m_transfer->data.size()) - m_read);
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_transfer->data.constData() + m_read, size_t(n));
    m_read += n;
    return n;
}
