#include "i18n/i18n.h"
#include "picture_cache.h"
#include "process_tuning.h"
#include "root.h"
#include "start_markers.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(LumbrelPlugin)

namespace {

void prepareApplication(QQmlEngine* engine)
{
    tuneProcessMemory();
    QCoreApplication::setOrganizationName(QStringLiteral("QUOVAN"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumbrel"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    engine->setNetworkAccessManagerFactory(new PictureNetworkFactory);
    // Where the module's qmldir lives; Qt 6.4 does not look there by itself.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    auto* translator = new CatalogueTranslator(engine);
    QCoreApplication::installTranslator(translator);
    QObject::connect(appLang(), &AppLang::changed, engine, [engine] { engine->retranslate(); });
}

} // namespace

// The library's entry: prepares localisation, then mounts the application root.
extern "C" Q_DECL_EXPORT int lumbrel_app_main(QQuickView* view)
{
    markStartUp("entry");
    prepareApplication(view->engine());
    // The stored sign-in is read while the view is built, not after.
    LumbrelRoot::forEngine(view->engine())->start();
    KeyValueStore store;
    initI18n(store);
    markStartUp("catalogue loaded");
    markFrameShowing(view, QString(), "first frame");
    markFrameShowing(view, QStringLiteral("loginScreen"), "sign-in frame");

    view->setTitle(QStringLiteral("Lumbrel"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/LumbrelApp.qml")));
    if (view->status() != QQuickView::Ready) {
        const auto errors = view->errors();
        std::fprintf(stderr, "lumbrel: cannot load the application view: %s\n",
                     errors.isEmpty() ? "unknown error" : qPrintable(errors.first().toString()));
        return 1;
    }
    markStartUp("view loaded");
    return 0;
}
