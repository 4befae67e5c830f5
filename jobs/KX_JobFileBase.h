#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the data file reader needs of a job's workpiece settings, and what it gives back: the
// picture's size in pixels.
struct KX_WorkpieceSize {
    double resIndex = 0; // pixel pitch in thousandths of an inch (1000 / dpi)
    float widthMm = 0;
    float heightMm = 0;
    bool isCircle = false;
    int32_t widthPx = 0;  // set by ReadHeader
    int32_t heightPx = 0; // set by ReadHeader
};

// Reader of a job's raster data: the picture's size, depth and resolution, and its pixel rows,
// straight or turned by 90 degrees, through a cache of rows.
class KX_JobFileBase {
public:
    // Largest width or height of a picture, in pixels.
    static constexpr int32_t MaxPictureSide = 60000;

    KX_JobFileBase() = default;
    virtual ~KX_JobFileBase();
    KX_JobFileBase(const KX_JobFileBase&) = delete;
    KX_JobFileBase& operator=(const KX_JobFileBase&) = delete;

    // Nested: only the first Open opens the file, only the matching last Close closes it.
    virtual int Open() = 0;
    virtual int Close() = 0;
    // Reads and checks the bitmap headers and sets the picture's size; throws KX_Exception.
    virtual int ReadHeader(KX_WorkpieceSize& workpiece) = 0;
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetPath() const { return m_path; }
    uint8_t GetBitsPerPixel() const { return static_cast<uint8_t>(m_bitsPerPixel); }
    uint16_t GetColourCount() const { return m_colourCount; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetResolution() const { return m_resolution; }
    // 1000 / resolution; 0 before a resolution is known.
    double GetResIndex() const;
    int32_t GetRowBytes() const;
    int32_t GetRotatedRowBytes() const;
    void SetDataOffset(int32_t offset) { m_dataOffset = offset; }
    int32_t GetDataOffset() const { return m_dataOffset; }
    // Bytes that belong to the bitmap from the data offset on (the blob's length); 0 when only
    // the file's end limits it.
    void SetDataLength(uint32_t length) { m_dataLength = length; }
    uint32_t GetDataLength() const { return m_dataLength; }

    // Row y in stored order (bottom row first), or with rotated column y of the picture (from
    // top: counted from the other side). 1 and a pointer valid until the next ReadRow,
    // FreeRowCache or Close; 0 with no row when y lies outside the picture or there is no
    // bitmap. A file that cannot be read throws KX_Exception kx_code::kJobRead and keeps no stale
    // row.
    virtual int ReadRow(const uint8_t*& row, int32_t& rowBytes, int32_t y, bool rotated,
                        bool fromTop) = 0;
    // count stored rows from firstRow, bytesPerRow each (at most a row's stride), one after
    // the other into buffer. A row that cannot be read throws KX_Exception kx_code::kJobRead whose
    // detail names the file; the caller reports it.
    virtual void ReadRows(uint8_t* buffer, int32_t bytesPerRow, int32_t firstRow,
                          int32_t count) = 0;
    void FreeRowCache();
    // count 4-byte colour entries (blue, green, red, reserved) of the colour table.
    int ReadPalette(uint8_t* buffer, int32_t count);

    bool IsOpen() const { return m_handle >= 0; }
    // Rows (or rotated rows) the cache holds at most; it is the only copy of pixels kept.
    int32_t GetCacheRowCapacity() const { return m_cacheRows; }
    size_t GetCacheBytes() const { return m_rowCache.capacity(); }

protected:
    // Bytes of a stored bitmap row of that many pixels: padded to whole 32-bit words.
    static int64_t StrideOf(int bitsPerPixel, int32_t pixels) {
        return (int64_t{bitsPerPixel} * pixels + 31) / 32 * 4;
    }
    int32_t Stride() const;
    int32_t RotatedStride() const;
    // Reads exactly n bytes at the file offset or throws kx_code::kJobRead.
    void ReadAt(int64_t offset, void* buffer, size_t n) const;

    int32_t m_dataOffset = 0;
    int64_t m_pixelDataOffset = 0;
    int64_t m_paletteOffset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint16_t m_bitsPerPixel = 0;
    uint16_t m_colourCount = 0;
    int32_t m_resolution = 0;
    int32_t m_openCount = 0;
    int m_handle = -1;
    int64_t m_fileSize = 0;
    uint32_t m_dataLength = 0;
    std::string m_path;
    std::vector<uint8_t> m_rowCache;
    int32_t m_cacheRows = 0;
    int32_t m_firstCachedRow = -1;
    int32_t m_cachedCount = 0;
    bool m_cachedRotated = false;
    bool m_cachedFromTop = false;
};
