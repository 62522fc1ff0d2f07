/*
 * Sets up one app against a started server with a fake file selector that answers the pick with
 * two images written into a temporary folder. Each picture is kept as the bytes saved to disk, so
 * what the server later serves can be compared with it byte for byte. The slot reorders the picks
 * with the keyboard and publishes them. It then checks the post's page and the feed's first card.
 */
#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "fake_file_selector.h"
#include "server_process.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// The demo member picks two pictures, makes the second the cover, publishes
// them with a caption, and finds the post on its page and at the top of the
// feed with that cover first, all against the real server.
class NewPostEndToEndTest : public QObject {
    Q_OBJECT

    static QByteArray picture(const QString& path, Qt::GlobalColor colour, const char* format)
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        // An empty result marks a failed save, and the caller checks for it.
        if (!image.save(path, format))
            return {};
        QFile file(path);
        // Returns the encoded file as written, not the image in memory, because the comparison is
        // made with the served bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray fetch(const QString& address)
    {
        QNetworkAccessManager network;
        // Blocks for up to 20 seconds until the reply finishes. If it does not finish in time,
        // whatever has arrived, possibly nothing, is returned.
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    static QQuickItem* itemAt(QQuickItem* list, int index)
    {
        QQuickItem* found = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    }

private Q_SLOTS:
    void publishTwoPicturesCoverFirst()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        QTemporaryDir dir;
        const QByteArray red = picture(dir.filePath("red.png"), Qt::red, "PNG");
        const QByteArray blue = picture(dir.filePath("blue.jpg"), Qt::blue, "JPG");
        QVERIFY(!red.isEmpty() && !blue.isEmpty());

        AppHarness app(server.origin());
        FakeFileSelector selector;
        selector.publishOn(app.view().engine());
        // The answer lists red first, so blue starts at index 1 in the picked row.
        selector.answers = {{{dir.filePath("red.png"), dir.filePath("blue.jpg")}, {}}};
        app.view().resize(900, 1150);
        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);

        click(app, "newPostButton");
        QTRY_VERIFY(app.find("newPostScreen") && !app.find("navigator")->property("busy").toBool());
        click(app, "chooseButton");
        QTRY_VERIFY(itemAt(app.find("pickedRow"), 1));
        // The blue one to the front with the keys, so it is the cover.
        QVERIFY(app.click(itemAt(app.find("pickedRow"), 1)));
        QTRY_VERIFY(itemAt(app.find("pickedRow"), 1)->hasActiveFocus());
        // Ctrl+Left moves the focused picture one place left, so blue lands at index 0 and keeps
        // focus.
        QTest::keyClick(&app.view(), Qt::Key_Left, Qt::ControlModifier);
        QTRY_VERIFY(itemAt(app.find("pickedRow"), 0)->hasActiveFocus());
        QCOMPARE(itemAt(app.find("pickedRow"), 0)->property("name").toString(), QString("blue.jpg"));

        click(app, "captionField");
        type(app, "Two colours");
        click(app, "shareButton");
        QTRY_VERIFY2_WITH_TIMEOUT(app.find("postScreen"), qPrintable(server.logTail()), 30000);
        const PostCard post = app.find("postScreen")->property("post").value<PostCard>();
        QCOMPARE(post.owner, QString("demo"));
        QCOMPARE(post.caption, QString("Two colours"));
        QCOMPARE(post.media.size(), 2);
        // The served bytes must match the local files in the new order: blue, the cover, first and
        // red second.
        QCOMPARE(fetch(server.origin() + post.media[0]), blue);
        QCOMPARE(fetch(server.origin() + post.media[1]), red);
        QTRY_VERIFY(!app.find("newPostScreen"));
        // Its page shows the cover first.
        auto* page = app.find("postScreen");
        QQuickItem* shown = nullptr;
        QTRY_VERIFY((shown = itemAt(page->findChild<QQuickItem*>("pager"), 0))
                    && (shown = shown->findChild<QQuickItem*>("picture")));
        QTRY_COMPARE(shown->property("status").toInt(), 1 /* Image.Ready */);
        QVERIFY2(shown->property("source").toUrl().toString().endsWith(post.media[0]),
                 qPrintable(shown->property("source").toUrl().toString()));

        QTRY_VERIFY(!app.find("navigator")->property("busy").toBool());
        QVERIFY(app.click(page->findChild<QQuickItem*>("backButton")));
        QTRY_VERIFY(!app.find("postScreen"));
        QQuickItem* card = nullptr;
        // The feed is polled until its top card is the new post, since it may still show an older
        // post at first.
        QTRY_VERIFY_WITH_TIMEOUT((card = itemAt(app.find("feedList"), 0))
                                     && card->property("shown").value<PostCard>().id == post.id,
                                 20000);
        QCOMPARE(card->property("shown").value<PostCard>().media, post.media);
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(NewPostEndToEndTest)
#include "new_post_e2e_test.moc"
