#include "fake_server.h"
#include "picture_cache.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class PictureCacheTest : public QObject {
    Q_OBJECT

    static QByteArray fetch(QNetworkAccessManager& network, const QString& url)
    {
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
        server.on("GET", "/media/p.jpg", {503, "busy", "text/plain", 0, {}});
        QTemporaryDir folder;
        PictureNetwork network(folder.path());
        fetch(network, server.origin() + "/media/p.jpg");
        server.on("GET", "/media/p.jpg", {200, "picture bytes", "image/jpeg", 0, {}});
        QCOMPARE(fetch(network, server.origin() + "/media/p.jpg"), QByteArray("picture bytes"));
        QCOMPARE(server.count("GET", "/media/p.jpg"), 2);
    }
};

QTEST_GUILESS_MAIN(PictureCacheTest)
#include "picture_cache_test.moc"
