#pragma once

#include "media_player.h"

#include <QObject>
#include <QQmlEngine>
#include <lumbrel_plugins/plugin_lookup.h>
#include <lumbrel_plugins/video_player.h>

// The video player plug-in's own players, published on a test's engine as
// the host publishes the plug-in, for tests that play real videos.
class RealVideoPlayers : public QObject, public VideoPlayerInterface {
    Q_OBJECT
    Q_INTERFACES(VideoPlayerInterface)

public:
    using QObject::QObject;

    void publishOn(QQmlEngine* engine)
    {
        engine->setProperty(lumbrel::plugins::publishedPropertyName(pluginName).constData(),
                            QVariant::fromValue<QObject*>(this));
    }

    std::unique_ptr<VideoPlayer> createPlayer(const QUrl& url) override
    {
        return std::make_unique<lumbrel::plugins::MediaPlayer>(url);
    }
};
