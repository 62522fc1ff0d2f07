/*
 * Checks how WindowStateKeeper saves a window's place, size and maximised state to a KeyValueStore
 * file and applies them to the next window. The keeper is attached to each window before that
 * window opens. The first test calls the static fitting rule directly against two made-up screens.
 * The others run whole open, change and close cycles against a store file in a temporary
 * directory, then read the stored "window" entry or a later window's geometry. init deletes that
 * file, so each test starts with nothing stored.
 */
#include "store/key_value_store.h"
#include "window_state.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class WindowStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every test and every keeper in a test share this one file, so whatever a closed window saved
    // is what the next keeper reads.
    QString storePath() const { return m_dir.filePath(QStringLiteral("store.json")); }

    // A window as the host makes it: placed, sized, then shown once.
    static void openAsTheHostDoes(QWindow& window)
    {
        // The host's own defaults are frame position 10,10 and size 640x400;
        // unreadableStateKeepsTheHostsPlace expects exactly this size to survive when the store
        // cannot be used.
        window.setFramePosition(QPoint(10, 10));
        window.resize(640, 400);
        window.show();
        // QVERIFY in a helper returns only from this helper, so a window that never gets exposed
        // still records the failure but the calling test runs on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

private Q_SLOTS:
    // Removing the store before every test keeps one test's saved window from placing the next
    // test's window.
    void init() { QFile::remove(storePath()); }

    void placeOnScreens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("expected"); // null: the host's default place
        const QRect none;
        QTest::newRow("on the screen") << QRect(100, 80, 800, 600) << QRect(100, 80, 800, 600);
        QTest::newRow("on the second screen") << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        // The first screen ends at x 1920, so an 800-wide window is pulled back to x 1920 - 800 =
        // 1120 and no longer spans the 40-pixel gap before the second screen at 1960.
        QTest::newRow("hanging over the right edge, grabbable")
            << QRect(1700, 100, 800, 600) << QRect(1120, 100, 800, 600);
        // A 2500x1500 rectangle is cut down to the 1920x1040 of the screen it starts on, kept at
        // the origin.
        QTest::newRow("larger than its screen") << QRect(0, 0, 2500, 1500) << QRect(0, 0, 1920, 1040);
        // The first screen's usable area ends at y 1040, so a window whose top is at 1020 leaves
        // its title bar almost entirely off the usable area, and no place is returned.
        QTest::newRow("title bar under the task bar") << QRect(100, 1020, 800, 600) << none;
        QTest::newRow("title bar above every screen") << QRect(100, -300, 800, 600) << none;
        // The second screen spans x 1960 to 3240, so x 5000 lies on neither screen.
        QTest::newRow("screen unplugged since") << QRect(5000, 100, 800, 600) << none;
        QTest::newRow("nonsense size") << QRect(100, 100, 0, -5) << none;
    }
    void placeOnScreens()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, expected);
        // A laptop with a task bar and, right of it but not touching, a second screen.
        const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1960, 0, 1280, 1024)};
        // An empty optional tells the caller to keep the host's default place; expected rows
        // marked none compare against exactly that.
        const auto placed = WindowStateKeeper::placeOnScreens(saved, screens);
        if (expected.isNull())
            QCOMPARE(placed, std::optional<QRect>());
        else
            QCOMPARE(placed, std::optional<QRect>(expected));
    }

    void sizePlaceAndMaximisedComeBack()
    {
        // The moved geometry is built from the primary screen's available area so it stays on
        // screen wherever the test runs.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect moved(screen.x() + 40, screen.y() + 30, 500, 360);
        {
            QWindow window;
            // The keeper is created before the window is shown, and the second block below shows
            // it replacing the host's 640x400 with the saved size.
            new WindowStateKeeper(&window, storePath());
            openAsTheHostDoes(window);
            window.setFramePosition(moved.topLeft());
            window.resize(moved.size());
            // Resizing goes through the window system and may take a moment, so the size is polled
            // before closing, or the close could store the old size.
            QTRY_COMPARE(window.size(), moved.size());
            window.close();
        }
        {
            QWindow window;
            new WindowStateKeeper(&window, storePath());
            openAsTheHostDoes(window);
            // The host has just set 640x400 and 10,10, so matching the moved geometry here shows
            // the stored state won over the host's defaults.
            QCOMPARE(window.size(), moved.size());
            QCOMPARE(window.framePosition(), moved.topLeft());
            window.setWindowStates(Qt::WindowMaximized);
            window.close();
        }
        // The entry is an object under the key "window"; only its width and maximized fields are
        // checked here.
        const auto stored = KeyValueStore(storePath()).value("window")->toObject();
        QCOMPARE(stored.value("width").toInt(), moved.width());
        QVERIFY(stored.value("maximized").toBool());

        // Maximised again, and back to its own size when the member restores it.
        QWindow again;
        new WindowStateKeeper(&again, storePath());
        openAsTheHostDoes(again);
        QVERIFY(again.windowStates() & Qt::WindowMaximized);
        again.setWindowStates(Qt::WindowNoState);
        // Returning to the moved size after un-maximising shows that the normal size was still
        // stored while the window was maximised.
        QTRY_COMPARE(again.size(), moved.size());
    }

    void unreadableStateKeepsTheHostsPlace_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("not an object") << QJsonValue("1280x720");
        // x -9000 puts the window off every screen, so, as in the fitting test, the stored place
        // must be ignored.
        QTest::newRow("off every screen") << QJsonValue(QJsonObject{{"x", -9000}, {"y", 0}, {"width", 800}, {"height", 600}});
        QTest::newRow("missing sizes") << QJsonValue(QJsonObject{{"x", 50}, {"y", 50}});
    }
    void unreadableStateKeepsTheHostsPlace()
    {
        QFETCH(QJsonValue, stored);
        // The raw value is written straight into the store, getting past whatever checks the
        // keeper applies when it saves.
        KeyValueStore(storePath()).setValue("window", stored);
        QWindow window;
        new WindowStateKeeper(&window, storePath());
        openAsTheHostDoes(window);
        // The host's 640x400 and an unmaximised state mean the keeper left the window untouched.
        QCOMPARE(window.size(), QSize(640, 400));
        QVERIFY(!(window.windowStates() & Qt::WindowMaximized));
    }
};

QTEST_MAIN(WindowStateTest)
#include "window_state_test.moc"
