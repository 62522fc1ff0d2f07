#pragma once

#include <lumbrel_plugins/plugin_lookup.h>
#include <lumbrel_plugins/url_launcher.h>

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// The URL launcher of tests: records every address it is asked to open
// instead of handing it to the system.
class RecordingLauncher : public QObject, public UrlLauncherInterface {
    Q_OBJECT
    Q_INTERFACES(UrlLauncherInterface)

public:
    QList<QUrl> opened;

    bool launch(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    void publishOn(QQmlEngine* engine)
    {
        engine->setProperty(lumbrel::plugins::publishedPropertyName("url_launcher").constData(),
                            QVariant::fromValue<QObject*>(this));
    }
};
