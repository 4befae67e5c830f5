#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

// Memory for the bytes of a blob held in full (a job's bitmap of up to some hundred megabytes):
// not zero-filled, since the file's bytes are read straight into it, and for large blobs backed
// by huge pages where the system offers them, which makes filling it several times faster.
struct KX_BlobDeleter {
    size_t mapped = 0; // bytes mapped; 0 for memory of the free store
    void operator()(uint8_t* bytes) const;
};
using KX_BlobBytes = std::unique_ptr<uint8_t[], KX_BlobDeleter>;

// n bytes (at least one), or null when the memory cannot be had; never throws.
KX_BlobBytes KX_AllocateBlobBytes(size_t n) noexcept;

// Takes the pages of a large blob's memory on a thread of its own while the blob is read into
// it. The kernel zeroes a fresh page when it is first written, which costs about as much as
// reading the bytes into it; this way the zeroing runs beside the reads instead of before each
// piece. Memory of the free store (small blobs) is left alone. Only advice: without a thread, or
// on a system that cannot take pages on request, the pages come in as they are written.
class KX_BlobPrefault {
public:
    // The first n bytes of `bytes`, which must outlive this object or its Stop().
    KX_BlobPrefault(const KX_BlobBytes& bytes, size_t n) noexcept;
    // Stops taking pages once the one it is taking is done, and waits for that.
    void Stop() noexcept;

private:
    std::jthread m_thread;
};
