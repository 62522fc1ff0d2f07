/*
 * Tests the new-story composer against a fake server and a scripted file selector, both by driving
 * its controller directly and by clicking, typing, dropping and pasting in the running screen.
 * init gives each test a fresh FakeServer and AppHarness, publishes the one shared
 * FakeFileSelector on the new engine and signs in. It then clears the recorded requests, so counts
 * see only the test's own traffic. The selector takes one scripted answer per pick, either chosen
 * paths or an error text, and records what each pick asked for. cleanup fails the test if the
 * harness logged any warning.
 */
#include "app_harness.h"
#include "fake_file_selector.h"
#include "screens/new_story_screen.h"
#include "widgets/pickers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every share posts here; tests register replies on this route and count the requests it gets.
const QString storyNew = QStringLiteral("/api/v1/lumbrel/story/new");

} // namespace

class NewStoryScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Built over *m_server in init and reset in cleanup, before the next init replaces the server,
    // so the server is still alive for as long as the harness exists.
    std::unique_ptr<AppHarness> m_app;
    // Not recreated per test, so init must clear its scripted answers and recorded requests by
    // hand.
    FakeFileSelector m_selector;
    // Holds the files written by file() for the whole test object, so files from earlier tests
    // stay in it.
    QTemporaryDir m_files;

    // Writes content to name inside the temporary directory and returns the full path; WriteOnly
    // truncates, so a repeated name gets the new content.
    QString file(const QString& name, const QByteArray& content)
    {
        QFile out(m_files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return out.fileName();
    }
    // A controller that stands alone, wired to the app's service, session and navigator and to the
    // shared selector, so its logic can be tested without the QML screen; the caller owns it.
    std::unique_ptr<NewStoryController> composer()
    {
        auto made = std::make_unique<NewStoryController>();
        made->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        made->setProperty("session", QVariant::fromValue(m_app->root()->session()));
        made->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        made->setFileSelector(&m_selector);
        return made;
    }
    // The navigator's current message, which the tests treat as the snackbar text; it is empty
    // when nothing was told.
    QString snackbar() const { return m_app->root()->navigator()->message(); }
    // Opens the composer from the home, as the member does, and gives its controller.
    NewStoryController* openComposer()
    {
        // Returns nullptr rather than failing here, so each caller can QVERIFY the result.
        if (!m_app->click(m_app->find("newStoryButton")))
            return nullptr;
        // Waits until the screen's choose button exists and the navigator no longer reports busy;
        // qWaitFor gives up after its default five seconds and returns false.
        const bool shown = QTest::qWaitFor([this] {
            return m_app->find("chooseButton") && !m_app->find("navigator")->property("busy").toBool();
        });
        auto* page = m_app->find("newStoryScreen");
        // The controller is found as a child object of the screen item; nullptr if the wait timed
        // out or the page is absent.
        return shown && page ? page->findChild<NewStoryController*>() : nullptr;
    }
    // Drags files from outside over the composer and drops them there; true
    // when the composer lit up while they hovered.
    bool drop(const QList<QUrl>& urls)
    {
        auto* area = m_app->find("storyDropArea");
        // Centre of the drop area in scene coordinates, because the events go to the view: a 300
        // by 200 area gives its local point (150, 100) mapped into the scene.
        const QPoint at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
        QMimeData data;
        data.setUrls(urls);
        // Enter and drop are sent straight to the view with no real drag, so no move or leave
        // event comes in between.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_app->view(), &enter);
        // Sampled between enter and drop: the frame has to appear on enter alone.
        const bool lit = m_app->find("dropFrame")->isVisible();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_app->view(), &dropped);
        // Both must hold: lit while hovering and hidden again after the drop.
        return lit && !m_app->find("dropFrame")->isVisible();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        m_selector.answers.clear();
        m_selector.requests.clear();
        // The engine is new with each harness, so the selector has to be published again every
        // time.
        m_selector.publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
        // Drops the sign-in traffic so counts and last() see only what the test sends.
        m_server->clearRequests();
    }
    void cleanup()
    {
        // Warnings are taken before the reset, which destroys the harness that holds them;
        // resetting before QVERIFY2 means a failing check still tears the harness down.
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void picksPicturesIntoMemoryAndVideosAsPaths()
    {
        // The upper-case extension checks that a picture is recognised regardless of case.
        const QString picture = file("a.PNG", greenPng());
        // The video's content is never loaded; only its path comes back.
        const QString video = file("clip.MOV", "not read");
        // Three answers for the three picks: both files, both in reverse order, then an empty
        // choice.
        m_selector.answers = {{{picture, video}, {}}, {{video, picture}, {}}, {{}, {}}};
        auto* navigator = m_app->root()->navigator();

        const auto both = await(pickMedia(&m_selector, navigator, navigator));
        QCOMPARE(both.size(), 2);
        // A picture comes back as its bytes with no path, a video as its path with no bytes.
        QCOMPARE(both[0].bytes, std::optional<QByteArray>(greenPng()));
        QVERIFY(!both[0].path);
        QCOMPARE(both[1].path, std::optional<QString>(video));
        QVERIFY(!both[1].bytes);
        QVERIFY(m_selector.requests[0].multiple);
        // By default the pick allows several files and the name filters offer video extensions.
        QVERIFY(m_selector.requests[0].nameFilters.join(' ').contains("*.m4v"));

        // One file only: the first chosen; without videos none are offered.
        const auto first = await(pickMedia(&m_selector, navigator, navigator, false, false));
        // With multiple off, only the first answered path, the video, is kept, even though the
        // answer listed two.
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].name, QString("clip.MOV"));
        QVERIFY(!m_selector.requests[1].multiple);
        QVERIFY(!m_selector.requests[1].nameFilters.join(' ').contains("*.mp4"));

        // An empty answer gives an empty list and leaves the snackbar untouched.
        QVERIFY(await(pickMedia(&m_selector, navigator, navigator)).isEmpty());
        QCOMPARE(snackbar(), QString());
    }

    void aFileThatCannotBeOpenedIsToldAndNothingPicked()
    {
        // The first answer names a file that was never written; the second carries only the
        // selector's error text.
        m_selector.answers = {{{m_files.filePath("gone.jpg")}, {}}, {{}, "the file selector is already open"}};
        auto* navigator = m_app->root()->navigator();
        QVERIFY(await(pickMedia(&m_selector, navigator, navigator)).isEmpty());
        // Only the prefix is checked, since the rest is the file layer's own reason.
        QVERIFY2(snackbar().startsWith("Could not open the file: "), qPrintable(snackbar()));
        QVERIFY(await(pickMedia(&m_selector, navigator, navigator)).isEmpty());
        // A selector error is told under the same prefix.
        QCOMPARE(snackbar(), QString("Could not open the file: the file selector is already open"));
        // Going by these cases, video detection uses the last extension regardless of case:
        // "a.b.WebM" is a video, a bare "mp4" with no dot is not, and "x.mp4.png" ends in png.
        QVERIFY(isVideoName("a.b.WebM") && !isVideoName("mp4") && !isVideoName("x.mp4.png"));
    }

    void sharesTheFileCaptionAndAiFlag_data()
    {
        // Each row runs the whole share once, with the AI flag set or clear.
        QTest::addColumn<bool>("aiMade");
        QTest::newRow("made with AI") << true;
        QTest::newRow("not") << false;
    }
    void sharesTheFileCaptionAndAiFlag()
    {
        QFETCH(bool, aiMade);
        m_server->onJson("POST", storyNew, 200, {{"ok", true}});
        // Two answers for the two runChoose calls; the second file replaces the first.
        m_selector.answers = {{{file("first.png", greenPng())}, {}}, {{file("second.png", "PNG2")}, {}}};
        auto story = composer();
        QSignalSpy shared(story.get(), &NewStoryController::shared);

        // With no file chosen, the share fails locally with an error and nothing is posted.
        await(story->runShare("x"));
        QCOMPARE(story->error(), QString("Choose a photo or video."));
        QCOMPARE(m_server->count("POST", storyNew), 0);

        await(story->runChoose());
        await(story->runChoose());
        QCOMPARE(story->fileName(), QString("second.png"));
        QVERIFY(story->preview().startsWith("data:image/png;base64,"));
        story->setProperty("aiMade", aiMade);
        QList<qreal> progress;
        // Records every progress value emitted during the upload; the reference capture holds
        // because story outlives the share.
        connect(story.get(), &NewStoryController::progressChanged, this, [&] { progress << story->progress(); });
        // A caption of spaces only is sent as an empty caption part, as the later check of
        // parts[0] shows.
        await(story->runShare("   "));
        QCOMPARE(shared.size(), 1);
        QVERIFY(!progress.isEmpty());
        // Progress must never decrease and must end at exactly 1.0.
        QVERIFY2(std::is_sorted(progress.begin(), progress.end()), "the bar never goes back");
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(story->error(), QString());
        QVERIFY(!story->busy());
        QCOMPARE(snackbar(), QString("Story shared — it disappears after 24 hours."));

        const auto sent = m_server->last("POST", storyNew);
        QStringList names;
        for (const auto& part : sent.parts)
            names << part.name;
        // Parts go in a fixed order with the file last; ai_made is left out entirely when the flag
        // is false, not sent as "0".
        QCOMPARE(names, aiMade ? QStringList({"caption", "ai_made", "media_file"}) : QStringList({"caption", "media_file"}));
        QCOMPARE(sent.parts[0].content, QByteArray());
        if (aiMade)
            QCOMPARE(sent.parts[1].content, QByteArray("1"));
        // The file part carries the second file's name and its raw bytes.
        QCOMPARE(sent.parts.last().filename, QString("second.png"));
        QCOMPARE(sent.parts.last().content, QByteArray("PNG2"));
    }

    void failuresStayOnTheComposer()
    {
        const QString video = file("clip.mp4", "video bytes");
        m_selector.answers = {{{video}, {}}};
        auto story = composer();
        await(story->runChoose());
        // A video gets no preview image.
        QVERIFY(story->fileIsVideo() && story->preview().isEmpty());

        // A refusal says why: the server's words, or ours where its may not.
        const QList<std::tuple<int, QJsonObject, QString>> refusals{
            {400, {{"error", "Stories must be short."}}, "Stories must be short."},
            {413, {{"error", "Request Entity Too Large"}},
             "This file is too large to upload. Choose a smaller photo or a shorter video."},
            {415, {},
             "This kind of file cannot be shared. Choose a photo (JPG, PNG, WebP, GIF) or a video (MP4, WebM, MOV, M4V)."}};
        // Each onJson replaces the route's reply, so every round meets its own status; after each
        // refusal the file stays chosen and busy is cleared.
        for (const auto& [status, reply, told] : refusals) {
            m_server->onJson("POST", storyNew, status, reply);
            await(story->runShare("hi"));
            QCOMPARE(story->error(), told);
            QVERIFY(story->hasFile() && !story->busy());
        }

        // A video that vanished before sending fails like a lost connection.
        QFile::remove(video);
        // The file is gone at send time; the composer reports this with the same words as a lost
        // connection.
        await(story->runShare("hi"));
        QCOMPARE(story->error(), QString("Upload failed — check your connection and try again."));

        // Recreates the file, now empty, so the next share reaches the server.
        QFile(video).open(QIODevice::WriteOnly);
        m_server->onJson("POST", storyNew, 401, {{"error", "Signed out."}});
        await(story->runShare("hi"));
        // A 401 leaves no error on the composer; the session is signed out instead, which QTRY
        // waits for.
        QCOMPARE(story->error(), QString());
        QTRY_VERIFY(!m_app->root()->session()->signedIn());
    }

    void aFailedUploadKeepsWhatWasChosenAndTyped()
    {
        m_selector.answers = {{{file("keep.png", greenPng())}, {}}};
        auto* story = openComposer();
        QVERIFY(story);
        QVERIFY(m_app->click(m_app->find("chooseButton")));
        QTRY_COMPARE(story->fileName(), QString("keep.png"));
        QVERIFY(m_app->click(m_app->find("captionField")));
        // Iterating the QByteArray yields its six letters without the terminating zero, each typed
        // into the focused caption.
        for (const char letter : QByteArray("Sunset"))
            QTest::keyClick(&m_app->view(), letter);
        // For a 500 the server's own text is shown.
        m_server->onJson("POST", storyNew, 500, {{"error", "The server could not store the file."}});

        QVERIFY(m_app->click(m_app->find("shareButton")));
        QTRY_COMPARE(m_app->find("storyError")->property("text").toString(),
                     QString("The server could not store the file."));
        // After the failure the thumbnail and typed caption stay and the progress bar hides.
        QVERIFY(m_app->find("storyThumb")->isVisible());
        QCOMPARE(m_app->find("captionField")->property("text").toString(), QString("Sunset"));
        QVERIFY(!m_app->find("uploadProgress")->isVisible());

        // Pressing again sends the same story.
        m_server->onJson("POST", storyNew, 200, {{"ok", true}});
        QVERIFY(m_app->click(m_app->find("shareButton")));
        // Success closes the screen; the retry sends the same caption and picture bytes.
        QTRY_VERIFY(!m_app->find("newStoryScreen"));
        const auto sent = m_server->last("POST", storyNew);
        QCOMPARE(sent.parts[0].content, QByteArray("Sunset"));
        QCOMPARE(sent.parts.last().content, greenPng());
    }

    void droppedFilesAreTakenAsChosenOnes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("told");
        // A picture or a video replaces the chosen file; a text file is refused, first.png is kept
        // and the snackbar names the refused file.
        QTest::newRow("picture") << "dropped.png" << greenPng() << "dropped.png" << false << "";
        QTest::newRow("video") << "dropped.webm" << QByteArray("not read") << "dropped.webm" << true << "";
        QTest::newRow("text file") << "notes.txt" << QByteArray("hello") << "first.png" << false
                                   << "Only photos and videos can be added: notes.txt";
    }
    void droppedFilesAreTakenAsChosenOnes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, kept);
        QFETCH(bool, video);
        QFETCH(QString, told);
        // One answer, so a file is already chosen when the drop arrives.
        m_selector.answers = {{{file("first.png", greenPng())}, {}}};
        auto* story = openComposer();
        QVERIFY(story);
        QVERIFY(m_app->click(m_app->find("chooseButton")));
        QTRY_COMPARE(story->fileName(), QString("first.png"));

        QVERIFY(drop({QUrl::fromLocalFile(file(name, content))}));
        QCOMPARE(story->fileName(), kept);
        QCOMPARE(story->fileIsVideo(), video);
        // The preview is empty exactly when the file is a video.
        QCOMPARE(story->preview().isEmpty(), video);
        QCOMPARE(snackbar(), told);
        // Drops report through the snackbar, never through the composer's error.
        QCOMPARE(story->error(), QString());
    }

    void aPastedPictureIsTakenAsAChosenOne()
    {
        auto* story = openComposer();
        QVERIFY(story);
        // A 12 by 8 picture, so its size can be compared after the round trip.
        QImage picture(12, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(picture);
        // Pasting with no field focused adds the clipboard picture as the chosen file, named
        // pasted.png.
        QTest::keySequence(&m_app->view(), QKeySequence::Paste);
        QTRY_COMPARE(story->fileName(), QString("pasted.png"));
        const QString preview = story->preview();
        QVERIFY(preview.startsWith("data:image/png;base64,"));
        // Decodes the base64 after the comma and loads it as an image; a 12 by 8 result proves the
        // preview holds the pasted picture.
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(preview.mid(preview.indexOf(',') + 1).toLatin1())).size(),
                 picture.size());

        // In the caption, text in the clipboard is the caption's; the picture stays.
        QGuiApplication::clipboard()->setText("golden hour");
        // Focuses the caption, so the paste goes to the text field instead of the composer.
        QVERIFY(m_app->click(m_app->find("captionField")));
        QTest::keySequence(&m_app->view(), QKeySequence::Paste);
        QTRY_COMPARE(m_app->find("captionField")->property("text").toString(), QString("golden hour"));
        QCOMPARE(story->fileName(), QString("pasted.png"));
    }

    void sharingFromTheHomeReloadsTheFeedWithTheOwnRing()
    {
        m_selector.answers = {{{file("me.png", greenPng())}, {}}};
        m_server->onJson("POST", storyNew, 200, {{"ok", true}});
        // The server holds the reply until release(), so the busy state can be seen mid-upload.
        m_server->hold("POST", storyNew);
        QVERIFY(m_app->click(m_app->find("newStoryButton")));
        QTRY_VERIFY(m_app->find("chooseButton") && !m_app->find("navigator")->property("busy").toBool());
        QVERIFY(m_app->click(m_app->find("chooseButton")));
        QTRY_COMPARE(m_selector.requests.size(), 1);
        QTRY_VERIFY(m_app->find("storyThumb") && m_app->find("storyThumb")->isVisible());
        // Registered before sharing, so the feed reload that follows returns one story owned by
        // the signed-in user.
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         {{"stories", QJsonArray{QJsonObject{{"owner", "demo"}, {"name", "Demo"}, {"unseen", false}}}}});

        QVERIFY(m_app->click(m_app->find("shareButton")));
        QTRY_COMPARE(m_server->count("POST", storyNew), 1);
        // While the reply is held, the share button shows busy and is disabled.
        QVERIFY(m_app->find("shareButton")->property("busy").toBool());
        QVERIFY(!m_app->find("shareButton")->isEnabled());
        // The whole body is out while the reply is held: the bar is full.
        QVERIFY(m_app->find("uploadProgress")->isVisible());
        QTRY_COMPARE(m_app->find("uploadBar")->property("value").toReal(), 1.0);
        m_server->release();

        QTRY_VERIFY(!m_app->find("newStoryScreen"));
        // Exactly one feed request since init cleared the sign-in traffic, so it comes from the
        // share.
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/feed"), 1);
        // The stories bar shows the single entry the reloaded feed returned.
        QTRY_COMPARE(m_app->find("storiesBar")->property("count").toInt(), 1);
    }
};

QTEST_MAIN(NewStoryScreenTest)
#include "new_story_screen_test.moc"
