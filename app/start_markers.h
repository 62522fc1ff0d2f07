#pragma once

class QQuickWindow;
class QString;

// Start-up stages for the start-up benchmark. With LUMBREL_BENCH_MARKERS set,
// each is printed on standard output as "lumbrel-mark <ms> <stage>", the time
// read from the monotonic clock that every process on the machine shares, so
// that the benchmark can set it against the moment it started the program.
// Without the variable nothing is printed.
void markStartUp(const char* stage);

// Marks `stage` once, when the first frame that shows the item named
// `objectName` (any frame for an empty name) has been presented, and prints
// which frame of the window that was as "lumbrel-frame <number> <stage>".
void markFrameShowing(QQuickWindow* window, const QString& objectName, const char* stage);
