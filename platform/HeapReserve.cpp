#include "platform/HeapReserve.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
namespace {

// The largest threshold glibc's own adjustment reaches on a 64-bit system (blocks above it are
// mapped on their own), and the trim threshold it sets beside it: set at once, so that the
// reserve below comes from the heap and stays there when it is freed.
constexpr int kMmapThreshold = 32 << 20;
constexpr int kTrimThreshold = 2 * kMmapThreshold;
constexpr std::uintptr_t kHugePage = 2 << 20;

std::uintptr_t RoundDown(std::uintptr_t value, std::uintptr_t unit) {
    return value & ~(unit - 1);
}

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) {
    return RoundDown(value + unit - 1, unit);
}

} // namespace
#endif

void ReserveHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 0 ||
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 0)
        return;
    // One huge page more, as the block seldom starts on a huge page's boundary.
    const std::size_t size = bytes + kHugePage;
    void* block = std::malloc(size);
    if (!block)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = begin + size;
    const std::uintptr_t hugeBegin = RoundUp(begin, kHugePage);
    const std::uintptr_t hugeEnd = RoundDown(end, kHugePage);
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
    // The part before the first huge page is used first; it comes in small pages, in one step.
    // The part after the last one is left to come in as it is used.
    const std::uintptr_t first = RoundUp(begin, pageSize);
    const std::uintptr_t last = hugeEnd > hugeBegin ? hugeEnd : RoundDown(end, pageSize);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    // Freed, the block joins the heap's top, which the trim threshold keeps.
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace platform
