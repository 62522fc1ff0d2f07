// How the application finds a plug-in the host registered: the engine
// publishes each one as a dynamic property of the application's QML engine,
// "lumbrel.plugin.<name>", holding a QObject that implements the plug-in's
// interface. The host registers plug-ins after the application's entry has
// returned, so look one up when it is needed, not while starting.
#ifndef LUMBREL_PLUGINS_PLUGIN_LOOKUP_H
#define LUMBREL_PLUGINS_PLUGIN_LOOKUP_H

#include <QByteArray>
#include <QObject>
#include <QVariant>

namespace lumbrel::plugins {

inline QByteArray publishedPropertyName(const char* pluginName)
{
    return QByteArrayLiteral("lumbrel.plugin.") + pluginName;
}

// The published plug-in behind Interface (one of the interfaces in this
// folder), or null when none was registered. qmlEngine is the application's
// QQmlEngine (qmlEngine(item) from inside the application).
template <class Interface>
Interface* findPlugin(const QObject* qmlEngine)
{
    if (!qmlEngine) {
        return nullptr;
    }
    const QVariant published = qmlEngine->property(publishedPropertyName(Interface::pluginName).constData());
    return qobject_cast<Interface*>(published.value<QObject*>());
}

} // namespace lumbrel::plugins

#endif // LUMBREL_PLUGINS_PLUGIN_LOOKUP_H
