#include "jobs/KX_BlobBytes.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <system_error>

namespace {

// Below this a blob takes memory of the free store; above it a mapping of its own, in whole
// huge pages.
constexpr size_t HugePageSize = size_t{2} << 20;
// The smallest page: the unit a range given to the kernel is counted in.
constexpr size_t PageSize = size_t{4} << 10;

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

KX_BlobPrefault::KX_BlobPrefault(const KX_BlobBytes& bytes, size_t n) noexcept {
#if defined(MADV_POPULATE_WRITE)
    const size_t mapped = bytes.get_deleter().mapped;
    if (mapped == 0 || !bytes) {
        return;
    }
    uint8_t* const begin = bytes.get();
    const size_t end = std::min(mapped, (n + PageSize - 1) / PageSize * PageSize);
    try {
        m_thread = std::jthread([begin, end](std::stop_token stop) {
            for (size_t at = 0; at < end && !stop.stop_requested(); at += HugePageSize) {
                if (::madvise(begin + at, std::min(HugePageSize, end - at), MADV_POPULATE_WRITE) !=
                    0) {
                    return; // not offered here, or no memory now: the reads take the pages
                }
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the reads take the pages as they go.
    }
#else
    (void)bytes;
    (void)n;
#endif
}

void KX_BlobPrefault::Stop() noexcept {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}
