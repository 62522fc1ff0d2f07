// The host interface of lumbrel_engine.h over Qt Quick.
#include "engine_p.h"
#include "stop_signals.h"

#include "app_library.h"
#include "graphics_warm_up.h"
#include "message_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QScreen>
#include <QUrl>
#include <qpa/qplatformfontdatabase.h>
#include <qpa/qplatformscreen.h>

#if defined(LUMBREL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>

using lumbrel::engine::AppLibrary;
using lumbrel::engine::GraphicsWarmUp;
using lumbrel::engine::MessageCapture;
using lumbrel::engine::ViewWindow;

namespace {

thread_local std::string lastError;

template <class Handle>
Handle failWith(const QString& reason)
{
    lastError = lumbrel::engine::oneLine(reason).toStdString();
    return Handle{};
}

std::string programPath()
{
#if defined(__GLIBC__)
    return program_invocation_name;
#else
    return "lumbrel";
#endif
}

} // namespace

namespace lumbrel::engine {

ViewWindow::ViewWindow(QQmlEngine* engine, std::function<void()> onClosed)
    : QQuickView(engine, nullptr)
    , m_onClosed(std::move(onClosed))
{
}

bool ViewWindow::event(QEvent* event)
{
    const bool isClose = event->type() == QEvent::Close;
    const bool handled = QQuickView::event(event);
    // The application may refuse the close; only an accepted one ends the loop.
    if (isClose && event->isAccepted() && m_onClosed) {
        m_onClosed();
    }
    return handled;
}

} // namespace lumbrel::engine

LumbrelEngine::~LumbrelEngine()
{
    // Plug-ins go before the QML engine the application reaches them through,
    // the application object last.
    registrars.clear();
    startMessages.reset();
    qml.reset();
    app.reset();
    uiContext.reset();
    graphicsWarmUp.reset();
    ownedApplication.reset();
}

void LumbrelEngine::frameDrawn()
{
    const quint64 frame = ++framesDrawn;
    QMetaObject::invokeMethod(
        uiContext.get(),
        [this, frame] {
            std::vector<std::function<void()>> due;
            for (auto it = frameCallbacks.begin(); it != frameCallbacks.end();) {
                if (it->afterFrame < frame) {
                    due.push_back(std::move(it->callback));
                    it = frameCallbacks.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& callback : due) {
                callback();
            }
        },
        Qt::QueuedConnection);
}

LumbrelViewController::~LumbrelViewController()
{
    window.reset();
    engine.reset();
}

const char* LumbrelLastError()
{
    return lastError.c_str();
}

LumbrelEngineRef LumbrelEngineCreate(const LumbrelEngineProject& project)
{
    if (!project.project_path || !*project.project_path) {
        return failWith<LumbrelEngineRef>(QStringLiteral("no project folder given"));
    }
    if (project.entry_argument_count < 0 || (project.entry_argument_count > 0 && !project.entry_arguments)) {
        return failWith<LumbrelEngineRef>(QStringLiteral("invalid entry arguments"));
    }

    auto engine = std::make_unique<LumbrelEngine>();
    engine->startMessages = std::make_unique<MessageCapture>(QStringLiteral("cannot start the UI engine"));
    const auto fail = [&engine](const QString& reason) {
        engine->startMessages->discard();
        return failWith<LumbrelEngineRef>(reason);
    };
    // The toolkit sees the entry's arguments after the program's name, so its
    // own options (-platform, -reverse, ...) work as in any Qt program.
    engine->argumentStorage.push_back(programPath());
    for (int i = 0; i < project.entry_argument_count; ++i) {
        const char* argument = project.entry_arguments[i];
        engine->argumentStorage.emplace_back(argument ? argument : "");
    }
    for (std::string& argument : engine->argumentStorage) {
        engine->argv.push_back(argument.data());
    }
    engine->argv.push_back(nullptr);
    engine->argc = static_cast<int>(engine->argumentStorage.size());

    if (!QCoreApplication::instance()) {
        engine->ownedApplication = std::make_unique<QGuiApplication>(engine->argc, engine->argv.data());
    } else if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return fail(QStringLiteral("the process already runs a non-graphical application"));
    }
    // The graphics driver loads while the application library and its views do.
    engine->graphicsWarmUp = std::make_unique<GraphicsWarmUp>();
    // Closing the view ends the loop, not the last of any windows.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    engine->uiContext = std::make_unique<QObject>();

    QString error;
    const QString projectFolder = QString::fromUtf8(project.project_path);
    engine->app = AppLibrary::load(projectFolder, &error);
    if (!engine->app) {
        return fail(error);
    }
    engine->qml = std::make_unique<QQmlEngine>();
    engine->qml->setBaseUrl(QUrl::fromLocalFile(QDir(projectFolder).absolutePath() + QLatin1Char('/')));
    // Making the view's window takes long (the graphics stack is probed); the
    // application starts its own work first, so that the two overlap.
    engine->app->prepare(engine->qml.get());
    return engine.release();
}

void LumbrelEngineDestroy(LumbrelEngineRef engine)
{
    delete engine;
}

LumbrelViewControllerRef LumbrelViewControllerCreate(int width, int height, LumbrelEngineRef engineRef)
{
    std::unique_ptr<LumbrelEngine> engine(engineRef);
    if (!engine) {
        return failWith<LumbrelViewControllerRef>(QStringLiteral("no engine given"));
    }
    const auto fail = [&engine](const QString& reason) {
        if (engine && engine->startMessages) {
            engine->startMessages->discard();
        }
        return failWith<LumbrelViewControllerRef>(reason);
    };
    if (width <= 0 || height <= 0) {
        return fail(QStringLiteral("invalid view size %1 x %2").arg(width).arg(height));
    }

    LumbrelEngine* raw = engine.get();
    // The window's making checks the driver on a context of its own; with
    // the driver loaded, that check is quick.
    raw->graphicsWarmUp->waitUntilLoaded();
    auto window = std::make_unique<ViewWindow>(raw->qml.get(), [] { QCoreApplication::exit(0); });
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(width, height);
    if (raw->startMessages) {
        raw->startMessages->setFailureContext(raw->app->failureContext());
    }
    QString error;
    if (!raw->app->run(window.get(), &error)) {
        window.reset();
        return fail(error);
    }
    window->create();
    // Frames are swapped on the render thread; the callbacks run on this one.
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, raw->uiContext.get(),
                     [raw] { raw->frameDrawn(); }, Qt::DirectConnection);
    raw->startMessages.reset();

    auto controller = std::make_unique<LumbrelViewController>();
    controller->engine = std::move(engine);
    controller->window = std::move(window);
    raw->controller = controller.get();
    return controller.release();
}

void LumbrelViewControllerDestroy(LumbrelViewControllerRef controller)
{
    delete controller;
}

LumbrelEngineRef LumbrelViewControllerGetEngine(LumbrelViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

LumbrelViewRef LumbrelViewControllerGetView(LumbrelViewControllerRef controller)
{
    return controller ? reinterpret_cast<LumbrelViewRef>(controller->window.get()) : nullptr;
}

void LumbrelViewControllerForceRedraw(LumbrelViewControllerRef controller)
{
    if (!controller) {
        return;
    }
    ViewWindow* window = controller->window.get();
    if (window->isVisible()) {
        window->update();
        return;
    }
    // A window that was shown before keeps its scene graph and draws again
    // when it is shown. One never shown is shown now, with its scene already
    // built: its first frame is drawn in the window and is the first thing
    // it presents. Drawn off screen instead, the frame would need a render
    // set-up of its own that is thrown away, and the window would build a
    // second one to draw the same frame again.
    if (!window->isSceneGraphInitialized()) {
        window->show();
    }
}

bool LumbrelViewControllerHandleTopLevelWindowMessage(LumbrelViewControllerRef, void*, unsigned int,
                                                      std::uintptr_t, std::intptr_t, std::intptr_t* result)
{
    if (result) {
        *result = 0;
    }
    return false;
}

std::uintptr_t LumbrelViewGetNativeWindow(LumbrelViewRef view)
{
    return view ? static_cast<std::uintptr_t>(viewWindow(view)->winId()) : 0;
}

LumbrelPluginRegistrarRef LumbrelEngineGetPluginRegistrar(LumbrelEngineRef engine, const char* pluginName)
{
    if (!engine) {
        return failWith<LumbrelPluginRegistrarRef>(QStringLiteral("no engine given"));
    }
    if (!pluginName || !*pluginName) {
        return failWith<LumbrelPluginRegistrarRef>(QStringLiteral("a plug-in needs a name"));
    }
    auto& registrar = engine->registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<LumbrelPluginRegistrar>();
        registrar->engine = engine;
        registrar->name = pluginName;
        registrar->propertyName = QByteArray("lumbrel.plugin.") + pluginName;
    }
    return registrar.get();
}

void LumbrelEngineSetNextFrameCallback(LumbrelEngineRef engine, std::function<void()> callback)
{
    if (engine && callback) {
        engine->frameCallbacks.push_back({engine->framesDrawn.load(), std::move(callback)});
    }
}

void LumbrelEngineReloadSystemFonts(LumbrelEngineRef engine)
{
    if (!engine) {
        return;
    }
#if defined(LUMBREL_HAVE_FONTCONFIG)
    // Fontconfig rescans its folders only now and then on its own; an
    // explicit reload must see a font installed a moment ago.
    FcInitReinitialize();
#endif
    QPlatformFontDatabase::repopulateFontDatabase();
}

unsigned int LumbrelGetDpiForMonitorAt(int x, int y)
{
    constexpr unsigned int unscaled = 96;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return unscaled;
    }
    const QPoint point(x, y);
    QScreen* nearest = nullptr;
    long long nearestDistance = LLONG_MAX;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The platform screen's geometry is in physical pixels, as the point is.
        const QRect area = screen->handle()->geometry();
        const long long dx = std::max({area.left() - x, 0, x - area.right()});
        const long long dy = std::max({area.top() - y, 0, y - area.bottom()});
        const long long distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    if (!nearest) {
        return unscaled;
    }
    return static_cast<unsigned int>(std::lround(unscaled * nearest->devicePixelRatio()));
}

void LumbrelResyncOutputStreams()
{
    // The C streams are shared with the host; what may be stale is the error
    // state the C++ streams kept from writing while no console was attached.
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}

void LumbrelViewSetTitle(LumbrelViewRef view, const char* title)
{
    if (view) {
        viewWindow(view)->setTitle(QString::fromUtf8(title ? title : ""));
    }
}

void LumbrelViewSetGeometry(LumbrelViewRef view, int x, int y, int width, int height)
{
    if (!view) {
        return;
    }
    ViewWindow* window = viewWindow(view);
    window->setFramePosition(QPoint(x, y));
    window->resize(width, height);
}

void LumbrelViewShow(LumbrelViewRef view)
{
    if (view) {
        // A window the member just opened takes the keyboard, so its keys
        // work before the first click.
        viewWindow(view)->show();
        viewWindow(view)->requestActivate();
    }
}

void LumbrelViewBringToFront(LumbrelViewRef view)
{
    if (!view) {
        return;
    }
    ViewWindow* window = viewWindow(view);
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

int LumbrelEngineRun(LumbrelEngineRef engine)
{
    if (!engine) {
        lastError = "no engine given";
        return 1;
    }
    lumbrel::engine::StopSignals stopSignals(engine->controller ? engine->controller->window.get() : nullptr);
    return QGuiApplication::exec();
}
