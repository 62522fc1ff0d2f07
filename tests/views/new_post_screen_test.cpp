/*
 * Exercises the new-post composer in the app's window. A FakeFileSelector published into the QML
 * engine answers file dialogs with paths the test writes into a temporary directory. FakeServer
 * receives the multipart post, and describe() turns each part into a string for comparison. The
 * first test picks files, reorders them by mouse and keys, fills every field, gets a refusal and
 * then publishes. The second adds files by drag-and-drop and by pasting, and checks the upload
 * bar.
 */
#include "app_harness.h"
#include "fake_file_selector.h"
#include "screens/new_post_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString postNew = QStringLiteral("/api/v1/lumbrel/new");

// Reply for post 41 with two media paths. It is used both as the create reply and as the post
// page's reply.
QJsonObject madePost()
{
    return {{"post", QJsonObject{{"id", 41}, {"owner", "demo"}, {"name", "Demo"}, {"caption", "Hills"},
                                 {"media", QJsonArray{"/media/posts/b.png", "/media/posts/a.png"}}}}};
}

// The first letter of each picked file's name in the current order; for a.png, b.png, c.mp4 this
// gives "abc".
QString order(PickedFiles* files)
{
    QString out;
    for (const auto& file : files->files())
        out += file.name.left(1);
    return out;
}

// Each part as name, "@" and file name when it has one, "=" and content.
QStringList describe(const QList<FakeServer::Part>& parts)
{
    QStringList out;
    for (const auto& p : parts)
        out << p.name + (p.filename.isEmpty() ? QString() : "@" + p.filename) + "=" + QString::fromUtf8(p.content);
    return out;
}

} // namespace

// The composer in the app's window: the files' row, the fields, a refused
// upload that keeps everything, and the post's page after a published one.
class NewPostScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    // Outlives each harness, so init() clears its answers and recorded requests and publishes it
    // into the new engine.
    FakeFileSelector m_selector;
    QTemporaryDir m_files;

    // Writes the content under the given name in the temporary directory and returns the full
    // path, which serves as a dialog answer or a drop URL.
    QString file(const QString& name, const QByteArray& content)
    {
        QFile out(m_files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return out.fileName();
    }
    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // Asks the row for the delegate at an index. The result is null until that delegate exists,
    // hence the QTRY_VERIFY(thumb(2)) before thumbnails are used.
    QQuickItem* thumb(int index) const
    {
        QQuickItem* slot = nullptr;
        QMetaObject::invokeMethod(item("pickedRow"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, slot), Q_ARG(int, index));
        return slot;
    }
    QPoint centre(QQuickItem* target) const
    {
        // The item's centre in scene coordinates, truncated to whole pixels for the mouse and drop
        // events.
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        m_selector.answers.clear();
        m_selector.requests.clear();
        m_selector.publishOn(m_app->view().engine());
        m_app->view().resize(900, 1150);
        QVERIFY(m_app->showSignedIn(*m_server));
        // Requests made while signing in are cleared, so counts start from the composer.
        m_server->clearRequests();
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // From the home's button: pictures chosen, reordered by mouse and keys,
    // a refusal that keeps everything, then the post's own page.
    void composeFailAndPublish()
    {
        // One dialog answer holding three paths: two pictures and a video.
        m_selector.answers = {{{file("a.png", greenPng()), file("b.png", greenPng()), file("c.mp4", "clip")}, {}}};
        QVERIFY(m_app->click(item("newPostButton")));
        QTRY_VERIFY(item("newPostScreen") && !item("navigator")->property("busy").toBool());
        QVERIFY(!item("pickedRow")->isVisible());
        QVERIFY(m_app->click(item("chooseButton")));
        QTRY_COMPARE(item("pickedRow")->property("count").toInt(), 3);
        QTRY_VERIFY(thumb(2));
        // Three of ten files picked.
        QCOMPARE(text("fileCounter"), QString("3/10 · Drag to reorder — the first one is the cover."));
        QCOMPARE(thumb(0)->findChild<QQuickItem*>("coverMark")->isVisible(), true);

        // The cover dragged past the last thumbnail.
        auto* files = item("newPostScreen")->findChild<NewPostController*>()->files();
        // The drag is made of ten small moves rather than one jump, ending 60 px past the last
        // thumbnail's centre. Taking cover a to the end turns "abc" into "bca".
        QPoint from = centre(thumb(0));
        const QPoint to = centre(thumb(2)) + QPoint(60, 0);
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(&m_app->view(), from + (to - from) * i / 10);
        QTRY_VERIFY(item("dropMark") && item("dropMark")->isVisible());
        QTest::mouseRelease(&m_app->view(), Qt::LeftButton, {}, to);
        QCOMPARE(order(files), QString("bca"));
        QTRY_VERIFY(!item("dropMark")->isVisible());

        // The dragged one has the keys: back to the front, two steps, and no further.
        QTRY_VERIFY(thumb(2)->hasActiveFocus());
        // Ctrl+Left moves a, which keeps focus, from index 2 to 1 to 0. The third press finds it
        // already at the front and changes nothing, leaving "abc"; Ctrl+Right then gives "bac".
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&m_app->view(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(order(files), QString("abc"));
        QTRY_VERIFY(thumb(0)->hasActiveFocus());
        QTest::keyClick(&m_app->view(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(order(files), QString("bac"));

        // Link mode keeps the files; switching back keeps the link.
        QVERIFY(m_app->click(item("modeChoiceOption1")));
        QTRY_VERIFY(item("linkField")->isVisible() && !item("pickedRow")->isVisible());
        item("linkField")->setProperty("text", "https://vimeo.com/76979871");
        QVERIFY(m_app->click(item("modeChoiceOption0")));
        QTRY_VERIFY(item("pickedRow")->isVisible());
        QCOMPARE(text("linkField"), QString("https://vimeo.com/76979871"));

        // 2300 characters are set but only 2200 are kept.
        item("captionField")->setProperty("text", QString(2300, 'x'));
        QCOMPARE(text("captionField").size(), 2200);
        item("captionField")->setProperty("text", "Hills");
        item("tagsField")->setProperty("text", "#sun");
        item("locationField")->setProperty("text", "Ooty");
        item("peopleField")->setProperty("text", "@ravi");
        QVERIFY(m_app->click(item("visibilityChoice")));
        QTRY_VERIFY(item("choice_members") && item("choice_members")->isVisible());
        QVERIFY(m_app->click(item("choice_members")));
        QTRY_COMPARE(item("visibilityChoice")->findChild<QQuickItem*>("choiceText")->property("text").toString(),
                     QString("Members — signed-in users only"));
        QTRY_VERIFY(!m_app->find<QObject>("visibilityChoiceMenu")->property("visible").toBool());
        QVERIFY(m_app->click(item("aiSwitch")));
        QTRY_VERIFY(item("aiSwitch")->property("checked").toBool());

        // A held 400 reply, so the busy state can be checked while the upload is still open.
        m_server->onJson("POST", postNew, 400, {{"error", "That caption is not allowed."}});
        m_server->hold("POST", postNew);
        QVERIFY(m_app->click(item("shareButton")));
        QTRY_COMPARE(m_server->count("POST", postNew), 1);
        QVERIFY(!item("shareButton")->isEnabled() && !item("barShareButton")->isEnabled());
        QCOMPARE(item("shareButton")->findChild<QQuickItem*>("buttonLabel")->property("text").toString(),
                 QString("Uploading… keep the app open"));
        m_server->release();
        QTRY_COMPARE(text("postError"), QString("That caption is not allowed."));
        QVERIFY(item("shareButton")->isEnabled() && item("barShareButton")->isEnabled());
        const QStringList refused = describe(m_server->last("POST", postNew).parts);
        // The seven text parts come first, in this order. link is empty because the post is in
        // files mode even though the link text was kept, and ai_made=1 comes from the switch.
        QCOMPARE(refused.mid(0, 7), QStringList({"caption=Hills", "location=Ooty", "tags=#sun", "visibility=members",
                                                 "people=@ravi", "link=", "ai_made=1"}));
        // File contents are cut off by the regex. The media parts follow the reordered "bac"
        // order.
        QCOMPARE(refused.mid(7).replaceInStrings(QRegularExpression("=.*", QRegularExpression::DotMatchesEverythingOption), ""),
                 QStringList({"media_files@b.png", "media_files@a.png", "media_files@c.mp4"}));

        // The retry succeeds. b.png is served because it is the cover the post page shows.
        m_server->onJson("POST", postNew, 200, madePost());
        m_server->onJson("GET", "/api/v1/lumbrel/p/41", 200, madePost());
        m_server->on("GET", "/media/posts/b.png", {200, greenPng(), "image/png", 0, {}});
        // Feed loads before publishing; a success must reload the feed exactly once more.
        const int feedLoads = m_server->count("GET", "/api/v1/lumbrel/feed");
        QVERIFY(m_app->click(item("barShareButton")));
        QTRY_VERIFY(item("postScreen"));
        const auto requests = m_server->requests();
        // The retry has to send the same parts as the first, refused, post.
        const auto firstPost = std::find_if(requests.begin(), requests.end(),
                                            [&](const auto& request) { return request.method == "POST" && request.path == postNew; });
        QVERIFY(firstPost != requests.end());
        QCOMPARE(describe(m_server->last("POST", postNew).parts), describe(firstPost->parts));
        QCOMPARE(item("postScreen")->property("post").value<PostCard>().id, qint64(41));
        QCOMPARE(m_app->root()->navigator()->message(), QString("Posted!"));
        QTRY_VERIFY(!item("newPostScreen"));
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), feedLoads + 1);

        // Back from the post is back home.
        QTRY_VERIFY(!item("navigator")->property("busy").toBool());
        QVERIFY(m_app->click(item("postScreen")->findChild<QQuickItem*>("backButton")));
        QTRY_VERIFY(!item("postScreen"));
        // Depth 1 means the post page replaced the composer rather than stacking on it, so back
        // lands home.
        QCOMPARE(m_app->root()->navigator()->depth(), 1);
    }

    // Files dragged in and a pasted picture join the post as chosen ones; a
    // file of another kind changes nothing. The bar fills as the body goes.
    void droppedAndPastedFilesJoinThePost()
    {
        QVERIFY(m_app->click(item("newPostButton")));
        QTRY_VERIFY(item("newPostScreen") && !item("navigator")->property("busy").toBool());
        auto* files = item("newPostScreen")->findChild<NewPostController*>()->files();
        // Sends a drag-enter and then a drop at the drop area's centre, through the view as a
        // window system would.
        auto drop = [&](const QList<QUrl>& urls) {
            auto* area = item("postDropArea");
            const QPoint at = centre(area);
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&m_app->view(), &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&m_app->view(), &dropped);
        };
        // A picture and a video are both accepted, giving "ab".
        drop({QUrl::fromLocalFile(file("a.png", greenPng())), QUrl::fromLocalFile(file("b.mp4", "clip"))});
        QTRY_COMPARE(order(files), QString("ab"));
        // The batch holding notes.txt adds nothing, not even c.png, and a message is shown
        // instead.
        drop({QUrl::fromLocalFile(file("c.png", greenPng())), QUrl::fromLocalFile(file("notes.txt", "text"))});
        QTRY_VERIFY(!m_app->root()->navigator()->message().isEmpty());
        QCOMPARE(order(files), QString("ab"));

        QImage picture(12, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        // A pasted picture joins as a file whose name starts with "p", giving "abp".
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keySequence(&m_app->view(), QKeySequence::Paste);
        QTRY_COMPARE(order(files), QString("abp"));

        // The 500 reply is held, so the bar can reach 1.0 once the body is sent but before any
        // answer comes back.
        m_server->onJson("POST", postNew, 500, {{"error", "Try later."}});
        m_server->hold("POST", postNew);
        QVERIFY(m_app->click(item("shareButton")));
        QTRY_VERIFY(item("uploadBar")->isVisible());
        QTRY_COMPARE(item("uploadBar")->property("value").toReal(), 1.0);
        m_server->release();
        // After the refusal the bar hides, the error shows and all three files stay.
        QTRY_VERIFY(!item("uploadBar")->isVisible());
        QCOMPARE(text("postError"), QString("Try later."));
        QCOMPARE(order(files), QString("abp"));
    }
};

QTEST_MAIN(NewPostScreenTest)
#include "new_post_screen_test.moc"
