// The registrar as plug-ins use it (lumbrel_engine_plugin.h).
#include "engine_p.h"
#include "lumbrel_engine_plugin.h"

#include <QQmlEngine>
#include <QVariant>

const char* LumbrelPluginRegistrarGetName(LumbrelPluginRegistrarRef registrar)
{
    return registrar ? registrar->name.c_str() : "";
}

QQmlEngine* LumbrelPluginRegistrarGetQmlEngine(LumbrelPluginRegistrarRef registrar)
{
    return registrar ? registrar->engine->qml.get() : nullptr;
}

QQuickWindow* LumbrelPluginRegistrarGetWindow(LumbrelPluginRegistrarRef registrar)
{
    if (!registrar || !registrar->engine->controller) {
        return nullptr;
    }
    return registrar->engine->controller->window.get();
}

void LumbrelPluginRegistrarPublish(LumbrelPluginRegistrarRef registrar, QObject* plugin)
{
    if (!registrar) {
        delete plugin;
        return;
    }
    QQmlEngine* qml = registrar->engine->qml.get();
    // The application looks plug-ins up by name on its QML engine; the
    // object itself stays the registrar's, so QML never takes it over.
    if (plugin) {
        plugin->setParent(nullptr);
        QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
    }
    qml->setProperty(registrar->propertyName.constData(), QVariant::fromValue(plugin));
    if (registrar->plugin.get() != plugin) {
        registrar->plugin.reset(plugin);
    }
}
