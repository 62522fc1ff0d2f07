/*
 * Fetches each plug-in's registrar from the engine by its name and hands it to that plug-in's
 * register function, one after another.
 */
#include "plugin_registration.h"

#include "file_selector_plugin.h"
#include "url_launcher_plugin.h"
#include "video_player_plugin.h"

namespace lumbrel::host {

void registerPlugins(LumbrelEngineRef engine)
{
    FileSelectorPluginRegister(LumbrelEngineGetPluginRegistrar(engine, "file_selector"));
    UrlLauncherPluginRegister(LumbrelEngineGetPluginRegistrar(engine, "url_launcher"));
    VideoPlayerPluginRegister(LumbrelEngineGetPluginRegistrar(engine, "video_player"));
}

} // namespace lumbrel::host
