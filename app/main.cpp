#include "i18n/i18n.h"
#include "picture_cache.h"
#include "process_tuning.h"
#include "root.h"
#include "start_markers.h"
#include "store/key_value_store.h"
#include "system_proxy.h"
#include "theme.h"
#include "window_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(LumbrelPlugin)

namespace {

// The start makes and frees big buffers all the time (fonts, compiled views,
// glyph caches, textures); they come from the heap until the first frame is
// shown. Mapped one by one, they made the start a tenth slower.
std::unique_ptr<BulkWorkMemory> startUpMemory;

void prepareApplication(QQmlEngine* engine)
{
    tuneProcessMemory();
    startUpMemory = std::make_unique<BulkWorkMemory>();
    useSystemProxy();
    QCoreApplication::setOrganizationName(QStringLiteral("QUOVAN"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumbrel"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    addIconFont();
    engine->setNetworkAccessManagerFactory(new PictureNetworkFactory);
    // Where the module's qmldir lives; Qt 6.4 does not look there by itself.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    auto* translator = new CatalogueTranslator(engine);
    QCoreApplication::installTranslator(translator);
    QObject::connect(appLang(), &AppLang::changed, engine, [engine] { engine->retranslate(); });
}

const QUrl appUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/LumbrelApp.qml"));

// The application root's component, loading since the early start.
QPointer<QQmlComponent> preparedApp;

void endStartUpMemoryAtFirstFrame(QQuickWindow* window)
{
    // Swapped on the render thread, handled on this one.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { startUpMemory.reset(); },
                     Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
}

// Waits for a component that is still loading; the event loop runs meanwhile.
void waitUntilLoaded(QQmlComponent* component)
{
    if (!component->isLoading())
        return;
    QEventLoop loop;
    QObject::connect(component, &QQmlComponent::statusChanged, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The library's early start, before the window exists: the views load on the
// engine's loading thread and the secret storage reads the stored sign-in on
// a thread of its own while the window is made.
extern "C" Q_DECL_EXPORT void lumbrel_app_prepare(QQmlEngine* engine)
{
    markStartUp("prepare");
    prepareApplication(engine);
    preparedApp = new QQmlComponent(engine, appUrl, QQmlComponent::Asynchronous, engine);
    // Made now, the session's secret storage starts reading the stored sign-in.
    LumbrelRoot::forEngine(engine)->session();
    KeyValueStore store;
    initI18n(store);
    markStartUp("catalogue loaded");
}

// The library's entry: mounts the application root once its views are loaded
// (after the early start, which prepares localisation).
extern "C" Q_DECL_EXPORT int lumbrel_app_main(QQuickView* view)
{
    markStartUp("entry");
    if (!preparedApp || preparedApp->engine() != view->engine())
        lumbrel_app_prepare(view->engine());
    QQmlComponent* component = preparedApp;
    component->setParent(view);
    markFrameShowing(view, QString(), "first frame");
    markFrameShowing(view, QStringLiteral("loginScreen"), "sign-in frame");
    endStartUpMemoryAtFirstFrame(view);

    view->setTitle(QStringLiteral("Lumbrel"));
    new WindowStateKeeper(view, KeyValueStore::defaultPath());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    waitUntilLoaded(component);
    markStartUp("view compiled");
    // Started before the root is made: when the stored sign-in has already
    // been read, the session is ready at once and the gate's first page is
    // where the member goes, with no spinner in between.
    LumbrelRoot::forEngine(view->engine())->start();
    QObject* root = component->isReady() ? component->create(view->rootContext()) : nullptr;
    view->setContent(appUrl, component, root);
    if (view->status() != QQuickView::Ready) {
        const auto errors = component->errors();
        std::fprintf(stderr, "lumbrel: cannot load the application view: %s\n",
                     errors.isEmpty() ? "unknown error" : qPrintable(errors.first().toString()));
        return 1;
    }
    markStartUp("view loaded");
    LumbrelRoot::forEngine(view->engine())->endsWith(view);
    return 0;
}
