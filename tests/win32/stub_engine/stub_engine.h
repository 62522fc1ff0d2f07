/*
 * Declares the stub's lookup of a printable name for a plug-in registrar, used in its notes.
 */
#pragma once

#include "lumbrel_engine.h"
#include "log.h"

#include <string>

namespace lumbrel::stub {

std::string registrarName(LumbrelPluginRegistrarRef registrar);

} // namespace lumbrel::stub
