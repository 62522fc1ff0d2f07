#pragma once

#include "lumbrel_engine.h"

namespace lumbrel::host {

// Registers the plug-ins the application uses with the engine, in the order
// the application expects them: file selector, URL launcher, video player.
void registerPlugins(LumbrelEngineRef engine);

} // namespace lumbrel::host
