// The engine's host interface, driven directly: the first frame and the
// next-frame callback, the loop and the window's close, plug-in registrars,
// monitor DPI and the system font reload.
#include "lumbrel_engine.h"
#include "lumbrel_engine_plugin.h"
#include "test_engine.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Every font copied into the private folder comes from here, so these Noto files must be installed
// on the host.
constexpr char notoFolder[] = "/usr/share/fonts/truetype/noto/";

// The process sees only the fonts of this folder, through a fontconfig
// configuration of its own, so that a test can install one.
class PrivateFonts
{
public:
    // Writes a fontconfig file that names only the private fonts folder and a cache beside it,
    // installs Noto Sans there, and points FONTCONFIG_FILE at the file. It is ready only when the
    // open, a non-empty write and the copy all succeed; the && chain stops at the first failure.
    PrivateFonts()
    {
        const QDir root(m_folder.path());
        root.mkpath(QStringLiteral("fonts"));
        QFile config(root.filePath(QStringLiteral("fonts.conf")));
        m_ready = config.open(QIODevice::WriteOnly)
            && config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>%1</dir>\n"
                                           "<cachedir>%2</cachedir>\n</fontconfig>\n")
                                .arg(root.filePath(QStringLiteral("fonts")), root.filePath(QStringLiteral("cache")))
                                .toUtf8())
                > 0
            && install(QStringLiteral("NotoSans-Regular.ttf"));
        config.close();
        // Set even when not ready, so isReady must be checked before relying on the folder.
        qputenv("FONTCONFIG_FILE", config.fileName().toUtf8());
    }

    bool isReady() const { return m_ready; }

    // QFile::copy does not overwrite, so installing the same file twice returns false.
    bool install(const QString& file)
    {
        return QFile::copy(QLatin1String(notoFolder) + file, QDir(m_folder.path()).filePath(QStringLiteral("fonts/")) + file);
    }

private:
    // The fonts and the configuration go with this folder when the object is destroyed.
    QTemporaryDir m_folder;
    bool m_ready = false;
};

// Points at the instance owned by main, so the font test can install into it.
PrivateFonts* privateFonts = nullptr;

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    void firstRedrawShowsTheViewWithItsFirstFrame();
    void shownViewCallsBackAfterAFrameOnScreen();
    void closingTheViewEndsTheLoopWithZero();
    void registrarsAreOnePerNameAndPublishOnTheQmlEngine();
    void aPluginNeedsAName();
    void monitorDpiFollowsTheScreenScale();
    void reloadingSystemFontsFindsANewFontAndKeepsApplicationFonts();
};

void EngineTest::firstRedrawShowsTheViewWithItsFirstFrame()
{
    TestEngine test;
    QVERIFY2(test.isRunning(), qPrintable(test.failure()));
    QQuickWindow* window = test.window();
    QVERIFY(window);
    // A frame drawn while the window is hidden is one drawn off screen, in a
    // render set-up that is then thrown away.
    int drawnHidden = 0;
    // A direct connection runs the handler on the emitting thread, which may be the render thread,
    // so each frame is counted at the moment it happens.
    connect(window, &QQuickWindow::afterRendering, this, [&drawnHidden, window] {
        if (!window->isVisible())
            ++drawnHidden;
    }, Qt::DirectConnection);
    QAtomicInt presented = 0;
    // Atomic because the callback reads it while render-side emissions may increase it.
    connect(window, &QQuickWindow::frameSwapped, this, [&presented] { presented.ref(); }, Qt::DirectConnection);

    int calls = 0;
    int presentedAtCall = -1;
    bool visibleAtCall = false;
    // Records how many frames had been presented and whether the window was shown at the moment of
    // the call.
    LumbrelEngineSetNextFrameCallback(test.engine(), [&] {
        ++calls;
        presentedAtCall = presented.loadAcquire();
        visibleAtCall = window->isVisible();
    });
    QVERIFY(!window->isVisible());
    // The forced redraw on the hidden view is what shows it.
    LumbrelViewControllerForceRedraw(test.controller());
    // From the loop, like a frame on screen, never inside the call.
    QCOMPARE(calls, 0);
    // Delivered later through the event loop, once a frame is out.
    QTRY_COMPARE(calls, 1);
    QVERIFY(visibleAtCall);
    QVERIFY(presentedAtCall >= 1);
    QCOMPARE(drawnHidden, 0);

    // Once only.
    LumbrelViewControllerForceRedraw(test.controller());
    QCoreApplication::processEvents();
    // The callback fires once per setting; a second redraw without setting it again leaves the
    // count at one.
    QCOMPARE(calls, 1);
}

void EngineTest::shownViewCallsBackAfterAFrameOnScreen()
{
    TestEngine test;
    QVERIFY2(test.isRunning(), qPrintable(test.failure()));
    QQuickWindow* window = test.window();
    LumbrelViewShow(test.view());
    QVERIFY(QTest::qWaitForWindowExposed(window, 20000));
    // Waits until rendering is ready, so the forced redraw goes straight to a frame.
    QTRY_VERIFY(window->isSceneGraphInitialized());

    QAtomicInt swapped = 0;
    connect(window, &QQuickWindow::frameSwapped, this, [&swapped] { swapped.ref(); }, Qt::DirectConnection);
    // -1 marks the callback as not yet called.
    int swappedAtCall = -1;
    LumbrelEngineSetNextFrameCallback(test.engine(), [&] { swappedAtCall = swapped.loadAcquire(); });
    LumbrelViewControllerForceRedraw(test.controller());
    QTRY_VERIFY(swappedAtCall != -1);
    QVERIFY(swappedAtCall >= 1);
}

void EngineTest::closingTheViewEndsTheLoopWithZero()
{
    TestEngine test;
    QVERIFY2(test.isRunning(), qPrintable(test.failure()));
    QQuickWindow* window = test.window();
    LumbrelViewShow(test.view());
    QVERIFY(QTest::qWaitForWindowExposed(window, 20000));

    // Another window stays open: the view's close alone ends the loop.
    QWindow other;
    other.resize(100, 100);
    other.show();
    // A zero-delay timer, so the close runs only once LumbrelEngineRun has entered its loop.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a hung loop with 42 after twenty seconds; a result of 0 with the watchdog still active
    // shows that the close ended the loop.
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(42); });
    watchdog.start(20000);
    QCOMPARE(LumbrelEngineRun(test.engine()), 0);
    QVERIFY(watchdog.isActive());
}

void EngineTest::registrarsAreOnePerNameAndPublishOnTheQmlEngine()
{
    QTemporaryDir folder;
    const QString project = TestEngine::makeProject(folder);
    QVERIFY(!project.isEmpty());
    // Kept in a local because the properties hold only a pointer into it.
    const QByteArray path = project.toUtf8();
    LumbrelEngineProject properties;
    properties.project_path = path.constData();
    LumbrelEngineRef engine = LumbrelEngineCreate(properties);
    QVERIFY2(engine, LumbrelLastError());

    // Plug-ins may be registered before there is a view.
    LumbrelPluginRegistrarRef registrar = LumbrelEngineGetPluginRegistrar(engine, "url_launcher");
    QVERIFY(registrar);
    // The same name returns the same registrar, and a new name gets a new one.
    QCOMPARE(LumbrelEngineGetPluginRegistrar(engine, "url_launcher"), registrar);
    QVERIFY(LumbrelEngineGetPluginRegistrar(engine, "video_player") != registrar);
    QCOMPARE(QByteArray(LumbrelPluginRegistrarGetName(registrar)), QByteArray("url_launcher"));
    // No view exists yet, so the registrar has no window.
    QCOMPARE(LumbrelPluginRegistrarGetWindow(registrar), nullptr);

    QQmlEngine* qml = LumbrelPluginRegistrarGetQmlEngine(registrar);
    QVERIFY(qml);
    QPointer<QObject> first = new QObject;
    LumbrelPluginRegistrarPublish(registrar, first);
    // Published under the QML engine property named lumbrel.plugin. followed by the registrar's
    // name.
    QCOMPARE(qml->property("lumbrel.plugin.url_launcher").value<QObject*>(), first.data());
    QCOMPARE(QQmlEngine::objectOwnership(first), QQmlEngine::CppOwnership);

    QPointer<QObject> second = new QObject;
    LumbrelPluginRegistrarPublish(registrar, second);
    QCOMPARE(qml->property("lumbrel.plugin.url_launcher").value<QObject*>(), second.data());
    // Publishing again replaces the object and deletes the first one, which the QPointer reports
    // as null.
    QVERIFY(first.isNull());

    LumbrelViewControllerRef controller = LumbrelViewControllerCreate(320, 240, engine);
    QVERIFY2(controller, LumbrelLastError());
    QQuickWindow* window = LumbrelPluginRegistrarGetWindow(registrar);
    QVERIFY(window);
    // Creating the controller gives the registrar its window, at the size asked for.
    QCOMPARE(window->size(), QSize(320, 240));
    QCOMPARE(static_cast<std::uintptr_t>(window->winId()), LumbrelViewGetNativeWindow(LumbrelViewControllerGetView(controller)));

    LumbrelViewControllerDestroy(controller);
    // Destroying the controller also deletes the last published object.
    QVERIFY(second.isNull());
}

void EngineTest::aPluginNeedsAName()
{
    TestEngine test;
    QVERIFY2(test.isRunning(), qPrintable(test.failure()));
    // Both a null name and an empty name are refused, and each leaves a non-empty error text.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        QCOMPARE(LumbrelEngineGetPluginRegistrar(test.engine(), name), nullptr);
        QVERIFY(*LumbrelLastError() != '\0');
    }
}

void EngineTest::monitorDpiFollowsTheScreenScale()
{
    // The scale comes from the run's QT_SCALE_FACTOR (ctest runs this twice).
    const unsigned int expected = qEnvironmentVariableIntValue("EXPECTED_DPI");
    // An unset EXPECTED_DPI reads as 0 and fails here.
    QVERIFY(expected > 0);
    QCOMPARE(LumbrelGetDpiForMonitorAt(0, 0), expected);
    // Off every screen: the nearest one.
    QCOMPARE(LumbrelGetDpiForMonitorAt(100000, -100000), expected);
}

void EngineTest::reloadingSystemFontsFindsANewFontAndKeepsApplicationFonts()
{
    // Needs the private fonts that main set up before the application started.
    QVERIFY(privateFonts && privateFonts->isReady());
    TestEngine test;
    QVERIFY2(test.isRunning(), qPrintable(test.failure()));
    const QString serif = QStringLiteral("Noto Serif");
    const QString kufi = QStringLiteral("Noto Kufi Arabic");
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Sans")));
    // At start only the constructor's Noto Sans is installed, so the serif font is absent.
    QVERIFY(!QFontDatabase::families().contains(serif));
    // Added as an application font, which the reload must not drop.
    QVERIFY(QFontDatabase::addApplicationFont(QLatin1String(notoFolder) + QStringLiteral("NotoKufiArabic-Regular.ttf")) >= 0);

    QVERIFY(privateFonts->install(QStringLiteral("NotoSerif-Regular.ttf")));
    // The reload comes after the copy so that the new system font is picked up.
    LumbrelEngineReloadSystemFonts(test.engine());

    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(serif));
    QVERIFY(families.contains(kufi));
    QVERIFY(families.contains(QStringLiteral("Noto Sans")));
}

int main(int argc, char** argv)
{
    // Built before QGuiApplication so that FONTCONFIG_FILE is set before any font lookup, and kept
    // for the whole run.
    PrivateFonts fonts;
    privateFonts = &fonts;
    QGuiApplication app(argc, argv);
    EngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "engine_test.moc"
