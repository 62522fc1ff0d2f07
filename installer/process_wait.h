#pragma once

#include <QtGlobal>
#include <chrono>

namespace lumbrel::installer {

// True while the process lives; one that has ended but is not yet reaped by
// its parent counts as ended.
bool processRuns(qint64 pid);

// Waits for the process to end, looking every tenth of a second; false when
// it still runs after `limit`.
bool waitForProcessEnd(qint64 pid, std::chrono::milliseconds limit);

} // namespace lumbrel::installer
