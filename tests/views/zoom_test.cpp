/*
 * Checks the zoom wrapper and the tap-text item in a harness left at its login screen. Some tests
 * drive the app's own zoom controller through properties, methods and key presses. Others build
 * small QML snippets with make(), which keeps them in m_made until cleanup. Cases compare the chip
 * text, the zoomed flag and the transformation matrix, and check that the point zoomed around maps
 * to itself. Opened addresses are collected by the recording launcher.
 */
#include "app_harness.h"
#include "recording_launcher.h"

#include <QMatrix4x4>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QWheelEvent>


namespace {

// Uniform scale on x and y with z left at 1; for example, scaled(2.5) maps (10, 4) to (25, 10).
QMatrix4x4 scaled(qreal scale)
{
    QMatrix4x4 matrix;
    matrix.scale(float(scale), float(scale));
    return matrix;
}

} // namespace

class ZoomTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    RecordingLauncher m_launcher;
    // Owns every object make() created. cleanup clears it before the harness goes, so these items
    // are deleted while their view and engine still exist.
    std::vector<std::unique_ptr<QObject>> m_made;

    // Prefixes the two imports and compiles the snippet with the view's engine. It parents the
    // result to the view's content item so the result is drawn and receives input. A compile error
    // is logged and gives null.
    QQuickItem* make(const QByteArray& qml)
    {
        QQmlComponent component(m_app->view().engine());
        component.setData("import QtQuick\nimport Lumbrel\n" + qml, QUrl());
        auto* object = component.create();
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(object);
        item->setParentItem(m_app->view().contentItem());
        m_made.emplace_back(object);
        return item;
    }
    // The app's controller is reached through the controller property of the item named zoom.
    // transformation, zoomed, scale and chipText are read from it.
    QObject* appZoom() const { return m_app->find("zoom")->property("controller").value<QObject*>(); }
    // Sends one wheel event straight to the view, with a vertical angle delta of 120 per notch,
    // the size of one standard wheel step. Negative notches scroll the other way.
    void wheel(QPointF at, int notches)
    {
        const QPointF global = m_app->view().mapToGlobal(at);
        QWheelEvent event(at, global, {}, QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&m_app->view(), &event);
    }

private Q_SLOTS:
    void init()
    {
        m_launcher.opened.clear();
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        m_launcher.publishOn(m_app->view().engine());
        // Each test starts signed out, with the login screen as the page inside the zoom.
        QVERIFY(m_app->show());
        QTRY_VERIFY(m_app->find("loginScreen"));
    }
    void cleanup()
    {
        m_made.clear();
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void everyPageIsInsideTheZoom()
    {
        auto* zoom = m_app->find("zoom");
        QVERIFY(zoom);
        QVERIFY(zoom->isAncestorOf(m_app->find("navigator")));
        QVERIFY(zoom->isAncestorOf(m_app->find("loginScreen")));
    }

    // 1.005 stays below the threshold at which the chip appears, while 1.02 is above it. The text
    // gives the scale as a percent, followed by the reset target.
    void chipFollowsTheScaleAndResets_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("chipShown");
        QTest::addColumn<QString>("chipText");
        QTest::newRow("barely moved") << 1.005 << false << QString();
        QTest::newRow("just above") << 1.02 << true << QString::fromUtf8("102%  →  100%");
        QTest::newRow("two and a half") << 2.5 << true << QString::fromUtf8("250%  →  100%");
        QTest::newRow("largest") << 4.0 << true << QString::fromUtf8("400%  →  100%");
    }
    void chipFollowsTheScaleAndResets()
    {
        QFETCH(qreal, scale);
        QFETCH(bool, chipShown);
        QFETCH(QString, chipText);
        auto* zoom = appZoom();
        auto* chip = m_app->find("zoomChip");
        zoom->setProperty("transformation", scaled(scale));
        QCOMPARE(chip->isVisible(), chipShown);
        QCOMPARE(zoom->property("zoomed").toBool(), chipShown);

        // Dragging moves the content only while zoomed.
        QMetaObject::invokeMethod(zoom, "panBy", Q_ARG(qreal, -30), Q_ARG(qreal, -20));
        const QMatrix4x4 moved = zoom->property("transformation").value<QMatrix4x4>();
        // Element (0, 3) is the x translation, and a pan by -30, -20 must change it only when
        // zoomed.
        QCOMPARE(moved(0, 3) != 0, chipShown);
        if (!chipShown)
            return;
        QCOMPARE(m_app->find("zoomChipText")->property("text").toString(), chipText);
        // The chip's right edge stays at least 10 pixels inside the window, allowing half a pixel
        // for rounding, and the chip sits 6 pixels from the top.
        QVERIFY(chip->x() + chip->width() <= m_app->view().width() - 10 + 0.5);
        QCOMPARE(chip->y(), 6.0);

        // Clicking the chip resets the scale to 1 and the matrix to identity.
        QVERIFY(m_app->click(chip));
        QTRY_VERIFY(!chip->isVisible());
        QCOMPARE(zoom->property("scale").toReal(), 1.0);
        QCOMPARE(zoom->property("transformation").value<QMatrix4x4>(), QMatrix4x4());
    }

    // The expected texts follow a step of 1.2 per press. Two plus presses give 1.44 (144%), and
    // in, in, out gives 1.2. Twelve presses would reach about 8.9 but stop at 4, two outs from 1
    // stay at 1, and Ctrl+0 returns to 1. An empty chipText means not zoomed.
    void keysZoomByStepsWithinTheLimits_data()
    {
        using Press = QPair<int, int>;
        const Press in{Qt::Key_Plus, Qt::ControlModifier};
        const Press out{Qt::Key_Minus, Qt::ControlModifier};
        QTest::addColumn<QList<Press>>("presses");
        QTest::addColumn<QString>("chipText");
        QTest::newRow("Ctrl+plus") << QList<Press>{in} << QString::fromUtf8("120%  →  100%");
        QTest::newRow("Ctrl+= for plus without Shift")
            << QList<Press>{{Qt::Key_Equal, Qt::ControlModifier}} << QString::fromUtf8("120%  →  100%");
        QTest::newRow("Ctrl+keypad plus")
            << QList<Press>{{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier}} << QString::fromUtf8("120%  →  100%");
        QTest::newRow("twice") << QList<Press>{in, in} << QString::fromUtf8("144%  →  100%");
        QTest::newRow("in and out again") << QList<Press>{in, in, out} << QString::fromUtf8("120%  →  100%");
        QTest::newRow("back to 100") << QList<Press>{in, out} << QString();
        QTest::newRow("never below one") << QList<Press>{out, out} << QString();
        QTest::newRow("never past four") << QList<Press>(12, in) << QString::fromUtf8("400%  →  100%");
        QTest::newRow("Ctrl+0 resets") << QList<Press>{in, in, {Qt::Key_0, Qt::ControlModifier}} << QString();
    }
    void keysZoomByStepsWithinTheLimits()
    {
        using Press = QPair<int, int>;
        QFETCH(QList<Press>, presses);
        QFETCH(QString, chipText);
        auto* zoom = appZoom();
        // Key and modifiers are stored as ints so each row fits a QPair, and they are cast back
        // for keyClick.
        for (const auto& [key, modifiers] : presses)
            QTest::keyClick(&m_app->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(zoom->property("zoomed").toBool(), !chipText.isEmpty());
        QCOMPARE(m_app->find("zoomChip")->isVisible(), !chipText.isEmpty());
        if (!chipText.isEmpty())
            QCOMPARE(zoom->property("chipText").toString(), chipText);
        // Keys zoom around the middle of the window.
        const QPointF middle(m_app->view().width() / 2.0, m_app->view().height() / 2.0);
        const QPointF kept = zoom->property("transformation").value<QMatrix4x4>().map(middle);
        QVERIFY2(qAbs(kept.x() - middle.x()) < 0.01 && qAbs(kept.y() - middle.y()) < 0.01,
                 qPrintable(QString("%1,%2").arg(kept.x()).arg(kept.y())));
    }

    // Notch counts follow the same 1.2 step and the limits of 1 to 4 used for keys. A Flickable
    // scrolled to 2000 of 5000 takes the wheel. A ListView of 100 rows of 40 pixels (4000 tall) at
    // its top keeps it too. Two rows (80 pixels) in a 600-pixel view cannot scroll, so the wheel
    // zooms.
    void wheelZoomsUnlessAScrollingViewTakesIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("notches");
        QTest::addColumn<QString>("chipText");
        QTest::newRow("one notch in") << QByteArray("Rectangle { anchors.fill: parent }") << 1 << QString::fromUtf8("120%  →  100%");
        QTest::newRow("never past four") << QByteArray("Item {}") << 12 << QString::fromUtf8("400%  →  100%");
        QTest::newRow("never below one") << QByteArray("Item {}") << -3 << QString();
        QTest::newRow("a scrolled view takes the wheel")
            << QByteArray("Flickable { anchors.fill: parent; contentHeight: 5000; contentY: 2000 }") << 1 << QString();
        QTest::newRow("a view at its top keeps the wheel")
            << QByteArray("ListView { anchors.fill: parent; model: 100; delegate: Text { text: index; height: 40 } }") << 1
            << QString();
        QTest::newRow("a view too short to scroll lets it zoom")
            << QByteArray("ListView { anchors.fill: parent; model: 2; delegate: Text { text: index; height: 40 } }") << 1
            << QString::fromUtf8("120%  →  100%");
    }
    void wheelZoomsUnlessAScrollingViewTakesIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, notches);
        QFETCH(QString, chipText);
        // An 800 by 600 zoom stacked above the app with z 10, wrapping the row's content. The
        // wheel is aimed at its middle, (400, 300).
        auto* zoom = make("VonuZoom { width: 800; height: 600; z: 10\n" + content + "\n}");
        QVERIFY(zoom);
        auto* controller = zoom->property("controller").value<QObject*>();
        // Each notch goes as its own event of one step in the direction of the sign.
        for (int i = 0; i < std::abs(notches); ++i)
            wheel(QPointF(400, 300), notches > 0 ? 1 : -1);
        QTRY_COMPARE(controller->property("zoomed").toBool(), !chipText.isEmpty());
        QCOMPARE(controller->property("zoomed").toBool() ? controller->property("chipText").toString() : QString(), chipText);
        // The point under the cursor stays put.
        const QMatrix4x4 m = controller->property("transformation").value<QMatrix4x4>();
        const QPointF kept = m.map(QPointF(400, 300));
        QVERIFY2(qAbs(kept.x() - 400) < 0.01 && qAbs(kept.y() - 300) < 0.01, qPrintable(QString("%1,%2").arg(kept.x()).arg(kept.y())));
    }

    void tapTextOpensOnlyWebLinks()
    {
        // The text holds one https link and one javascript: address; only the first appears in
        // links.
        auto* tap = make("VonuTapText { width: 400; text: \"https://example.com/a is nice, javascript:alert(1) is not\" }");
        QVERIFY(tap);
        QCOMPARE(tap->property("links").toStringList(), QStringList{"https://example.com/a"});
        auto* paragraph = tap->findChild<QQuickItem*>("tapTextParagraph");
        // x = 8 falls on the first word, which is the link, so linkAt answers with its index in
        // links, "0".
        const QPointF at(8, paragraph->height() / 2);
        QString link;
        QMetaObject::invokeMethod(paragraph, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, at.x()), Q_ARG(qreal, at.y()));
        QCOMPARE(link, QString("0"));
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, paragraph->mapToScene(at).toPoint());
        QTRY_COMPARE(m_launcher.opened, QList<QUrl>{QUrl("https://example.com/a")});

        // Clicking the plain words opens nothing.
        const QPointF plain(paragraph->width() - 8, paragraph->height() / 2);
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, paragraph->mapToScene(plain).toPoint());
        QCOMPARE(m_launcher.opened.size(), 1);
    }

    // Only http and https reach the launcher; javascript:, file: and mailto: addresses do not.
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/b" << true;
        QTest::newRow("http") << "http://example.com/c" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("mail") << "mailto:a@example.com" << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        auto* tap = make("VonuTapText { width: 400 }");
        // open is called directly with the address as a QVariant, so no hit-testing is involved.
        QMetaObject::invokeMethod(tap, "open", Q_ARG(QVariant, address));
        QCOMPARE(m_launcher.opened, opens ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    }
};

QTEST_MAIN(ZoomTest)
#include "zoom_test.moc"
