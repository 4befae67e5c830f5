// The raster rows and passes of a job: which pixels fire in which pass, and the job's part of
// each output line of the plate.
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_RowDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

// Fills the colour table (pixel value to pass number) and the active mask (values that fire) for
// the process; both start zeroed, so a stamp, an unknown process or a failed palette read leaves
// them empty.
void KX_Job::BuildColorTables() {
    std::memset(m_colorTable, 0, sizeof m_colorTable);
    std::memset(m_activeMask, 0, sizeof m_activeMask);
    const KX_JobEnvironment& environment = KX_JobEnvironment::Current();
    switch (m_werkstueck.GetProcess()) {
    case KX_Werkstueck::Standard: {
        if (m_rowDepth == 1) {
            m_colorTable[1] = 1;
            m_activeMask[1] = 1;
            return;
        }
        if (!m_dataFile) {
            return;
        }
        const int n = m_dataFile->GetColourCount();
        std::vector<uint8_t> colours(static_cast<size_t>(n) * 4);
        try {
            m_dataFile->ReadPalette(colours.data(), n);
        } catch (const KX_Exception&) {
            return;
        }
        // Palette entries are four bytes in blue, green, red order; at most the first 17 are
        // mapped to a pass, and the mask is left for SelectPass.
        for (int i = 0; i < std::min(17, n); ++i) {
            uint8_t blue = colours[static_cast<size_t>(i) * 4];
            uint8_t green = colours[static_cast<size_t>(i) * 4 + 1];
            uint8_t red = colours[static_cast<size_t>(i) * 4 + 2];
            m_colorTable[i] =
                static_cast<uint8_t>(environment.FindProcessByColor(red, green, blue));
        }
        return;
    }
    case KX_Werkstueck::Relief:
        // The same value goes into both tables, falling as the pixel brightens: 0 gives 63, 128
        // gives 31, 252 to 255 give 0.
        for (int i = 0; i < 256; ++i) {
            m_colorTable[i] = m_activeMask[i] = static_cast<uint8_t>((255 - i) / 4);
        }
        return;
    case KX_Werkstueck::Layer: {
        // Without layers there is nothing to fire (and no share of the values to divide).
        const int32_t n = environment.GetLayerCount();
        if (n < 1) {
            return;
        }
        // Each layer gets an equal band of values, numbered from 1 and capped at n + 1: with 4
        // layers share is 64, so 0..63 give 1, 192..254 give 4, and 255 is set apart as 255.
        const int32_t share = std::max(1, 256 / n);
        for (int i = 0; i < 256; ++i) {
            m_colorTable[i] = static_cast<uint8_t>(std::min(i / share + 1, n + 1));
        }
        m_colorTable[255] = 255;
        return;
    }
    default:
        return;
    }
}

// Sets the mask for one pass and clears the raster-done flag; stamps return before either, and
// relief keeps the mask from BuildColorTables.
void KX_Job::SelectPass(int pass) {
    const int32_t process = m_werkstueck.GetProcess();
    if (process == KX_Werkstueck::Stamp) {
        return;
    }
    SetRasterDone(false);
    if (process == KX_Werkstueck::Standard) {
        for (int i = 0; i < 256; ++i) {
            m_activeMask[i] = m_colorTable[i] == pass ? 1 : 0;
        }
    } else if (process == KX_Werkstueck::Layer) {
        const int32_t layers = KX_JobEnvironment::Current().GetLayerCount();
        // A later pass fires fewer layers: with 4 layers pass 1 accepts entries 1 to 4, pass 4
        // only entry 1; with no layers nothing is active.
        const int32_t limit = layers - pass + 1;
        for (int i = 0; i < 256; ++i) {
            m_activeMask[i] = layers >= 1 && m_colorTable[i] <= limit ? 1 : 0;
        }
    }
}

// Only stamps get a raster image built from the flank's level table; other processes are just
// marked rasterised and open, and their rows are read from the data file when lines are requested.
void KX_Job::Rasterize(int direction) {
    ClearProgressRects();
    if (!m_dataFile) {
        return;
    }
    m_dataFile->Open();
    if (m_werkstueck.GetProcess() != KX_Werkstueck::Stamp) {
        SetBit(Rasterised | DataOpen, true);
        return;
    }
    // Room for the longest table and the entry behind its last level.
    uint8_t table[KX_RasterImage::MaxSteps + 1] = {};
    int length = 0;
    KX_JobEnvironment::Current().GetLevelTable(m_werkstueck.GetFlanke(), table, length);
    length = std::clamp(length, 0, int{KX_RasterImage::MaxSteps});
    // Swapped when the direction matches the rotation (1 with rotated, 0 with unrotated), and for
    // any direction other than 0 or 1.
    const bool swapped = (direction == 1 && m_rotated) || (direction == 0 && !m_rotated) ||
                         (direction != 0 && direction != 1);
    try {
        m_rasterImage = std::make_unique<KX_RasterImage>(m_dataFile.get(), length, table, 4);
        m_rasterImage->Open(swapped);
        SetBit(Rasterised | DataOpen, true);
        m_rasterImageFlag = 1;
    } catch (const KX_Exception&) {
        m_rasterImage.reset();
    } catch (const std::bad_alloc&) {
        m_rasterImage.reset();
    }
    // Any failure leaves no image, clears both flags and closes the file opened above, so the job
    // stays unrasterised.
    if (!m_rasterImage) {
        SetBit(Rasterised | DataOpen, false);
        m_rasterImageFlag = 0;
        m_dataFile->Close();
    }
}

void KX_Job::FreeRaster() {
    m_rasterImage.reset();
    if (m_dataFile && IsDataOpen()) {
        m_dataFile->Close();
    }
    SetBit(Rasterised | DataOpen, false);
}

double KX_Job::Pitch() const {
    // Pixel pitch in micrometres: resolution index 10 gives 254.
    return double{m_werkstueck.GetResIndex()} * 25.4;
}

int32_t KX_Job::Index(double v, int direction) const {
    // Along x the index counts from zero; otherwise downward from the usable height: pitch 254 and
    // height 254000 put v = 2540 at index 990.
    if (direction == 1) {
        return RoundToInt(v / Pitch());
    }
    return RoundToInt((KX_JobEnvironment::Current().GetUsableHeightUm() - v) / Pitch());
}

uint8_t KX_Job::FillValue() const {
    switch (m_rowDepth) {
    case 1:
        return 1;
    case 8:
        return 255;
    default:
        return 15;
    }
}

// Positions [from, to) clipped to the line, whose last byte stays the engine's.
void KX_Job::Fill(uint8_t* out, int32_t width, int32_t from, int32_t to) const {
    from = std::max(from, 0);
    // The last byte stays untouched: width 100, from -5, to 120 writes bytes 0 to 98.
    to = std::min(to, width - 1);
    if (from < to) {
        std::memset(out + from, FillValue(), static_cast<size_t>(to - from));
    }
}

bool KX_Job::FillBorderLine(uint8_t* out, int32_t width, int direction, int32_t from,
                            int32_t to) const {
    const int32_t first = std::max(0, Index(from, direction));
    const int32_t end = std::min(Index(to, direction), width - 1);
    if (first >= end) {
        return false;
    }
    Fill(out, width, first, end);
    return true;
}

bool KX_Job::GetRasterLine(uint8_t* out, int32_t width, int32_t line, int direction) {
    // The resolution must be positive, since every position is divided by the pitch.
    if (out == nullptr || width < 1 || !m_dataFile || !(m_werkstueck.GetResIndex() > 0)) {
        return false;
    }
    KX_JobRect r;
    GetRect(r);
    const int32_t b = m_border;
    const int64_t W = m_werkstueck.GetWidthUm();
    const int64_t H = m_werkstueck.GetHeightUm();
    const KX_JobRect& s = m_sizeRect;
    const bool stamp = m_werkstueck.GetProcess() == KX_Werkstueck::Stamp;
    const bool rotated = m_rotated != 0;
    const double P = Pitch();

    int64_t X0, Y0, YE;
    if (!rotated) {
        X0 = int64_t{m_position.x} - s.left;
        Y0 = int64_t{m_position.y} - s.top;
        YE = Y0 + 2 * int64_t{b} + H;
    } else {
        X0 = int64_t{m_position.x} - s.top;
        Y0 = int64_t{m_position.y} + s.right - W;
        YE = Y0 + 2 * int64_t{b} + W;
    }

    // Lines along x cross the rows (A, C); lines along y cross the columns (B, D).
    const bool alongX = direction == 1;
    const int32_t start = alongX ? r.top : r.left;
    const int32_t end = alongX ? r.bottom : r.right;
    // Only lines inside the job's rect belong to it; a line within one pitch of the end marks the
    // raster done.
    if (line < start || line >= end) {
        return false;
    }
    if (RoundToInt(end - P) <= line) {
        SetRasterDone(true);
    }
    const int64_t d = int64_t{line} - start;
    // The border bands carry no picture: with start 1000, end 5000 and border 200 that is d below
    // 200 or above 3800; only stamps with a border fill them, across the whole rect.
    if (d < b || d > RoundToInt(static_cast<double>(end) - b - start)) {
        if (!stamp || b <= 0) {
            return false;
        }
        return alongX ? FillBorderLine(out, width, 1, r.left, r.right)
                      : FillBorderLine(out, width, direction, r.bottom, r.top);
    }
    const int32_t k = RoundToInt((static_cast<double>(line) - b - double(alongX ? Y0 : X0)) / P);
    // Which picture lines a plate line crosses: rows, or columns when the two are turned.
    const bool column = alongX == rotated;
    const int32_t limit = column ? m_werkstueck.GetWidthPx() : m_werkstueck.GetHeightPx();
    if (k < 0 || k >= limit) {
        return false;
    }
    if (!rotated) {
        return alongX ? GetRasterSegment(out, width, direction, k, false, false, stamp,
                                         static_cast<int32_t>(X0), r.left, r.right)
                      : GetRasterSegment(out, width, direction, k, true, stamp, true,
                                         static_cast<int32_t>(YE), r.bottom, r.top);
    }
    return alongX ? GetRasterSegment(out, width, direction, k, true, !stamp, false,
                                     static_cast<int32_t>(X0), r.left, r.right)
                  : GetRasterSegment(out, width, direction, k, false, false, stamp,
                                     static_cast<int32_t>(YE), r.bottom, r.top);
}

// Writes a leading border of b micrometres, the decoded picture pixels after it, then a trailing
// border; true when a border was filled or the decoder reported pixels.
bool KX_Job::GetRasterSegment(uint8_t* out, int32_t width, int direction, int32_t k, bool column,
                              bool reverse, bool mirror, int32_t origin, int32_t from, int32_t to) {
    const int32_t b = m_border;
    const bool alongX = direction == 1;
    const double P = Pitch();
    bool fired = false;
    if (b > 0) {
        Fill(out, width, Index(from, direction), Index(alongX ? from + b : from - b, direction));
        fired = true;
    }
    const int32_t start =
        Index(alongX ? static_cast<double>(from) + b : static_cast<double>(from) - b, direction);
    const int32_t offset = alongX ? RoundToInt((static_cast<double>(from) - origin) / P)
                                  : RoundToInt((static_cast<double>(origin) - from) / P);
    int32_t n;
    // An optimized-cut stamp that is not a circle spans its size rect in pixels; otherwise the
    // data file's width or height.
    if (m_werkstueck.GetProcess() == KX_Werkstueck::Stamp &&
        m_werkstueck.GetCutLineKind() == KX_Werkstueck::CutOptimized && !m_werkstueck.IsCircle()) {
        n = RoundToInt((column ? m_sizeRect.Height() : m_sizeRect.Width()) / P);
    } else {
        n = column ? m_dataFile->GetHeight() : m_dataFile->GetWidth();
    }
    if (n > 0) {
        const uint8_t* bytes = nullptr;
        int32_t byteCount = 0;
        int depth = 0;
        // Depth stays 0 when no line was read, which skips decoding.
        if (m_rasterImageFlag && m_rasterImage) {
            if (m_rasterImage->GetLine(bytes, byteCount, k, column, reverse)) {
                depth = m_rasterImage->GetBitsPerPixel();
            }
        } else if (m_werkstueck.GetProcess() != KX_Werkstueck::Stamp) {
            // A stamp without its raster image has no rows of the depth it hands out.
            if (m_dataFile->ReadRow(bytes, byteCount, k, column, reverse)) {
                depth = m_dataFile->GetBitsPerPixel();
            }
        }
        if (depth != 0 && KX_DecodeRow(bytes, byteCount, depth, offset, n, out, width, start,
                                       mirror, m_activeMask)) {
            fired = true;
        }
    }
    if (b > 0) {
        Fill(out, width, Index(alongX ? to - b : to + b, direction), Index(to, direction));
        fired = true;
    }
    return fired;
}
