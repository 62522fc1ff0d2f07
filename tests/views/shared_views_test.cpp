#include "api/models.h"
#include "app_harness.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QScopeGuard>
#include <QtQuickTest/quicktest.h>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

namespace {

PostCard post(const QString& kind, const QStringList& media)
{
    QJsonArray list;
    for (const auto& m : media)
        list.append(m);
    return PostCard::fromJson(QJsonObject{{"id", 1}, {"kind", kind}, {"media", list}, {"caption", "Hello"}});
}

} // namespace

class SharedViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    std::vector<std::unique_ptr<QObject>> m_made;

    QQuickItem* make(const QByteArray& qml, const QVariantMap& properties = {})
    {
        QQmlComponent component(m_app->view().engine());
        component.setData("import QtQuick\nimport Lumbrel\n" + qml, QUrl());
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* object = component.createWithInitialProperties(properties);
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(object);
        item->setParentItem(m_app->view().contentItem());
        m_made.emplace_back(object);
        return item;
    }
    static QQuickItem* child(QQuickItem* item, const QString& name) { return item->findChild<QQuickItem*>(name); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/media/a.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->show());
        QTRY_VERIFY(m_app->find("loginScreen"));
    }
    void cleanup()
    {
        m_made.clear();
        // Qt reports each broken picture; those are the point of the broken cases.
        auto warnings = m_app->warnings();
        warnings.removeIf([](const QString& w) { return w.contains("/media/missing.png - server replied: Not Found"); });
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void avatarFacesAndRing()
    {
        auto* nameless = make("Avatar { size: 60 }");
        QCOMPARE(child(nameless, "letter")->property("text").toString(), QString("?"));
        QCOMPARE(nameless->width(), 60.0);

        auto* broken = make("Avatar { size: 60; ring: true; unseen: true; name: \"zoya\"; imageUrl: \"/media/missing.png\" }");
        QCOMPARE(broken->width(), 69.0);
        QTRY_VERIFY(child(broken, "letterFace")->isVisible());
        QCOMPARE(child(broken, "letter")->property("text").toString(), QString("Z"));
        QTRY_VERIFY(child(broken, "storyRing") && child(broken, "storyRing")->isVisible());
        QVERIFY(!child(broken, "seenRing")->isVisible());

        auto* seen = make("Avatar { size: 60; ring: true; name: \"zoya\" }");
        QVERIFY(child(seen, "seenRing")->isVisible());
        QVERIFY(!child(seen, "storyRing"));

        auto* pictured = make("Avatar { size: 42; name: \"ravi\"; imageUrl: \"/media/a.png\" }");
        QTRY_VERIFY(pictured->property("pictureShown").toBool());
        QVERIFY(!child(pictured, "letterFace")->isVisible());
        QVERIFY(!child(pictured, "storyRing") && !child(pictured, "seenRing")->isVisible());
        QCOMPARE(m_server->last().path, QString("/media/a.png"));
    }

    // A list on a busy machine builds its cards a little per frame. Built
    // that way, one step per frame, an unseen story ring still warns nothing
    // (cleanup() fails on any warning) and still shows.
    void aStoryRingBuiltStepByStep()
    {
        struct Stepper : QQmlIncubationController {
            void step()
            {
                std::atomic<bool> stop(false);
                incubateWhile(&stop); // exactly one step
            }
            int pending() { return incubatingObjectCount(); }
        } stepper;
        QQmlEngine* engine = m_app->view().engine();
        QQmlIncubationController* previous = engine->incubationController();
        engine->setIncubationController(&stepper);
        auto restore = qScopeGuard([&] { engine->setIncubationController(previous); });

        auto* loader = make("Loader { asynchronous: true\n"
                            "  sourceComponent: Avatar { size: 60; ring: true; unseen: true; name: \"zoya\" } }");
        QVERIFY(loader);
        for (int steps = 0; stepper.pending(); ++steps) {
            QVERIFY(steps < 20000);
            stepper.step();
            m_app->view().update();
            QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
        }
        auto* avatar = loader->property("item").value<QQuickItem*>();
        QVERIFY(avatar);
        QTRY_VERIFY(child(avatar, "storyRing") && child(avatar, "storyRing")->isVisible());
    }

    // The glows and the story ring are the app's own shaders: what they draw
    // is read back from the window, on black.
    QColor pixelAt(QQuickItem* item, QPointF local)
    {
        const QPointF p = item->mapToScene(local);
        return m_app->view().grabWindow().pixelColor(p.toPoint());
    }

    void glowsShadowsAndRingDraw()
    {
        auto* stage = make("Rectangle { color: \"black\"; width: 400; height: 300\n"
                           "  Rectangle { id: square; objectName: \"square\"; x: 60; y: 60; width: 40; height: 40;"
                           "    color: \"white\"; visible: false }\n"
                           "  SoftGlow { objectName: \"glow\"; anchors.fill: square; source: square; color: \"#FF3DCB\"; blur: 12 }\n"
                           "  Rectangle { objectName: \"box\"; x: 220; y: 60; width: 80; height: 40; radius: 8; color: \"transparent\"\n"
                           "    BoxShadow { color: \"#FF3DCB\"; blur: 12 } }\n"
                           "  Avatar { objectName: \"ringed\"; x: 60; y: 180; size: 60; ring: true; unseen: true; name: \"a\" } }");
        QVERIFY(stage);
        auto* square = child(stage, "square");
        auto* box = child(stage, "box");
        auto* ringed = child(stage, "ringed");
        QTRY_VERIFY(child(ringed, "storyRing"));
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->view()));

        // The source stays on top, its glow fades out around it in the glow colour.
        QTRY_COMPARE(pixelAt(square, {20, 20}), QColor(Qt::white));
        const QColor near = pixelAt(square, {-4, 20});
        const QColor far = pixelAt(square, {-40, 20});
        QVERIFY2(near.red() > 60 && near.red() > 2 * near.green() && near.blue() > near.green(),
                 qPrintable(near.name()));
        QCOMPARE(far, QColor(Qt::black));

        // The box shadow is strongest at the box's edge and gone far from it.
        const QColor edge = pixelAt(box, {40, -1});
        QVERIFY2(edge.red() > 60 && edge.red() > 2 * edge.green(), qPrintable(edge.name()));
        QVERIFY(pixelAt(box, {40, -8}).red() < edge.red());
        QCOMPARE(pixelAt(box, {40, -60}), QColor(Qt::black));

        // The ring starts orange at three o'clock and sits on its pink glow.
        const qreal c = ringed->width() / 2;
        const QColor start = pixelAt(ringed, {2 * c - 1.25, c + 2});
        QVERIFY2(start.red() > 200 && start.green() > 120 && start.blue() < 120, qPrintable(start.name()));
        const QColor glow = pixelAt(ringed, {2 * c + 4, c});
        QVERIFY2(glow.red() > glow.green() + 6 && glow.blue() > glow.green(), qPrintable(glow.name()));
    }

    void postTileCoversAndMarks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("media");
        QTest::addColumn<bool>("coverShown");
        QTest::addColumn<QString>("placeholderIcon");
        QTest::addColumn<QString>("mark");
        QTest::newRow("video file") << "video" << QStringList{"/media/v.mp4"} << false << "play_circle_filled" << "videocam";
        QTest::newRow("three photos") << "photo" << QStringList{"/media/a.png", "/media/b.png", "/media/c.png"} << true
                                      << "image" << "collections";
        QTest::newRow("one photo") << "photo" << QStringList{"/media/a.png"} << true << "image" << "";
        QTest::newRow("broken photo") << "photo" << QStringList{"/media/missing.png"} << false << "image" << "";
    }
    void postTileCoversAndMarks()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, media);
        QFETCH(bool, coverShown);
        QFETCH(QString, placeholderIcon);
        QFETCH(QString, mark);
        auto* tile = make("PostTile { width: 120; height: 120 }", {{"post", QVariant::fromValue(post(kind, media))}});
        QVERIFY(tile);
        QTRY_COMPARE(child(tile, "cover")->isVisible(), coverShown);
        QTRY_COMPARE(child(tile, "placeholder")->isVisible(), !coverShown);
        QCOMPARE(child(tile, "placeholderIcon")->property("name").toString(), placeholderIcon);
        QCOMPARE(tile->property("mark").toString(), mark);
    }

    void aiTickReportsFlips()
    {
        auto* tick = make("AiTick { width: 400 }");
        QSignalSpy toggled(tick, SIGNAL(toggled(bool)));
        auto* sw = child(tick, "aiSwitch");
        QMetaObject::invokeMethod(sw, "toggle");
        QMetaObject::invokeMethod(sw, "toggled");
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.first().first().toBool(), true);
        QVERIFY(make("AiBadge {}"));
        auto* empty = make("EmptyState { width: 400; icon: \"photo_camera\"; text: \"No posts yet.\" }");
        QCOMPARE(child(empty, "emptyText")->property("text").toString(), QString("No posts yet."));
    }

    void openPostHandsBackWhatBecameOfThePost()
    {
        const Nav nav = m_app->root()->nav();
        auto* navigator = m_app->root()->navigator();
        const PostCard original = post("photo", {"/media/a.png"});

        auto opening = nav.openPost(nullptr, original);
        QTRY_VERIFY(m_app->find("postScreen"));
        navigator->pop(QVariant::fromValue(original.copyWith({.liked = true, .likes = 8})));
        const auto changed = await(std::move(opening));
        QVERIFY(changed && changed->liked && changed->likes == 8);

        opening = nav.openPost(nullptr, original);
        QTRY_VERIFY(m_app->find("postScreen"));
        navigator->pop(QStringLiteral("deleted"));
        QVERIFY(!await(std::move(opening)));

        opening = nav.openPost(nullptr, original);
        QTRY_VERIFY(m_app->find("postScreen"));
        navigator->pop();
        const auto same = await(std::move(opening));
        QVERIFY(same && same->id == original.id && !same->liked);
    }

    void openStoriesAndProfile()
    {
        const Nav nav = m_app->root()->nav();
        auto* navigator = m_app->root()->navigator();
        const QList<StoryRing> rings{StoryRing::fromJson(QJsonObject{{"owner", "zoya"}, {"name", "Zoya"}})};

        // Kept waiting: the viewer stays open until the test closes it.
        m_server->hold("GET", "/api/v1/lumbrel/stories/zoya");
        auto watching = nav.openStories(nullptr, rings, 0);
        QTRY_VERIFY(m_app->find("storyViewer"));
        navigator->pop(QStringList{"zoya"});
        QCOMPARE(await(std::move(watching)), QSet<QString>({"zoya"}));

        watching = nav.openStories(nullptr, rings, 0);
        QTRY_VERIFY(m_app->find("storyViewer"));
        navigator->pop();
        QVERIFY(await(std::move(watching)).isEmpty());

        auto visiting = nav.openProfile(nullptr, "ravi");
        QTRY_VERIFY(m_app->find("profileScreen"));
        QCOMPARE(m_app->find("profileScreen")->property("username").toString(), QString("ravi"));
        QCOMPARE(m_app->find("profileScreen")->property("asTab").toBool(), false);
        navigator->pop();
        await(std::move(visiting));
        QTRY_COMPARE(navigator->depth(), 1);
    }
};

QTEST_MAIN(SharedViewsTest)
#include "shared_views_test.moc"
