// Host side of the file selector plug-in.
#ifndef FILE_SELECTOR_PLUGIN_H
#define FILE_SELECTOR_PLUGIN_H

#include "lumbrel_engine.h"

#if defined(_WIN32)
#  if defined(FILE_SELECTOR_PLUGIN_BUILD)
// Exported when building the plug-in itself, imported by code that links against it.
#    define FILE_SELECTOR_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define FILE_SELECTOR_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
#  define FILE_SELECTOR_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The host calls this to create the plug-in and publish it through the registrar.
FILE_SELECTOR_PLUGIN_EXPORT void FileSelectorPluginRegister(LumbrelPluginRegistrarRef registrar);

#endif // FILE_SELECTOR_PLUGIN_H
