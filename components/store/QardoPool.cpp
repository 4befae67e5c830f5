/*
 * Allocates memory for the store from a global table of eight 16 KB buffers. The buffers are made
 * with malloc on first use and reused afterwards. QardoAlloc serves requests under 16384 bytes
 * from a free buffer and otherwise, or when all eight are out, from malloc. QardoFree tells pool
 * buffers apart by address and only clears their in-use flag. The sized functions put a 4-byte
 * length in native byte order before the pointer they return, so QardoSizeOf, QardoReallocSized
 * and QardoFreeSized need pointers from the sized allocators.
 */
#include "components/store/QardoPool.h"

#include "components/store/QardoStatus.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

constexpr uint32_t kPoolBufferSize = 16384;
constexpr int kPoolBuffers = 8;

struct PoolEntry {
    unsigned char* buffer = nullptr;
    bool inUse = false;
};

PoolEntry g_pool[kPoolBuffers];

// A free pool buffer, made on first use; null when all are taken or memory runs out.
unsigned char* TakePoolBuffer() {
    for (PoolEntry& e : g_pool) {
        if (e.inUse)
            continue;
        if (!e.buffer) {
            e.buffer = static_cast<unsigned char*>(std::malloc(kPoolBufferSize));
            if (!e.buffer)
                return nullptr;
        }
        e.inUse = true;
        return e.buffer;
    }
    return nullptr;
}

PoolEntry* PoolEntryOf(const void* raw) {
    for (PoolEntry& e : g_pool)
        if (e.buffer && e.buffer == raw)
            return &e;
    return nullptr;
}

void* WithSize(unsigned char* raw, uint32_t n) {
    std::memcpy(raw, &n, 4);
    return raw + 4;
}

} // namespace

void* QardoAllocHeapSized(uint32_t n) {
    // Keeps n + 4 from wrapping around.
    if (n > UINT32_MAX - 4)
        return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size_t(n) + 4));
    return raw ? WithSize(raw, n) : nullptr;
}

void* QardoAllocSized(uint32_t n) {
    if (n > UINT32_MAX - 4)
        return nullptr;
    // Comes from a pool buffer when n + 4 is below 16384, that is n up to 16379.
    auto* raw = static_cast<unsigned char*>(QardoAlloc(n + 4));
    return raw ? WithSize(raw, n) : nullptr;
}

// Reads the length stored in the 4 bytes before the block; null gives 0.
uint32_t QardoSizeOf(const void* block) {
    if (!block)
        return 0;
    uint32_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(block) - 4, 4);
    return n;
}

int16_t QardoFreeSized(void* block) {
    if (!block)
        return QARDO_E_NULL;
    // Steps back over the length so QardoFree sees the address it handed out.
    QardoFree(static_cast<unsigned char*>(block) - 4);
    return 0;
}

void* QardoReallocSized(void* block, uint32_t n) {
    if (!block)
        return QardoAllocSized(n);
    uint32_t old = QardoSizeOf(block);
    // A pool buffer has room for more than it was asked for: a record growing field by field
    // stays where it is.
    if (n <= old || (n <= kPoolBufferSize - 4 &&
                     PoolEntryOf(static_cast<unsigned char*>(block) - 4) != nullptr)) {
        std::memcpy(static_cast<unsigned char*>(block) - 4, &n, 4);
        return block;
    }
    void* fresh = QardoAllocSized(n);
    if (!fresh)
        return nullptr;
    // Only the old length is copied; the bytes beyond it are left as the allocator gave them.
    std::memcpy(fresh, block, old);
    QardoFreeSized(block);
    return fresh;
}

void* QardoAlloc(uint32_t n) {
    if (n < kPoolBufferSize) {
        if (unsigned char* raw = TakePoolBuffer())
            return raw;
    }
    // A zero request asks malloc for 1 byte, because malloc(0) may return null, which would read
    // as failure.
    return std::malloc(n ? n : 1);
}

void QardoFree(void* p) {
    if (!p)
        return;
    // A pool address only goes back to the table; free is never called on a buffer still in the
    // pool.
    if (PoolEntry* e = PoolEntryOf(p))
        e->inUse = false;
    else
        std::free(p);
}

uint32_t QardoMemCopy(void* destination, const void* source, uint32_t n) {
    if (n)
        std::memmove(destination, source, n);
    return n;
}

int16_t QardoLockMemory(void* address, uint32_t n) {
    // A refused mlock is reported as QARDO_E_NO_STATE.
    return mlock(address, n) == 0 ? int16_t(0) : int16_t(QARDO_E_NO_STATE);
}

void QardoFreePool() {
    // A buffer still handed out leaves the pool and goes back to the heap when it is freed.
    for (PoolEntry& e : g_pool) {
        if (!e.inUse)
            std::free(e.buffer);
        // Every entry is emptied, so the next QardoAlloc mallocs fresh buffers.
        e.buffer = nullptr;
        e.inUse = false;
    }
}

int QardoPoolInUse() {
    int n = 0;
    // Each in-use flag counts as 1.
    for (const PoolEntry& e : g_pool)
        n += e.inUse;
    return n;
}
