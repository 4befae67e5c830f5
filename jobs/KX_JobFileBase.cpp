/*
 * Holds what the picture readers share: sizes derived from the stored geometry, positioned reads
 * over the open descriptor, release of the row cache, and the colour table read.
 */
#include "jobs/KX_JobFileBase.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_JobErrors.h"
#include "platform/FileIo.h"

#include <unistd.h>

// Closes a descriptor that a derived destructor left open.
KX_JobFileBase::~KX_JobFileBase() {
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

// The inverse of ReadHeader's resolution: 254 dpi gives about 3.937.
double KX_JobFileBase::GetResIndex() const {
    return m_resolution > 0 ? 1000.0 / m_resolution : 0.0;
}

// Bytes that hold pixels, without padding: 4 bits and width 10 give 5, against a stride of 8.
int32_t KX_JobFileBase::GetRowBytes() const {
    return static_cast<int32_t>((int64_t{m_bitsPerPixel} * m_width + 7) / 8);
}

int32_t KX_JobFileBase::GetRotatedRowBytes() const {
    return static_cast<int32_t>((int64_t{m_bitsPerPixel} * m_height + 7) / 8);
}

int32_t KX_JobFileBase::Stride() const {
    return static_cast<int32_t>(StrideOf(m_bitsPerPixel, m_width));
}

int32_t KX_JobFileBase::RotatedStride() const {
    return static_cast<int32_t>(StrideOf(m_bitsPerPixel, m_height));
}

void KX_JobFileBase::FreeRowCache() {
    // Swapping with an empty vector releases the memory, which clear would keep; GetCacheBytes
    // reports that capacity.
    std::vector<uint8_t>().swap(m_rowCache);
    m_cacheRows = 0;
    m_firstCachedRow = -1;
    m_cachedCount = 0;
}

void KX_JobFileBase::ReadAt(int64_t offset, void* buffer, size_t n) const {
    // Refuses before reading when no file is open, which is how a read before Open fails.
    if (m_handle < 0 || offset < 0) {
        throw KX_Exception(kx_code::kJobRead, kx_job::kKeyReadDataFile);
    }
    if (platform::ReadAt(m_handle, buffer, n, static_cast<uint64_t>(offset)) != ssize_t(n)) {
        throw KX_Exception(kx_code::kJobRead, kx_job::kKeyReadDataFile);
    }
}

int KX_JobFileBase::ReadPalette(uint8_t* buffer, int32_t count) {
    // More entries than ReadHeader counted would read past the table.
    if (count < 0 || count > m_colourCount) {
        throw KX_Exception(kx_code::kJobFormat, kx_job::kKeyWrongFormat);
    }
    Open();
    try {
        ReadAt(m_paletteOffset, buffer, static_cast<size_t>(count) * 4);
    } catch (...) {
        Close();
        throw;
    }
    Close();
    return 0;
}
