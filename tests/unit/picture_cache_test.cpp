/*
 * Checks PictureNetwork, a QNetworkAccessManager built over a cache folder. Successful picture
 * downloads are kept on disk and reused by a later instance over the same folder, and failed
 * replies are not kept. Concurrent requests for one URL share a single download, which still
 * reaches the cache when every reply is aborted. Each test counts GETs on the FakeServer to tell a
 * network fetch from a cache hit. It uses hold() and release() to keep a download in flight while
 * replies start or are aborted.
 */
#include "fake_server.h"
#include "picture_cache.h"

#include <QAbstractNetworkCache>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class PictureCacheTest : public QObject {
    Q_OBJECT

    static QByteArray fetch(QNetworkAccessManager& network, const QString& url)
    {
        // Waits up to five seconds on finished and returns whatever body arrived, so a timeout
        // yields a short body that the callers' comparisons reject.
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

private Q_SLOTS:
    void aSecondRunReadsPicturesFromDisk()
    {
        FakeServer server;
        server.on("GET", "/media/p.jpg", {200, "picture bytes", "image/jpeg", 0, {}});
        QTemporaryDir folder;
        {
            // The inner block destroys the first manager before the second opens the same folder,
            // so the second can only get the bytes from disk, and a count of 1 proves it made no
            // request.
            PictureNetwork firstRun(folder.path());
            QCOMPARE(fetch(firstRun, server.origin() + "/media/p.jpg"), QByteArray("picture bytes"));
        }
        PictureNetwork secondRun(folder.path());
        QCOMPARE(fetch(secondRun, server.origin() + "/media/p.jpg"), QByteArray("picture bytes"));
        QCOMPARE(server.count("GET", "/media/p.jpg"), 1);
    }

    void failuresAreNotKept()
    {
        FakeServer server;
        // If this 503 were cached, the next fetch would return "busy" without a request; a count
        // of 2 shows it was dropped.
        server.on("GET", "/media/p.jpg", {503, "busy", "text/plain", 0, {}});
        QTemporaryDir folder;
        PictureNetwork network(folder.path());
        fetch(network, server.origin() + "/media/p.jpg");
        server.on("GET", "/media/p.jpg", {200, "picture bytes", "image/jpeg", 0, {}});
        QCOMPARE(fetch(network, server.origin() + "/media/p.jpg"), QByteArray("picture bytes"));
        QCOMPARE(server.count("GET", "/media/p.jpg"), 2);
    }

    // A face scrolled out and back while its picture is on its way: the
    // second view joins the first download, and a view that gave up does
    // not stop it from reaching the disk cache.
    void aPictureOnItsWayIsFetchedOnce()
    {
        FakeServer server;
        server.on("GET", "/media/p.jpg", {200, "picture bytes", "image/jpeg", 0, {}});
        // Nothing is sent until release(), which keeps the download in flight while replies are
        // aborted and started.
        server.hold("GET", "/media/p.jpg");
        QTemporaryDir folder;
        PictureNetwork network(folder.path());
        const QUrl url(server.origin() + "/media/p.jpg");

        QNetworkReply* given = network.get(QNetworkRequest(url));
        // Waits until the server has seen the request, so the abort lands mid-download rather than
        // before it starts.
        QTRY_COMPARE(server.count("GET", "/media/p.jpg"), 1);
        given->abort();
        // abort() finishes the given reply at once, with OperationCanceledError.
        QVERIFY(given->isFinished());
        QCOMPARE(given->error(), QNetworkReply::OperationCanceledError);
        given->deleteLater();

        // Both replies are requested while the held download is still pending; the final count of
        // 1 shows they join it rather than starting new requests.
        QNetworkReply* first = network.get(QNetworkRequest(url));
        QNetworkReply* second = network.get(QNetworkRequest(url));
        QSignalSpy firstDone(first, &QNetworkReply::finished), secondDone(second, &QNetworkReply::finished);
        server.release();
        QTRY_VERIFY(firstDone.count() == 1 && secondDone.count() == 1);
        for (QNetworkReply* reply : {first, second}) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QString("image/jpeg"));
            QCOMPARE(reply->readAll(), QByteArray("picture bytes"));
            reply->deleteLater();
        }

        // Asked for after it arrived: from the disk cache.
        QCOMPARE(fetch(network, url.toString()), QByteArray("picture bytes"));
        // Still one request after a third fetch, so the picture came from the disk cache.
        QCOMPARE(server.count("GET", "/media/p.jpg"), 1);
    }

    void aPictureEveryViewGaveUpOnStillReachesTheCache()
    {
        FakeServer server;
        server.on("GET", "/media/p.jpg", {200, "picture bytes", "image/jpeg", 0, {}});
        server.hold("GET", "/media/p.jpg");
        QTemporaryDir folder;
        const QString url = server.origin() + "/media/p.jpg";
        {
            PictureNetwork network(folder.path());
            QNetworkReply* given = network.get(QNetworkRequest(QUrl(url)));
            QTRY_COMPARE(server.count("GET", "/media/p.jpg"), 1);
            given->abort();
            // The only reply is deleted outright, so no reply is left waiting when release() lets
            // the download finish.
            delete given;
            server.release();
            // Waits for the cache entry to become valid before the manager is destroyed, so
            // nextRun finds it on disk.
            QTRY_VERIFY(network.cache()->metaData(QUrl(url)).isValid());
        }
        PictureNetwork nextRun(folder.path());
        QCOMPARE(fetch(nextRun, url), QByteArray("picture bytes"));
        QCOMPARE(server.count("GET", "/media/p.jpg"), 1);
    }
};

QTEST_GUILESS_MAIN(PictureCacheTest)
#include "picture_cache_test.moc"
