#pragma once

// Process-wide settings that keep resident memory low; call once, before the
// first window is drawn.
void tuneProcessMemory();

// While one lives, big buffers come from the heap again. A bulk download
// through Qt's network stack allocates and frees big buffers all the time, and
// mapping each one apart, as the tuning above has it, makes it several times
// slower. At the end the heap's free space goes back to the system.
class BulkTransferMemory {
public:
    BulkTransferMemory();
    ~BulkTransferMemory();
    BulkTransferMemory(const BulkTransferMemory&) = delete;
    BulkTransferMemory& operator=(const BulkTransferMemory&) = delete;
};
