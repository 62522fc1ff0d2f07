/*
 * Exercises the app's shared QML views (avatars, post tiles, glows, HUD controls) and the Nav
 * helpers inside an AppHarness window backed by a FakeServer. init() gives each test slot a fresh
 * server and harness. make() compiles QML snippets, parents them into the window and keeps them in
 * m_made until cleanup(). Drawing checks grab the window and compare pixel colours, and navigation
 * checks pop the navigator and await the tasks Nav returned. cleanup() fails the test on any
 * warning the harness collected, apart from the expected replies for the missing picture.
 */
#include "api/models.h"
#include "app_harness.h"
#include "navigator.h"

#include <QBuffer>
#include <QImage>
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

// Builds a PostCard through its JSON parser with id 1 and caption "Hello", copying the media paths
// into the array in order; an empty list gives an empty "media" array.
PostCard post(const QString& kind, const QStringList& media)
{
    QJsonArray list;
    for (const auto& m : media)
        list.append(m);
    return PostCard::fromJson(QJsonObject{{"id", 1}, {"kind", kind}, {"media", list}, {"caption", "Hello"}});
}

// Encodes a 16x16 image of one solid colour as PNG bytes in memory, so the fake server can serve a
// picture whose centre pixel is known exactly.
QByteArray plainPng(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before QImage::save can encode into it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class SharedViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Built on m_server and reset in cleanup() before the server, since the harness is constructed
    // against the server.
    std::unique_ptr<AppHarness> m_app;
    // Owns every root object made by make(); cleared first in cleanup() so the QML objects are
    // destroyed while the engine still exists.
    std::vector<std::unique_ptr<QObject>> m_made;

    // Prepends the QtQuick and Lumbrel imports and compiles the snippet with an empty URL. A
    // compile or creation error is logged through qWarning, and since the harness collects
    // warnings, cleanup() then fails too. Initial properties are set before completion, which is
    // how required properties such as PostTile's post are supplied. The item is parented to the
    // window's content item so it is drawn.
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
    // findChild recurses through QObject children by default, so this finds named items at any
    // depth that have a QObject parent chain, not only direct children.
    static QQuickItem* child(QQuickItem* item, const QString& name) { return item->findChild<QQuickItem*>(name); }
    // How well a control's text stands out: its most distinct pixel against
    // the background just inside the control's left edge.
    double contrastOf(QQuickItem* control)
    {
        // Grabs the whole window and clips the control's scene rectangle to the image, so pixel
        // reads never leave the grab.
        const QImage shot = m_app->view().grabWindow();
        const QRect area = control->mapRectToScene(control->boundingRect()).toRect() & shot.rect();
        // The background sample sits 3 px inside the left edge at mid-height, and the scan below
        // starts 30 px in, so the sample itself is not scanned.
        const QColor background = shot.pixelColor(area.left() + 3, area.center().y());
        // Starting at 1 means a control with no pixel differing from the background reports 1.
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left() + 30; x <= area.right(); ++x)
                best = std::max(best, contrast(shot.pixelColor(x, y), background));
        return best;
    }

    // Members 0 to 11 get hues 0, 30, … 330 at full saturation and value, so each of the 12
    // members has its own colour; for example member 4 is hue 120, which is pure green (0, 255,
    // 0).
    QColor faceColour(int member) { return QColor::fromHsv(member * 30, 255, 255); }
    // For example round 2, member 5 gives "/media/r2m5.png", the same path the ListView's show()
    // builds for that row.
    QString facePath(int round, int member) { return QString("/media/r%1m%2.png").arg(round).arg(member); }
    // Only visible delegates named "face" under the ListView's contentItem count, so pooled,
    // hidden delegates are skipped. With allShown, waits up to 10 s for every face to report
    // pictureShown. Each face showing a picture must then have a centre pixel within 7 of its own
    // member's colour on every channel. Because members' hues differ widely, a picture belonging
    // to another member fails here. Faces without a picture pass.
    void checkFaces(QQuickItem* list, bool allShown)
    {
        QList<QQuickItem*> faces;
        for (auto* item : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (item->objectName() == "face" && item->isVisible())
                faces << item;
        if (allShown)
            QTRY_VERIFY_WITH_TIMEOUT(std::all_of(faces.begin(), faces.end(),
                                                 [](QQuickItem* f) { return f->property("pictureShown").toBool(); }),
                                     10000);
        const QImage window = m_app->view().grabWindow();
        for (auto* face : faces) {
            if (!face->property("pictureShown").toBool())
                continue;
            const QColor shown = window.pixelColor(face->mapToScene({face->width() / 2, face->height() / 2}).toPoint());
            const QColor wanted = faceColour(face->property("member").toInt());
            QVERIFY2(qAbs(shown.red() - wanted.red()) < 8 && qAbs(shown.green() - wanted.green()) < 8
                         && qAbs(shown.blue() - wanted.blue()) < 8,
                     qPrintable(face->property("imageUrl").toString() + " shows " + shown.name() + ", not " + wanted.name()));
        }
    }

private Q_SLOTS:
    void init()
    {
        // Only /media/a.png is served here; any other path, such as /media/missing.png, gets Not
        // Found unless a test registers it.
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/media/a.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->show());
        // Waiting for the login screen ensures the window and engine are up before a test builds
        // QML in them.
        QTRY_VERIFY(m_app->find("loginScreen"));
    }
    void cleanup()
    {
        // The made objects go before the harness is reset, while their engine still exists.
        m_made.clear();
        // Qt reports each broken picture; those are the point of the broken cases.
        auto warnings = m_app->warnings();
        warnings.removeIf([](const QString& w) { return w.contains("/media/missing.png - server replied: Not Found"); });
        // The warnings are copied before the harness is reset, and the check comes last, so
        // teardown happens even when the check fails.
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void avatarFacesAndRing()
    {
        // With no name the letter face shows "?", and without a ring the item's width equals its
        // size.
        auto* nameless = make("Avatar { size: 60 }");
        QCOMPARE(child(nameless, "letter")->property("text").toString(), QString("?"));
        QCOMPARE(nameless->width(), 60.0);

        // A ring widens a size-60 avatar to 69. The missing picture falls back to the letter face
        // with the name's first letter upper-cased. Because the story is unseen, the story ring
        // shows and the seen ring is hidden.
        auto* broken = make("Avatar { size: 60; ring: true; unseen: true; name: \"zoya\"; imageUrl: \"/media/missing.png\" }");
        QCOMPARE(broken->width(), 69.0);
        QTRY_VERIFY(child(broken, "letterFace")->isVisible());
        QCOMPARE(child(broken, "letter")->property("text").toString(), QString("Z"));
        QTRY_VERIFY(child(broken, "storyRing") && child(broken, "storyRing")->isVisible());
        QVERIFY(!child(broken, "seenRing")->isVisible());

        // A ring without unseen shows the seen ring, and the story ring is never created, so
        // child() returns null for it.
        auto* seen = make("Avatar { size: 60; ring: true; name: \"zoya\" }");
        QVERIFY(child(seen, "seenRing")->isVisible());
        QVERIFY(!child(seen, "storyRing"));

        // A served picture hides the letter face and draws no ring; the server's last request
        // confirms the picture was fetched.
        auto* pictured = make("Avatar { size: 42; name: \"ravi\"; imageUrl: \"/media/a.png\" }");
        QTRY_VERIFY(pictured->property("pictureShown").toBool());
        QVERIFY(!child(pictured, "letterFace")->isVisible());
        QVERIFY(!child(pictured, "storyRing") && !child(pictured, "seenRing")->isVisible());
        QCOMPARE(m_server->last().path, QString("/media/a.png"));
    }

    // Faces in a list whose rows change under its delegates while their
    // pictures are on their way, one held back so the answers come out of
    // order and no longer wanted when it comes: a face shows its own member's
    // picture or none, never another's, and so does a later start that reads
    // the pictures from the cache.
    void facesInChangingRowsShowTheirOwnPictures()
    {
        // 12 members × 4 rounds give 48 distinct paths, each served as a PNG in its member's
        // colour. The round is in the path, so each round's pictures are fresh URLs that no
        // earlier round has cached.
        constexpr int members = 12, rows = 10, rounds = 4;
        for (int round = 0; round < rounds; ++round)
            for (int m = 0; m < members; ++m)
                m_server->on("GET", facePath(round, m), {200, plainPng(faceColour(m)), "image/png", 0, {}});
        // reuseItems makes the ListView recycle delegates. show() overwrites existing rows with
        // set(), which rebinds live delegates to new members, and appends only the rows not there
        // yet. Members wrap modulo 12.
        auto* list = make("ListView {\n"
                          "  width: 1000; height: 64; orientation: ListView.Horizontal; spacing: 4; reuseItems: true\n"
                          "  property int faceSize: 60\n"
                          "  model: ListModel { id: rows }\n"
                          "  delegate: Avatar { required property int member; required property string address\n"
                          "    objectName: \"face\"; size: ListView.view.faceSize; name: \"m\"; imageUrl: address }\n"
                          "  function show(round, first, count) {\n"
                          "    for (let i = 0; i < count; ++i) {\n"
                          "      const m = (first + i) % 12\n"
                          "      const row = { member: m, address: \"/media/r\" + round + \"m\" + m + \".png\" }\n"
                          "      if (i < rows.count) rows.set(i, row); else rows.append(row) } } }");
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->view()));
        // The count passed is rows (10), so each show() fills ten rows starting at member first.
        const auto show = [list](int round, int first) {
            QMetaObject::invokeMethod(list, "show", Q_ARG(QVariant, round), Q_ARG(QVariant, first), Q_ARG(QVariant, rows));
        };

        for (int round = 0; round < rounds; ++round) {
            // held is 0, 3, 6, then 9. The held member's picture stays at the server, and the wait
            // below makes sure its request went out before the rows change.
            const int held = round * 3;
            m_server->hold("GET", facePath(round, held));
            show(round, held);
            QTRY_COMPARE(m_server->count("GET", facePath(round, held)), 1);
            // Recycled onto other members while the held picture is on its way.
            show(round, held + 5);
            // While the held reply is still out, only the faces that already show a picture are
            // checked.
            checkFaces(list, false);
            // A failed check inside checkFaces only returns from the helper, so the test must stop
            // here itself.
            if (QTest::currentTestFailed())
                return;
            // The held reply now arrives after its delegate has moved to another member.
            m_server->release();
            checkFaces(list, true);
            if (QTest::currentTestFailed())
                return;
        }

        // A later start: another decode size, so the pictures come from the disk.
        const int asked = int(m_server->requests().size());
        // Changing faceSize changes the decode size of every face, so each picture is loaded
        // again.
        list->setProperty("faceSize", 42);
        checkFaces(list, true);
        // The request count is unchanged, so no picture was fetched again from the server.
        QCOMPARE(int(m_server->requests().size()), asked);
    }

    // A list on a busy machine builds its cards a little per frame. Built
    // that way, one step per frame, an unseen story ring still warns nothing
    // (cleanup() fails on any warning) and still shows.
    void aStoryRingBuiltStepByStep()
    {
        // The controller only drives incubation when step() is called, so incubation advances only
        // as fast as the test steps it.
        struct Stepper : QQmlIncubationController {
            void step()
            {
                std::atomic<bool> stop(false);
                incubateWhile(&stop); // exactly one step
            }
            // The number of objects this controller is still incubating; the loop below runs until
            // it reaches zero.
            int pending() { return incubatingObjectCount(); }
        } stepper;
        QQmlEngine* engine = m_app->view().engine();
        // The engine's own controller is saved, and the scope guard puts it back even when a
        // QVERIFY returns early.
        QQmlIncubationController* previous = engine->incubationController();
        engine->setIncubationController(&stepper);
        auto restore = qScopeGuard([&] { engine->setIncubationController(previous); });

        // An asynchronous Loader incubates its component, so the Avatar is built through the
        // stepper.
        auto* loader = make("Loader { asynchronous: true\n"
                            "  sourceComponent: Avatar { size: 60; ring: true; unseen: true; name: \"zoya\" } }");
        QVERIFY(loader);
        // Steps are capped at 20000 so a stuck incubation fails instead of hanging. Each step is
        // followed by an update and a polish wait, so a frame runs between steps.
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
        // The window is grabbed again on every call, so each sample reflects the latest frame.
        const QPointF p = item->mapToScene(local);
        return m_app->view().grabWindow().pixelColor(p.toPoint());
    }

    void glowsShadowsAndRingDraw()
    {
        // Draws on black: a hidden white square that serves only as the glow's source, a
        // transparent box carrying a BoxShadow, and an unseen ringed avatar. Anything non-black
        // away from the shapes must come from the effects.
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
        // The story ring may be created after the avatar, so the test waits for it before
        // sampling.
        QTRY_VERIFY(child(ringed, "storyRing"));
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->view()));

        // The source stays on top, its glow fades out around it in the glow colour.
        QTRY_COMPARE(pixelAt(square, {20, 20}), QColor(Qt::white));
        // Sampled 4 px and 40 px to the left of the square: near the square the glow must be
        // present, and far from it there must be none.
        const QColor near = pixelAt(square, {-4, 20});
        const QColor far = pixelAt(square, {-40, 20});
        // #FF3DCB is (255, 61, 203), so a faded copy keeps red well above green and blue above
        // green.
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

    void glowingIconDrawsItsGlyphOverItsGlow()
    {
        // "stop" is a filled square, half the glyph's size, at its centre.
        auto* stage = make("Rectangle { color: \"black\"; width: 300; height: 200\n"
                           "  GlowIcon { objectName: \"icon\"; x: 100; y: 50; name: \"stop\"; color: \"#FF3DCB\";"
                           "    size: 46; blur: 18 } }");
        QVERIFY(stage);
        auto* icon = child(stage, "icon");
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->view()));
        // The test places the glyph's centre at the blur margin plus half the size, 18 + 23 = 41.
        // The square's left edge is a quarter of the size, 11.5, left of that centre, at 29.5.
        const qreal centre = 18 + 46 / 2.0;
        const qreal edge = centre - 46 / 4.0;

        QTRY_COMPARE(pixelAt(icon, {centre, centre}), QColor("#FF3DCB"));
        // Taken 3 px and 18 px outside the square's left edge; the glow must fade with distance
        // but still be present at the farther point. 80 px out it must be black.
        const QColor near = pixelAt(icon, {edge - 3, centre});
        const QColor farther = pixelAt(icon, {edge - 18, centre});
        QVERIFY2(near.red() > 30 && near.red() > 2 * near.green() && near.blue() > near.green(), qPrintable(near.name()));
        QVERIFY2(farther.red() < near.red() && farther.red() > 0, qPrintable(farther.name()));
        QCOMPARE(pixelAt(icon, {centre - 80, centre}), QColor(Qt::black));

        // A new colour paints the glow again.
        icon->setProperty("color", QColor("#00FF00"));
        // The centre pixel changing shows the glyph was repainted in the new colour. Red being 0
        // beside the glyph shows that none of the old pink glow is left.
        QTRY_COMPARE(pixelAt(icon, {centre, centre}), QColor("#00FF00"));
        const QColor green = pixelAt(icon, {edge - 3, centre});
        QVERIFY2(green.green() > 30 && green.red() == 0, qPrintable(green.name()));
    }

    void postTileCoversAndMarks_data()
    {
        // Each row gives a post kind and its media, whether the cover picture should show, the
        // icon the placeholder uses, and the tile's mark. Several photos mark "collections", a
        // video marks "videocam" and shows a play placeholder, and a single or broken photo has no
        // mark.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("media");
        QTest::addColumn<bool>("coverShown");
        QTest::addColumn<QString>("placeholderIcon");
        QTest::addColumn<QString>("mark");
        QTest::newRow("video file") << "video" << QStringList{"/media/v.mp4"} << false << "play_circle_filled" << "videocam";
        QTest::newRow("three photos") << "photo" << QStringList{"/media/a.png", "/media/b.png", "/media/c.png"} << true
                                      << "image" << "collections";
        QTest::newRow("one photo") << "photo" << QStringList{"/media/a.png"} << true << "image" << "";
        // /media/missing.png is not served, so its warning is one of the two filtered out in
        // cleanup().
        QTest::newRow("broken photo") << "photo" << QStringList{"/media/missing.png"} << false << "image" << "";
    }
    void postTileCoversAndMarks()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, media);
        QFETCH(bool, coverShown);
        QFETCH(QString, placeholderIcon);
        QFETCH(QString, mark);
        // The post is a required property, so it has to be supplied as an initial property through
        // make().
        auto* tile = make("PostTile { width: 120; height: 120 }", {{"post", QVariant::fromValue(post(kind, media))}});
        QVERIFY(tile);
        // Cover and placeholder visibility settle only after the picture loads or fails, hence the
        // waits.
        QTRY_COMPARE(child(tile, "cover")->isVisible(), coverShown);
        QTRY_COMPARE(child(tile, "placeholder")->isVisible(), !coverShown);
        QCOMPARE(child(tile, "placeholderIcon")->property("name").toString(), placeholderIcon);
        QCOMPARE(tile->property("mark").toString(), mark);
    }

    void memberTextShowsAsTyped_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("textItem"); // its object name, or empty for the control's contentItem
        // Every row's text contains markup; the test expects the tags to be shown as characters,
        // not applied.
        QTest::newRow("title bar") << QByteArray("TitleBar { width: 400; title: \"@<b>x</b>\" }") << "titleText";
        QTest::newRow("radio row") << QByteArray("HudRadioButton { width: 400; text: \"<b>x</b>\" }") << "";
        QTest::newRow("tick box") << QByteArray("HudCheckBox { width: 400; text: \"<b>x</b>\" }") << "";
        QTest::newRow("button") << QByteArray("HudButton { text: \"<b>x</b>\" }") << "buttonLabel";
    }
    void memberTextShowsAsTyped()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, textItem);
        // make() already adds the QtQuick and Lumbrel imports; the controls need QtQuick.Controls
        // as well.
        auto* made = make("import QtQuick.Controls\n" + qml);
        QVERIFY(made);
        auto* text = textItem.isEmpty() ? made->property("contentItem").value<QQuickItem*>() : child(made, textItem);
        QVERIFY(text);
        // The text property must keep the raw tags, and showsLiterally must then accept how the
        // item shows them.
        QVERIFY(text->property("text").toString().contains("<b>x</b>"));
        QVERIFY(showsLiterally(text));
    }

    // Every kind of button and tick reads well on the page in both themes.
    void controlsReadInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void controlsReadInBothThemes()
    {
        QFETCH(bool, dark);
        auto* column = make(R"(
import QtQuick.Controls
Column {
    x: 20; y: 20; spacing: 12
    HudButton { text: "Filled" }
    HudButton { kind: "danger"; text: "Send report" }
    HudButton { kind: "outlined"; text: "Load more" }
    HudButton { kind: "text"; text: "Not now" }
    HudRadioButton { text: "Spam or misleading"; checked: true }
    HudCheckBox { text: "I accept"; checked: true }
})");
        QVERIFY(column);
        // A z of 10 draws the column above whatever else the harness window shows, so the grab
        // sees the controls themselves.
        column->setZ(10);
        QVERIFY(m_app->setDark(dark));
        const auto controls = column->childItems();
        QCOMPARE(controls.size(), 6);
        // Waiting on the first control gives the theme switch time to repaint before every control
        // is checked once.
        QTRY_VERIFY(contrastOf(controls.at(0)) >= 4.5);
        for (auto* control : controls)
            QVERIFY2(contrastOf(control) >= 4.5, qPrintable(control->property("text").toString()));
        QVERIFY(m_app->setDark(true));
    }

    void aiTickReportsFlips()
    {
        auto* tick = make("AiTick { width: 400 }");
        // The spy is on the AiTick itself, not on the switch inside it.
        QSignalSpy toggled(tick, SIGNAL(toggled(bool)));
        auto* sw = child(tick, "aiSwitch");
        // toggle() flips checked without emitting toggled, so the signal is then emitted by hand,
        // as a user flip would do. The tick must pass it on exactly once, carrying the new state,
        // true.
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

        // openPost's result depends on what the post screen is popped with. A changed PostCard
        // comes back as that card, "deleted" gives no post, and a bare pop gives the original post
        // back.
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
        // Popping with a list of owners resolves the task to that set; a bare pop resolves it to
        // an empty set.
        navigator->pop(QStringList{"zoya"});
        QCOMPARE(await(std::move(watching)), QSet<QString>({"zoya"}));

        watching = nav.openStories(nullptr, rings, 0);
        QTRY_VERIFY(m_app->find("storyViewer"));
        navigator->pop();
        QVERIFY(await(std::move(watching)).isEmpty());

        // The profile is pushed as a page, so asTab is false, and popping it brings the stack back
        // to the home page alone.
        auto visiting = nav.openProfile(nullptr, "ravi");
        QTRY_VERIFY(m_app->find("profileScreen"));
        QCOMPARE(m_app->find("profileScreen")->property("username").toString(), QString("ravi"));
        QCOMPARE(m_app->find("profileScreen")->property("asTab").toBool(), false);
        navigator->pop();
        await(std::move(visiting));
        QTRY_COMPARE(navigator->depth(), 1);
    }

    // The navigator goes while its page and its sheet are open: closing them
    // later must not touch it (its memory is garbage, so a touch crashes).
    void aNavigatorGoneWhileItsPagesAreOpenIsLeftAlone()
    {
        Perishable<Navigator> gone;
        // The short-lived navigator is attached to the app's navigator item. The depth of 2 on the
        // app's own navigator shows that the page landed on the shared stack.
        gone.get()->attach(m_app->find("navigator"));
        auto pushed = gone.get()->push(QUrl("qrc:/qt/qml/Lumbrel/PlaceholderPage.qml"));
        auto opened = gone.get()->openSheet(QUrl("qrc:/qt/qml/Lumbrel/PostOwnerSheet.qml"));
        QTRY_COMPARE(m_app->root()->navigator()->depth(), 2);
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = m_app->find("deletePostRow")) && row->isVisible());
        QObject* sheet = row;
        // Walks up QObject parents, falling back to the visual parent where an item has none,
        // until it reaches the popup that hosts the row.
        while (sheet && !sheet->inherits("QQuickPopup"))
            sheet = sheet->parent() ? sheet->parent() : qobject_cast<QQuickItem*>(sheet)->parentItem();
        QVERIFY(sheet);
        // Both the sheet and the page are closed only after the navigator has ended, and both
        // tasks must resolve to invalid values.
        gone.end();
        QMetaObject::invokeMethod(sheet, "close");
        m_app->root()->navigator()->pop();
        QVERIFY(!await(std::move(opened)).isValid());
        QVERIFY(!await(std::move(pushed)).isValid());
        QTRY_COMPARE(m_app->root()->navigator()->depth(), 1);
    }
};

QTEST_MAIN(SharedViewsTest)
#include "shared_views_test.moc"
