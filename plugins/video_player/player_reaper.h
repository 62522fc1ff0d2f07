#pragma once

class QObject;

namespace lumbrel::plugins {

// Deletes a retired multimedia backend on a thread of its own: tearing a
// GStreamer pipeline down blocks for hundreds of milliseconds, which would
// freeze the window on every change of video. The objects must be idle (no
// running timers) and no longer connected to anything on the caller's thread.
// Once the application is quitting they are deleted at once instead, so that
// none outlives it.
void retireOffThread(QObject* backend, QObject* frames);

} // namespace lumbrel::plugins
