#include "jobs/KX_BlobBytes.h"

#include <new>
#include <sys/mman.h>

namespace {

// Below this a blob takes memory of the free store; above it a mapping of its own, in whole
// huge pages.
constexpr size_t HugePageSize = size_t{2} << 20;

} // namespace

void KX_BlobDeleter::operator()(uint8_t* bytes) const {
    if (mapped > 0) {
        ::munmap(bytes, mapped);
    } else {
        delete[] bytes;
    }
}

KX_BlobBytes KX_AllocateBlobBytes(size_t n) noexcept {
    if (n < HugePageSize) {
        return KX_BlobBytes(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
    }
    if (n > SIZE_MAX - HugePageSize) {
        return KX_BlobBytes();
    }
    const size_t mapped = (n + HugePageSize - 1) / HugePageSize * HugePageSize;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return KX_BlobBytes();
    }
    // Only advice: without huge pages the mapping works as well, a little slower to fill.
    ::madvise(p, mapped, MADV_HUGEPAGE);
    return KX_BlobBytes(static_cast<uint8_t*>(p), KX_BlobDeleter{mapped});
}
