/*
 * Reads a job's picture from an uncompressed bitmap embedded in the job file at the data offset,
 * or, without an offset, only sizes it from the workpiece's millimetres and resolution. Open and
 * Close count nested calls over one descriptor. ReadHeader checks the 14- and 40-byte headers
 * against the end of the file (or of the blob) and stores the geometry, colour table offset and
 * pixel offset in the base fields, which ReadRow, ReadRows and ReadPalette then rely on. ReadRow
 * serves rows from a cache filled one block at a time, straight or rotated, and empties it when
 * the mode changes; ReadRows reads straight into the caller's buffer. ReadRow and ReadHeader need
 * the file already open.
 */
#include "jobs/KX_JobFile.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_JobErrors.h"
#include "platform/ByteOrder.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows in a straight cache block; matches the 8 that ReadRow aligns every block start to.
constexpr int32_t StraightCacheRows = 8;
// Sizes of the bitmap file header and of the smallest info header accepted; the colour table
// starts after the info header's own stated size.
constexpr int64_t FileHeaderSize = 14;
constexpr int64_t InfoHeaderSize = 40;

// Every header fault ends here, so a caller sees one code and key for any malformed bitmap.
[[noreturn]] void WrongFormat() {
    throw KX_Exception(kx_code::kJobFormat, kx_job::kKeyWrongFormat);
}

// A picture side in pixels from millimetres, or -1 when it is no usable size.
int32_t PixelsFromMm(double mm, int32_t resolution) {
    // Example: 100 mm at 254 dpi gives 100 * 254 / 25.4 = 1000 pixels, fractions dropped; NaN or
    // infinite sizes fail isfinite and come back as -1.
    double pixels = std::trunc(mm * resolution / 25.4);
    if (!std::isfinite(pixels) || pixels < 0 || pixels > KX_JobFileBase::MaxPictureSide) {
        return -1;
    }
    return static_cast<int32_t>(pixels);
}

} // namespace

// Forcing the count to 1 makes this Close release the descriptor however deeply Open was nested;
// Close sets the handle to -1, so the base destructor does not close it again.
KX_JobFile::~KX_JobFile() {
    if (m_openCount > 0) {
        m_openCount = 1;
        Close();
    }
}

int KX_JobFile::Open() {
    // Only the first of nested calls opens; later ones just count. A throw leaves the count
    // unchanged, so no Close is owed for it.
    if (m_openCount == 0) {
        // A FIFO or device under the data file's name is refused at once, not waited on.
        int fd = platform::OpenRegularForReading(m_path);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw KX_Exception(kx_code::kJobOpen, kx_job::kKeyOpenDataFile);
        }
        m_handle = fd;
        // Taken once per opening; it bounds every offset ReadHeader accepts.
        m_fileSize = info.st_size;
    }
    ++m_openCount;
    return 0;
}

// Only the call taking the count from 1 to 0 closes and drops the cached rows, which invalidates
// any row pointer handed out; a Close at count 0 does nothing.
int KX_JobFile::Close() {
    if (m_openCount == 1) {
        ::close(m_handle);
        m_handle = -1;
        FreeRowCache();
    }
    if (m_openCount > 0) {
        --m_openCount;
    }
    return 0;
}

int KX_JobFile::ReadHeader(KX_WorkpieceSize& workpiece) {
    uint8_t fileHeader[FileHeaderSize];
    uint8_t info[InfoHeaderSize];
    uint32_t pixelArrayOffset = 0;
    // Only with a data offset is there an embedded bitmap; a short read of its headers is reported
    // as a wrong format, not as a read failure.
    if (m_dataOffset > 0) {
        // A file too short for the headers is no bitmap either.
        try {
            ReadAt(m_dataOffset, fileHeader, sizeof fileHeader);
        } catch (const KX_Exception&) {
            WrongFormat();
        }
        if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
            WrongFormat();
        }
        // Bytes 10..13 hold the pixel array's offset, counted from the bitmap's start (the data
        // offset), not from the job file's start.
        pixelArrayOffset = GetLE<uint32_t>(fileHeader + 10);
        try {
            ReadAt(m_dataOffset + FileHeaderSize, info, sizeof info);
        } catch (const KX_Exception&) {
            WrongFormat();
        }
        // Info header bytes 16..19 hold the compression method; any non-zero value is refused with
        // its own code.
        if (GetLE<uint32_t>(info + 16) != 0) {
            throw KX_Exception(kx_code::kJobCompression, kx_job::kKeyCompression);
        }
    }

    // Written as !(x > 0) so that NaN fails too.
    if (!(workpiece.resIndex > 0) || !std::isfinite(workpiece.resIndex)) {
        WrongFormat();
    }
    // Example: a resIndex of 3.937 gives trunc(254.0005) = 254 dpi; a resIndex above 1000 gives 0
    // and is refused.
    double resolution = std::trunc(1000.0 / workpiece.resIndex);
    if (resolution < 1 || resolution > std::numeric_limits<int32_t>::max()) {
        WrongFormat();
    }
    m_resolution = static_cast<int32_t>(resolution);

    // Without a bitmap only the size is derived, and a circle is as high as it is wide; the
    // workpiece's pixel fields and the depth are left as they are, and ReadRow then returns no
    // rows.
    if (m_dataOffset <= 0) {
        int32_t width = PixelsFromMm(workpiece.widthMm, m_resolution);
        int32_t height = PixelsFromMm(workpiece.heightMm, m_resolution);
        if (width < 0 || height < 0) {
            WrongFormat();
        }
        m_width = width;
        m_height = workpiece.isCircle ? width : height;
        return 0;
    }

    // Every value is checked before it sizes a buffer or a read.
    const uint32_t infoSize = GetLE<uint32_t>(info);
    const int32_t width = static_cast<int32_t>(GetLE<uint32_t>(info + 4));
    const int32_t storedHeight = static_cast<int32_t>(GetLE<uint32_t>(info + 8));
    const uint16_t bitsPerPixel = GetLE<uint16_t>(info + 14);
    const uint32_t coloursUsed = GetLE<uint32_t>(info + 32);
    // A larger stated size only moves the colour table further on; above 1024 is refused.
    if (infoSize < InfoHeaderSize || infoSize > 1024) {
        WrongFormat();
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) {
        WrongFormat();
    }
    // A negative stored height is accepted and only its magnitude is used.
    if (width < 1 || width > MaxPictureSide || storedHeight == 0 ||
        storedHeight < -MaxPictureSide || storedHeight > MaxPictureSide) {
        WrongFormat();
    }
    const uint32_t maxColours = 1u << bitsPerPixel;
    if (coloursUsed > maxColours) {
        WrongFormat();
    }
    // A circle takes its height from the width here too.
    const int32_t height = workpiece.isCircle ? width : std::abs(storedHeight);
    // Example: 4 bits per pixel and width 10 give 40 bits, padded to 64, so a stride of 8 bytes.
    const int64_t stride = (int64_t{bitsPerPixel} * width + 31) / 32 * 4;
    // A count of 0 means the full table, 256 entries at 8 bits, which fits uint16_t.
    const uint16_t colours = static_cast<uint16_t>(coloursUsed == 0 ? maxColours : coloursUsed);
    const int64_t paletteOffset = int64_t{m_dataOffset} + FileHeaderSize + infoSize;
    const int64_t pixelOffset = int64_t{m_dataOffset} + pixelArrayOffset;
    // With a blob length set, the bitmap may end before the file does.
    const int64_t limit = m_dataLength > 0
                              ? std::min<int64_t>(m_fileSize, int64_t{m_dataOffset} + m_dataLength)
                              : m_fileSize;
    // Computed in 64 bits, since stride times height can reach about 60000 * 60000 bytes; the
    // pixels must also lie after the colour table.
    if (paletteOffset + int64_t{colours} * 4 > limit || pixelOffset < paletteOffset ||
        pixelOffset + stride * height > limit) {
        WrongFormat();
    }

    // The old cache goes before the new geometry is stored, so no row of the previous picture is
    // served with it.
    FreeRowCache();
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_colourCount = colours;
    m_pixelDataOffset = pixelOffset;
    m_paletteOffset = paletteOffset;
    workpiece.widthPx = width;
    workpiece.heightPx = height;
    return 0;
}

int KX_JobFile::ReadRow(const uint8_t*& row, int32_t& rowBytes, int32_t y, bool rotated,
                        bool fromTop) {
    // Cleared first, so a 0 return or a throw never leaves an old pointer.
    row = nullptr;
    rowBytes = 0;
    // Rotated rows are the picture's columns, so there are as many as it is wide.
    const int32_t rows = rotated ? m_width : m_height;
    if (m_dataOffset <= 0 || m_bitsPerPixel == 0 || y < 0 || y >= rows) {
        return 0;
    }
    // The cache holds rows of one mode only; a change of rotation or direction empties it, so the
    // next fill sizes it anew.
    if (rotated != m_cachedRotated || fromTop != m_cachedFromTop) {
        FreeRowCache();
        m_cachedRotated = rotated;
        m_cachedFromTop = fromTop;
    }
    if (m_firstCachedRow < 0 || y < m_firstCachedRow || y >= m_firstCachedRow + m_cachedCount) {
        // A failed fill leaves no block behind, so no row of it is ever handed out.
        m_firstCachedRow = -1;
        m_cachedCount = 0;
        // Blocks start at multiples of 8: y = 13 fills from row 8. A rotated block may hold more
        // than 8 rows but still starts at such a multiple.
        int32_t first = y / 8 * 8;
        if (rotated) {
            FillRotated(first);
        } else {
            FillStraight(first);
        }
    }
    // The cache keeps padded strides; rowBytes gives only the bytes that hold pixels.
    const int32_t stride = rotated ? RotatedStride() : Stride();
    row = m_rowCache.data() + static_cast<size_t>(y - m_firstCachedRow) * stride;
    rowBytes = rotated ? GetRotatedRowBytes() : GetRowBytes();
    return 1;
}

void KX_JobFile::FillStraight(int32_t first) {
    const int32_t stride = Stride();
    // Resizes only when the cache last had another capacity, such as after FreeRowCache.
    if (m_cacheRows != StraightCacheRows) {
        m_rowCache.assign(static_cast<size_t>(stride) * StraightCacheRows, 0);
        m_cacheRows = StraightCacheRows;
    }
    // The last block may be short: height 20 and first 16 give 4 rows.
    const int32_t count = std::min(StraightCacheRows, m_height - first);
    // The block's rows lie side by side in the file, upwards or (from top) downwards.
    const int32_t lowest = m_cachedFromTop ? m_height - first - count : first;
    ReadAt(m_pixelDataOffset + int64_t{stride} * lowest, m_rowCache.data(),
           static_cast<size_t>(stride) * count);
    // Example: height 20, first 0, from top: lowest is 12, stored rows 12..19 are read in one go
    // and reversed, so cache row 0 is stored row 19.
    if (m_cachedFromTop) {
        for (int32_t a = 0, b = count - 1; a < b; ++a, --b) {
            std::swap_ranges(m_rowCache.begin() + int64_t{a} * stride,
                             m_rowCache.begin() + int64_t{a + 1} * stride,
                             m_rowCache.begin() + int64_t{b} * stride);
        }
    }
    m_firstCachedRow = first;
    m_cachedCount = count;
}

void KX_JobFile::FillRotated(int32_t first) {
    const int32_t outStride = RotatedStride();
    // The first rotated fill sizes the cache to whole multiples of 8 rows that fit the budget, at
    // least 8 and at most the width rounded up to 8; e.g. 1 bit and height 1000 give a 128-byte
    // rotated stride, 32768 rows fit, and width 3000 caps it at 3000.
    if (m_cacheRows == 0) {
        size_t fit = RotatedCacheBudget / static_cast<size_t>(outStride) / 8 * 8;
        m_cacheRows = static_cast<int32_t>(std::clamp<size_t>(fit, 8, size_t(m_width + 7) / 8 * 8));
        m_rowCache.assign(static_cast<size_t>(outStride) * m_cacheRows, 0);
    } else {
        // A reused cache is zeroed because the pixels below are ORed into it.
        std::fill(m_rowCache.begin(), m_rowCache.end(), uint8_t{0});
    }
    const int32_t count = std::min(m_cacheRows, m_width - first);
    // Output row first + i is picture column first + i, or from top width - 1 - first - i.
    const int32_t lowColumn = m_cachedFromTop ? m_width - first - count : first;
    const int32_t highColumn = lowColumn + count - 1;
    const int32_t bpp = m_bitsPerPixel;
    // Only the bytes spanning the block's columns are read from each stored row.
    const int32_t firstByte = lowColumn * bpp / 8;
    const int32_t lastByte = highColumn * bpp / 8;
    std::vector<uint8_t> source(static_cast<size_t>(lastByte - firstByte + 1));
    const int32_t stride = Stride();
    auto outRow = [&](int32_t column) {
        int32_t index = m_cachedFromTop ? m_width - 1 - column - first : column - first;
        return m_rowCache.data() + static_cast<size_t>(index) * outStride;
    };
    // One read per stored row r; r becomes the pixel position in every output row, so rotated rows
    // list pixels in stored order.
    for (int32_t r = 0; r < m_height; ++r) {
        ReadAt(m_pixelDataOffset + int64_t{stride} * r + firstByte, source.data(), source.size());
        for (int32_t column = lowColumn; column <= highColumn; ++column) {
            int32_t bit = column * bpp;
            uint8_t byte = source[static_cast<size_t>(bit / 8 - firstByte)];
            uint8_t* out = outRow(column);
            // At 1 bit the leftmost pixel is the byte's top bit, at 4 bits its high nibble: column
            // 5 at 4 bits is bit 20, byte 2, low nibble.
            if (bpp == 1) {
                if ((byte >> (7 - bit % 8)) & 1) {
                    out[r / 8] |= static_cast<uint8_t>(0x80 >> (r % 8));
                }
            } else if (bpp == 4) {
                uint8_t pixel = (bit % 8 == 0) ? byte >> 4 : byte & 0x0F;
                out[r / 2] |= static_cast<uint8_t>(r % 2 == 0 ? pixel << 4 : pixel);
            } else {
                out[r] = byte;
            }
        }
    }
    m_firstCachedRow = first;
    m_cachedCount = count;
}

void KX_JobFile::ReadRows(uint8_t* buffer, int32_t bytesPerRow, int32_t firstRow, int32_t count) {
    // Written so that firstRow + count cannot overflow; a bytesPerRow below the stride takes each
    // row's leading bytes, packed without padding into buffer.
    if (bytesPerRow < 0 || bytesPerRow > Stride() || firstRow < 0 || count < 0 ||
        firstRow > m_height - count || m_bitsPerPixel == 0) {
        throw KX_Exception(kx_code::kJobRead, kx_job::kKeyReadDataFile);
    }
    // Reads directly and leaves the row cache untouched; the nested Open lets a caller that
    // already holds the file keep it open.
    Open();
    try {
        for (int32_t i = 0; i < count; ++i) {
            ReadAt(m_pixelDataOffset + int64_t{Stride()} * (firstRow + i),
                   buffer + static_cast<size_t>(i) * bytesPerRow, static_cast<size_t>(bytesPerRow));
        }
    } catch (const KX_Exception& error) {
        // Closing before rethrowing keeps the open count balanced.
        Close();
        // The caller reports it, with the file it concerns.
        throw KX_Exception(error.GetCode(), error.GetKey(),
                           "Can't read the picture of the job file " + m_path);
    }
    Close();
}
