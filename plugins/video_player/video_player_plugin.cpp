/*
 * Publishes a VideoPlayerInterface whose players come from a separate library beside this plug-in,
 * loaded with QLibrary on the first createPlayer call. The library's exported factory is resolved
 * once and cached. If loading fails, the error text is kept, and every later call returns an
 * UnavailablePlayer that reports it, without trying the load again.
 */
#include "video_player_plugin.h"

#include "lumbrel_engine_plugin.h"
#include "lumbrel_plugins/video_player.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace {

using CreatePlayer = VideoPlayer* (*)(const QUrl&);

// The player library lies beside this plug-in's own.
QString playerLibraryPath()
{
    Dl_info self{};
    // dladdr on this library's own exported function gives the path of the file it was loaded
    // from, and that file's folder holds the player library.
    dladdr(reinterpret_cast<void*>(&VideoPlayerPluginRegister), &self);
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath() + QStringLiteral("/" LUMBREL_MEDIA_PLAYER_LIBRARY);
}

// What a player is when the player library cannot be loaded: it never opens.
class UnavailablePlayer final : public VideoPlayer
{
public:
    explicit UnavailablePlayer(QString reason) : m_reason(std::move(reason)) {}

    void setListener(std::function<void()>) override {}
    void initialise(std::function<void(bool ok)> done) override { done(false); }
    // The state is Error from construction, so a caller sees the failure even before calling
    // initialise.
    State state() const override { return State::Error; }
    QString errorText() const override { return m_reason; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }
    qint64 bufferedMs() const override { return 0; }
    QSize size() const override { return {}; }
    bool hasPicture() const override { return false; }
    double volume() const override { return 1; }
    bool isLooping() const override { return false; }
    void play() override {}
    void pause() override {}
    void seekTo(qint64) override {}
    void setVolume(double) override {}
    void setLooping(bool) override {}
    void setVideoSink(QVideoSink*) override {}
    void release() override {}

private:
    QString m_reason;
};

// QtMultimedia, with the sound server's and the codecs' libraries, is loaded
// with the first player, not with the program.
class VideoPlayerPlugin : public QObject, public VideoPlayerInterface
{
    Q_OBJECT
    Q_INTERFACES(VideoPlayerInterface)

public:
    std::unique_ptr<VideoPlayer> createPlayer(const QUrl& url) override
    {
        if (!m_create && m_failure.isEmpty()) {
            // The QLibrary object goes out of scope at the end of this block, but destroying it
            // does not unload the library, so the resolved factory stays callable.
            QLibrary library(playerLibraryPath());
            m_create = reinterpret_cast<CreatePlayer>(library.resolve("lumbrel_create_media_player"));
            if (!m_create) {
                m_failure = library.errorString();
            }
        }
        if (!m_create) {
            return std::make_unique<UnavailablePlayer>(m_failure);
        }
        // The factory returns a player made with new, and the unique_ptr takes ownership of it
        // here.
        return std::unique_ptr<VideoPlayer>(m_create(url));
    }

private:
    CreatePlayer m_create = nullptr;
    QString m_failure;
};

} // namespace

void VideoPlayerPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    LumbrelPluginRegistrarPublish(registrar, new VideoPlayerPlugin);
}

#include "video_player_plugin.moc"
