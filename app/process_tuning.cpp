#include "process_tuning.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int tunedMmapThreshold = 32 * 1024;
// glibc's own ceiling for its sliding threshold, and its default trim threshold.
constexpr int bulkMmapThreshold = 32 * 1024 * 1024;
constexpr int defaultTrimThreshold = 128 * 1024;
bool tuned = false;
int bulkWork = 0;

} // namespace

void tuneProcessMemory()
{
#if defined(__GLIBC__)
    tuned = true;
    // Decoded pictures and textures come and go while the feed scrolls. With
    // glibc's sliding threshold they soon land in the heap arenas, which keep
    // the freed space; a fixed threshold maps each one apart and hands it
    // back to the system when freed. Two arenas bound the render and decoding
    // threads' idle heaps.
    mallopt(M_MMAP_THRESHOLD, tunedMmapThreshold);
    mallopt(M_ARENA_MAX, 2);
#endif
    // Qt Quick sizes its texture atlas for small pictures from the window,
    // which for a desktop window is a 2048 x 1024 texture (8 MB) held from the
    // first avatar on. The app's small pictures (avatars) fit a much smaller one.
    if (qEnvironmentVariableIsEmpty("QSG_ATLAS_WIDTH"))
        qputenv("QSG_ATLAS_WIDTH", QByteArrayLiteral("512"));
    if (qEnvironmentVariableIsEmpty("QSG_ATLAS_HEIGHT"))
        qputenv("QSG_ATLAS_HEIGHT", QByteArrayLiteral("512"));
}

BulkWorkMemory::BulkWorkMemory()
{
#if defined(__GLIBC__)
    if (tuned && bulkWork++ == 0) {
        mallopt(M_MMAP_THRESHOLD, bulkMmapThreshold);
        // Nor is the heap's top given back and taken again at every big free.
        mallopt(M_TRIM_THRESHOLD, 2 * bulkMmapThreshold);
    }
#endif
}

BulkWorkMemory::~BulkWorkMemory()
{
#if defined(__GLIBC__)
    if (tuned && --bulkWork == 0) {
        mallopt(M_MMAP_THRESHOLD, tunedMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
        malloc_trim(0);
    }
#endif
}
