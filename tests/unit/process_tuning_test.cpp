#include "process_tuning.h"

#include <QTest>

#include <cstdlib>
#include <malloc.h>
#include <memory>

// Big buffers are mapped one by one once the process is tuned, and come from
// the heap while bulk work goes on, until the last such work ends.
class ProcessTuningTest : public QObject {
    Q_OBJECT

    // Whether a fresh big buffer is mapped apart from the heap.
    static bool bigBufferIsMapped()
    {
        const int before = mallinfo2().hblks;
        // Volatile, so that the compiler keeps a buffer nobody reads.
        void* volatile buffer = std::malloc(1024 * 1024);
        const bool mapped = mallinfo2().hblks > before;
        std::free(buffer);
        return mapped;
    }

private Q_SLOTS:
    void initTestCase()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer's allocator stands in for glibc's");
#endif
        tuneProcessMemory();
    }

    void aTunedProcessMapsBigBuffers() { QVERIFY(bigBufferIsMapped()); }

    void overlappingBulkWorkKeepsTheHeapUntilTheLastEnds()
    {
        // The start and an update download can overlap, in either order.
        auto start = std::make_unique<BulkWorkMemory>();
        QVERIFY(!bigBufferIsMapped());
        auto download = std::make_unique<BulkWorkMemory>();
        start.reset();
        QVERIFY(!bigBufferIsMapped());
        download.reset();
        QVERIFY(bigBufferIsMapped());
    }
};

QTEST_GUILESS_MAIN(ProcessTuningTest)
#include "process_tuning_test.moc"
