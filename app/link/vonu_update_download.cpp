#include "vonu_update_download.h"

#include "link/vonu_release_trust.h"
#include "process_tuning.h"
#include "link/vonu_update.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Network buffering is bounded so that a fast server cannot fill memory
// faster than the disk takes the body.
constexpr qint64 readBuffer = 1 << 20;
constexpr qsizetype pieceSize = 256 << 10;

// Older archives, their ".part" and ".log" files, and a ".part" of this very
// archive left by an interrupted download. Scripts stay.
void cleanUp(QDir folder, const QString& name)
{
    const QString prefix = QLatin1String(vonuSelfId) + QLatin1Char('-');
    for (const QString& file : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        if (file != name && !file.endsWith(QLatin1String(".ps1")))
            folder.remove(file);
}

bool trusted(const QByteArray& digest, const VonuUpdate& update, const QByteArray& releaseKey)
{
    return vonuReleaseTrusted(digest, update.digest, update.sig, releaseKey);
}

// Hashes the pieces on a thread of its own, so that the digest keeps pace
// with the download instead of adding to its time. The pieces pass through a
// few buffers made once (allocating each piece anew costs more than the
// download under the process's memory settings); when all are with the
// hashing thread, the download waits for one.
class DigestWorker {
public:
    DigestWorker()
    {
        for (int slot = 0; slot < bufferCount; ++slot) {
            m_buffers[slot].resize(pieceSize);
            m_free.push_back(slot);
        }
        m_worker = std::thread([this] { run(); });
    }
    ~DigestWorker() { result(); }

    // A buffer of pieceSize bytes to fill.
    int take()
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return !m_free.empty(); });
        const int slot = m_free.front();
        m_free.pop_front();
        return slot;
    }
    char* data(int slot) { return m_buffers[slot].data(); }
    // Hashes the first `length` bytes of the buffer, then frees it.
    void add(int slot, qint64 length)
    {
        std::lock_guard lock(m_mutex);
        m_lengths[slot] = length;
        m_full.push_back(slot);
        m_work.notify_one();
    }
    void giveBack(int slot)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(slot);
    }
    // Waits for the pieces given so far; nothing may be added afterwards.
    QByteArray result()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_work.notify_one();
        if (m_worker.joinable())
            m_worker.join();
        return m_result;
    }

private:
    void run()
    {
        VonuDigest digest;
        for (;;) {
            int slot = 0;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return !m_full.empty() || m_closed; });
                if (m_full.empty())
                    break;
                slot = m_full.front();
                m_full.pop_front();
            }
            digest.add(QByteArrayView(m_buffers[slot].data(), m_lengths[slot]));
            {
                std::lock_guard lock(m_mutex);
                m_free.push_back(slot);
            }
            m_room.notify_one();
        }
        m_result = digest.result();
    }

    static constexpr int bufferCount = 8;
    std::array<std::vector<char>, bufferCount> m_buffers;
    std::array<qint64, bufferCount> m_lengths{};
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<int> m_free;
    std::deque<int> m_full;
    bool m_closed = false;
    QByteArray m_result;
    std::thread m_worker;
};

// What one download has seen so far; written to by the reply's signals.
struct Transfer {
    QFile file;
    DigestWorker hash;
    qint64 total = 0;
    qint64 received = 0;
    bool started = false;
    QString failure;
};

// Ends a reply from the event loop: its end resumes the download, which must
// not happen inside the reply's own signals.
void stop(QNetworkReply* reply)
{
    QTimer::singleShot(0, reply, [reply] {
        // A reply that failed meanwhile ends by itself.
        if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    });
}

// Stops a reply that its download left behind unfinished.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (reply && reply->isRunning()) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
};

} // namespace

QString vonuUpdatesFolder()
{
    return QDir::tempPath() + QStringLiteral("/vonu_updates");
}

QString vonuArchiveName(const QString& zip)
{
    const QUrl url(zip, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    // The last segment as written, then decoded: an escaped separator in it
    // is refused, not taken as a folder.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return {};
    return name;
}

QCoro::Task<QString> vonuDownloadArchive(QNetworkAccessManager* network, VonuUpdate update, QString folder,
                                         QByteArray releaseKey, VonuDownloadLimits limits,
                                         std::function<void(double)> progress)
{
    const QString name = vonuArchiveName(update.zip);
    if (name.isEmpty())
        throw VonuDownloadError("bad archive address");
    if (!QDir().mkpath(folder))
        throw VonuDownloadError("no updates folder");
    const QDir dir(folder);
    cleanUp(dir, name);
    const QString target = dir.filePath(name);
    const QFileInfo existing(target);
    if (existing.isFile() && (update.size == 0 || existing.size() == update.size)) {
        if (trusted(vonuFileDigest(target), update, releaseKey))
            co_return target;
        // Not what was published: fetched again below.
        QFile::remove(target);
    }

    const QString partial = target + QStringLiteral(".part");
    Transfer transfer;
    transfer.file.setFileName(partial);
    if (!transfer.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw VonuDownloadError("cannot write the archive");

    const BulkWorkMemory bulk;
    QNetworkRequest request{QUrl(update.zip)};
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(limits.silence.count()));
    QNetworkReply* reply = network->get(request);
    reply->setReadBufferSize(readBuffer);
    const ReplyGuard guard{reply};
    // Connections live with this frame: a download given up by its owner
    // never calls into a frame that is gone.
    QObject frame;
    QTimer noResponse;
    noResponse.setSingleShot(true);
    QObject::connect(&noResponse, &QTimer::timeout, &frame, [reply, &transfer] {
        transfer.failure = QStringLiteral("no response");
        stop(reply);
    });
    noResponse.start(limits.response);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &noResponse, &QTimer::stop);

    const auto begin = [reply, &transfer, &update] {
        transfer.started = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // No status at all is a network failure, which the reply reports.
        if (status != 200 && status != 0) {
            transfer.failure = QStringLiteral("HTTP %1").arg(status);
            stop(reply);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        transfer.total = length.isValid() ? length.toLongLong() : update.size;
    };
    // The body goes to disk piece by piece as it arrives; it is never held whole.
    QObject::connect(reply, &QIODevice::readyRead, &frame, [reply, &transfer, &progress, &noResponse, begin] {
        noResponse.stop();
        if (!transfer.started)
            begin();
        for (;;) {
            const int slot = transfer.hash.take();
            char* piece = transfer.hash.data(slot);
            const qint64 read = reply->read(piece, pieceSize);
            if (read <= 0 || !transfer.failure.isEmpty()) {
                transfer.hash.giveBack(slot);
                if (read <= 0)
                    break;
                continue;
            }
            if (transfer.file.write(piece, read) != read) {
                transfer.hash.giveBack(slot);
                transfer.failure = QStringLiteral("cannot write the archive");
                stop(reply);
                continue;
            }
            transfer.received += read;
            transfer.hash.add(slot, read);
        }
        if (transfer.failure.isEmpty() && transfer.total > 0 && progress)
            progress(double(transfer.received) / double(transfer.total));
    });
    co_await reply;
    reply->deleteLater();
    noResponse.stop();
    if (transfer.failure.isEmpty() && !transfer.started)
        begin();
    transfer.file.close();

    QString failure = transfer.failure;
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    else if (failure.isEmpty() && update.size > 0 && transfer.received != update.size)
        failure = QStringLiteral("incomplete download");
    else if (failure.isEmpty() && !trusted(transfer.hash.result(), update, releaseKey))
        failure = QStringLiteral("archive not trusted");
    if (!failure.isEmpty()) {
        QFile::remove(partial);
        throw VonuDownloadError(failure.toStdString());
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        throw VonuDownloadError("cannot keep the archive");
    co_return target;
}
