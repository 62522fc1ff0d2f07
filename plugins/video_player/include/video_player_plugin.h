// Host side of the video player plug-in.
#ifndef VIDEO_PLAYER_PLUGIN_H
#define VIDEO_PLAYER_PLUGIN_H

#include "lumbrel_engine.h"

#if defined(_WIN32)
#  if defined(VIDEO_PLAYER_PLUGIN_BUILD)
// This branch applies only in the plug-in's own Windows build; code that includes this header
// imports the registration function instead.
#    define VIDEO_PLAYER_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define VIDEO_PLAYER_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
// On other platforms, default visibility keeps the function visible to the host that loads the
// library.
#  define VIDEO_PLAYER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

VIDEO_PLAYER_PLUGIN_EXPORT void VideoPlayerPluginRegister(LumbrelPluginRegistrarRef registrar);

#endif // VIDEO_PLAYER_PLUGIN_H
