#pragma once

// Process-wide settings that keep resident memory low; call once, before the
// first window is drawn.
void tuneProcessMemory();

// While one lives, big buffers come from the heap again. Bulk work makes and
// frees big buffers all the time (a download through Qt's network stack, the
// start with its textures, glyph caches and compiled views), and mapping each
// one apart, as the tuning above has it, makes it much slower. When the last
// one goes, the heap's free space goes back to the system.
class BulkWorkMemory {
public:
    BulkWorkMemory();
    ~BulkWorkMemory();
    BulkWorkMemory(const BulkWorkMemory&) = delete;
    BulkWorkMemory& operator=(const BulkWorkMemory&) = delete;
};
