// The player over QtMultimedia as a library of its own, which the video player
// plug-in loads when the application asks for its first player.
#include "media_player.h"

extern "C" Q_DECL_EXPORT VideoPlayer* lumbrel_create_media_player(const QUrl& url)
{
    return new lumbrel::plugins::MediaPlayer(url);
}
