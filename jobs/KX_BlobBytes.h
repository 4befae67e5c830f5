#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
