// Plays videos inside the application, streamed from an address.
#ifndef LUMBREL_PLUGINS_VIDEO_PLAYER_H
#define LUMBREL_PLUGINS_VIDEO_PLAYER_H

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QVideoSink;

// One video. Everything happens on the UI thread, and the listener is never
// called from inside the backend's own notifications, so it may read any
// getter. Do not destroy a player
// from inside one of its own callbacks; release() it there and destroy it
// later (release is immediate and final).
class VideoPlayer
{
public:
    enum class State {
        Initialising, // opening the address
        Ready,        // opened, not started (or stopped)
        Buffering,    // asked to play, waiting for data
        Playing,
        Paused,
        Completed,    // reached the end without looping
        Error,        // see errorText()
    };

    virtual ~VideoPlayer() = default;

    // Called after every change of anything below (state, position, ...).
    virtual void setListener(std::function<void()> onChange) = 0;

    // Opens the address. done runs once: true when the video can play, false
    // when it cannot (errorText() says why).
    virtual void initialise(std::function<void(bool ok)> done) = 0;

    virtual State state() const = 0;
    virtual QString errorText() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    // How far the video is loaded, for the progress bar.
    virtual qint64 bufferedMs() const = 0;
    // The picture's size; empty until known.
    virtual QSize size() const = 0;
    // Whether a picture has reached the video sink (until then the view
    // shows a poster instead of black).
    virtual bool hasPicture() const = 0;
    virtual double volume() const = 0; // 0 to 1
    virtual bool isLooping() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(qint64 positionMs) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setLooping(bool looping) = 0;

    // Where the pictures go: the videoSink of a QML VideoOutput.
    virtual void setVideoSink(QVideoSink* sink) = 0;

    // Stops and frees the decoder. Afterwards the player calls nothing back.
    virtual void release() = 0;
};

class VideoPlayerInterface
{
public:
    static constexpr char pluginName[] = "video_player";

    virtual ~VideoPlayerInterface() = default;

    // A new player of url, not opened yet (see VideoPlayer::initialise).
    virtual std::unique_ptr<VideoPlayer> createPlayer(const QUrl& url) = 0;
};

#define LumbrelVideoPlayerInterface_iid "org.lumbrel.VideoPlayerInterface/1"
Q_DECLARE_INTERFACE(VideoPlayerInterface, LumbrelVideoPlayerInterface_iid)

#endif // LUMBREL_PLUGINS_VIDEO_PLAYER_H
