#include "video_player_plugin.h"

#include "lumbrel_engine_plugin.h"
#include "lumbrel_plugins/video_player.h"
#include "media_player.h"

namespace {

class VideoPlayerPlugin : public QObject, public VideoPlayerInterface
{
    Q_OBJECT
    Q_INTERFACES(VideoPlayerInterface)

public:
    std::unique_ptr<VideoPlayer> createPlayer(const QUrl& url) override
    {
        return std::make_unique<lumbrel::plugins::MediaPlayer>(url);
    }
};

} // namespace

void VideoPlayerPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    LumbrelPluginRegistrarPublish(registrar, new VideoPlayerPlugin);
}

#include "video_player_plugin.moc"
