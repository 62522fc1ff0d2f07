// Host side of the URL launcher plug-in.
#ifndef URL_LAUNCHER_PLUGIN_H
#define URL_LAUNCHER_PLUGIN_H

#include "lumbrel_engine.h"

#if defined(_WIN32)
#  if defined(URL_LAUNCHER_PLUGIN_BUILD)
// This branch applies only while building the plug-in itself, so its DLL exports the registration
// function and every other user of this header imports it.
#    define URL_LAUNCHER_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define URL_LAUNCHER_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
// Default visibility keeps the symbol exported even when the library is built with hidden
// visibility by default.
#  define URL_LAUNCHER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

URL_LAUNCHER_PLUGIN_EXPORT void UrlLauncherPluginRegister(LumbrelPluginRegistrarRef registrar);

#endif // URL_LAUNCHER_PLUGIN_H
