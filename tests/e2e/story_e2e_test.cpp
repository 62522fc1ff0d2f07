#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "fake_file_selector.h"
#include "server_process.h"

#include <QImage>
#include <QTest>

// The demo member shares a picture as a story against the real server, finds
// their own ring first in the stories bar, and watches it after the story
// they already had.
class StoryEndToEndTest : public QObject {
    Q_OBJECT

    static QQuickItem* itemAt(QQuickItem* list, int index)
    {
        QQuickItem* found = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    }

private Q_SLOTS:
    void shareAStoryAndWatchOwnRing()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));
        QTemporaryDir dir;
        QImage image(360, 640, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(dir.filePath("story.jpg"), "JPG"));

        AppHarness app(server.origin());
        FakeFileSelector selector;
        selector.publishOn(app.view().engine());
        selector.answers = {{{dir.filePath("story.jpg")}, {}}};
        app.view().resize(900, 1000);
        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);

        click(app, "newStoryButton");
        QTRY_VERIFY(app.find("newStoryScreen") && !app.find("navigator")->property("busy").toBool());
        click(app, "chooseButton");
        QTRY_VERIFY(app.find("storyThumb") && app.find("storyThumb")->isVisible());
        click(app, "captionField");
        type(app, "Morning light");
        click(app, "shareButton");
        QTRY_VERIFY2_WITH_TIMEOUT(!app.find("newStoryScreen"), qPrintable(server.logTail()), 30000);

        // The feed reloads with the member's own ring first.
        QQuickItem* ring = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ring = itemAt(app.find("storiesBar"), 0))
                                     && ring->property("label").toString() == "Your story",
                                 20000);
        QVERIFY(app.click(ring));
        QTRY_VERIFY(app.find("storyCaption"));
        QTRY_COMPARE(app.find("storyOwner")->property("text").toString(), QString("Your story"));
        // The new story follows the one the member already had.
        QTRY_COMPARE(app.find("storyCaption")->property("text").toString(), QString("Coffee first"));
        QTest::keyClick(&app.view(), Qt::Key_Right);
        QTRY_COMPARE(app.find("storyCaption")->property("text").toString(), QString("Morning light"));
        QTest::keyClick(&app.view(), Qt::Key_Escape);
        QTRY_VERIFY(!app.find("storyViewer"));
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }
};

QTEST_MAIN(StoryEndToEndTest)
#include "story_e2e_test.moc"
