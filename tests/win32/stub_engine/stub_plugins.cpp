// The plug-ins note that they were registered, and with which registrar.
#include "file_selector_plugin.h"
#include "stub_engine.h"
#include "url_launcher_plugin.h"
#include "video_player_plugin.h"

namespace {

// Writes one note, "plugin <plugin> <registrar name>"; the host test expects each registrar to be
// named after its plug-in, e.g. "plugin url_launcher url_launcher".
void noteRegistration(const char* plugin, LumbrelPluginRegistrarRef registrar)
{
    lumbrel::stub::note(std::string("plugin ") + plugin + " " + lumbrel::stub::registrarName(registrar));
}

} // namespace

// Each of these register entries only records its call and the registrar it was given.
void FileSelectorPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    noteRegistration("file_selector", registrar);
}

void UrlLauncherPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    noteRegistration("url_launcher", registrar);
}

void VideoPlayerPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    noteRegistration("video_player", registrar);
}
