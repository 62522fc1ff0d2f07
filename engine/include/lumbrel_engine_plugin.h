// The registrar as a plug-in sees it. Plug-ins are written with the toolkit,
// so this side speaks in its types; the host never includes this header.
#ifndef LUMBREL_ENGINE_PLUGIN_H
#define LUMBREL_ENGINE_PLUGIN_H

#include "lumbrel_engine.h"

class QObject;
class QQmlEngine;
class QQuickWindow;

// The name the registrar was obtained for, e.g. "url_launcher".
LUMBREL_ENGINE_EXPORT const char* LumbrelPluginRegistrarGetName(LumbrelPluginRegistrarRef registrar);

// The QML engine the application runs in.
LUMBREL_ENGINE_EXPORT QQmlEngine* LumbrelPluginRegistrarGetQmlEngine(LumbrelPluginRegistrarRef registrar);

// The application's window; null while the engine has no view.
LUMBREL_ENGINE_EXPORT QQuickWindow* LumbrelPluginRegistrarGetWindow(LumbrelPluginRegistrarRef registrar);

// Publishes the plug-in's object: the QML engine gets the dynamic property
// "lumbrel.plugin.<name>" holding it. The engine takes the object over (it is
// deleted before the QML engine); publishing again replaces the earlier one.
LUMBREL_ENGINE_EXPORT void LumbrelPluginRegistrarPublish(LumbrelPluginRegistrarRef registrar, QObject* plugin);

#endif // LUMBREL_ENGINE_PLUGIN_H
