// The optimized cut line of a stamp: a polygon that follows the stamp's content band by band.
#include "jobs/KX_Job.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_ScaledDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// One thousandth of an inch is 25.4 um; the resolution index is taken as thousandths of an inch
// per row and per pixel.
constexpr double kMicrometresPerInchThousandth = 25.4;
// Rows of a band: about 1.78 mm at any resolution.
constexpr double kBandPitchThousandths = 70.0;
// Margin left beside the content on each side of a band.
constexpr int32_t kSideMarginUm = 1270;
// A byte of all ones is paper; any other byte holds ink.
constexpr uint8_t kWhiteByte = 0xFF;
// A band's box is never narrower than 40% to 60% of the row bytes. Example: 100 bytes per row
// gives 40 and 60.
constexpr double kLeftLimit = 0.4;
constexpr double kRightLimit = 0.6;

// One band of rows: x extents in micrometres, bottomY at its last row, and whether any row held
// ink.
struct Band {
    int32_t leftX = 0;
    int32_t rightX = 0;
    int32_t bottomY = 0;
    bool content = false;
};

} // namespace

void KX_Job::ComputeCutPolygon() {
    if (!m_dataFile)
        return;
    try {
        const double r = m_werkstueck.GetResIndex();
        const int32_t w = m_werkstueck.GetWidthUm();
        const int32_t hUm = m_werkstueck.GetHeightUm();
        const int32_t rows = m_dataFile->GetHeight();
        const int32_t v = m_dataFile->GetRowBytes();
        // At least 1 bit, so pixelsPerByte never divides by zero.
        const int32_t bits = std::max<int32_t>(1, m_dataFile->GetBitsPerPixel());
        // Pixels in one byte of a row: 8 for the 1-bit stamp data.
        const double pixelsPerByte = 8.0 / bits;
        // Example: r = 1 gives 70 rows per band, r = 0.5 gives 140; r above 70 gives 1.
        const int32_t s = std::max<int32_t>(1, int32_t(kBandPitchThousandths / r));
        const int32_t leftLimit = int32_t(kLeftLimit * v);
        const int32_t rightLimit = int32_t(kRightLimit * v);
        const int32_t half = v / 2;
        // The last byte of a row may end in padding bits beyond the picture's width: they are
        // paper, whatever the writer left in them.
        const int64_t lastBits = int64_t{bits} * m_dataFile->GetWidth() - int64_t{v - 1} * 8;
        // Example: 1 bit, width 100 pixels, 13 row bytes: lastBits = 100 - 96 = 4 and padding 0x0F
        // forces the last byte's 4 low bits to paper.
        const uint8_t padding = lastBits > 0 && lastBits < 8 ? uint8_t(0xFF >> lastBits) : 0;
        auto isInk = [v, padding](const uint8_t* row, int32_t i) {
            const uint8_t byte = i == v - 1 ? uint8_t(row[i] | padding) : row[i];
            return byte != kWhiteByte;
        };

        std::vector<Band> bands;
        for (int32_t first = 0; first < rows; first += s) {
            int32_t leftByte = half;
            int32_t rightByte = half;
            bool content = false;
            int32_t lastRow = first;
            for (int32_t y = first; y < first + s && y < rows; ++y) {
                const uint8_t* row = nullptr;
                int32_t rowBytes = 0;
                // A row that cannot be read counts as empty and adds no ink.
                if (m_dataFile->ReadRow(row, rowBytes, y, false, false) != 1)
                    rowBytes = 0;
                const int32_t n = std::min(rowBytes, v);
                int32_t rowLeft = half;
                bool found = false;
                // The left half is scanned from the left and the right half from the right; ink on
                // either side marks the row as found.
                for (int32_t i = 0; i < std::min(half, n); ++i) {
                    if (isInk(row, i)) {
                        rowLeft = i;
                        found = true;
                        break;
                    }
                }
                int32_t rowRight = half - 1;
                for (int32_t j = n - 1; j >= half; --j) {
                    if (isInk(row, j)) {
                        rowRight = j + 1;
                        found = true;
                        break;
                    }
                }
                // The band keeps its widest row, never inside the 40%/60% limits.
                leftByte = std::min(leftByte, std::min(rowLeft, leftLimit));
                rightByte = std::max(rightByte, std::max(rowRight, rightLimit));
                content = content || found;
                lastRow = y;
            }
            Band band;
            band.bottomY = int32_t(lastRow * kMicrometresPerInchThousandth * r);
            // Bytes become micrometres through pixels per byte. Example: byte 40, 1 bit, r = 1: 40
            // * 25.4 * 8 = 8128, minus the margin 6858, clamped to 0..width.
            band.leftX = std::max<int32_t>(
                0, int32_t(leftByte * kMicrometresPerInchThousandth * pixelsPerByte * r) -
                       kSideMarginUm);
            band.rightX = std::min<int32_t>(
                w, int32_t(rightByte * kMicrometresPerInchThousandth * pixelsPerByte * r) +
                       kSideMarginUm);
            band.content = content;
            bands.push_back(band);
        }
        if (bands.empty()) {
            m_cutPolygon.clear();
            return;
        }

        // Point i lies at the bottom of band i - 1; point 0 at the top of the first band. The
        // contour widens one band early and narrows one band late.
        const size_t count = bands.size() + 1;
        std::vector<KX_COORD> left(count), right(count);
        std::vector<bool> flag(count, false);
        left[0] = KX_COORD(bands[0].leftX, 0);
        right[0] = KX_COORD(bands[0].rightX, 0);
        flag[0] = bands[0].content;
        left[1] = KX_COORD(bands[0].leftX, bands[0].bottomY);
        right[1] = KX_COORD(bands[0].rightX, bands[0].bottomY);
        for (size_t k = 1; k < bands.size(); ++k) {
            const size_t i = k + 1;
            // Point i - 1 takes the outer x of bands k - 1 and k, which makes the widening early
            // and the narrowing late.
            left[i - 1].x = std::min(left[i - 1].x, bands[k].leftX);
            left[i] = KX_COORD(bands[k].leftX, bands[k].bottomY);
            right[i - 1].x = std::max(right[i - 1].x, bands[k].rightX);
            right[i] = KX_COORD(bands[k].rightX, bands[k].bottomY);
            flag[i] = bands[k].content;
        }

        size_t firstSet = count;
        for (size_t i = 0; i < count; ++i) {
            if (flag[i]) {
                firstSet = i;
                break;
            }
        }
        // The contour starts one point before the first inked point and ends one after the last.
        // With no ink anywhere, first and last both become count - 1.
        const size_t first = firstSet == 0 ? 0 : firstSet - 1;
        size_t last = first + 1;
        for (size_t i = first + 1; i < count; ++i) {
            if (flag[i])
                last = i + 1;
        }
        last = std::min(last, count - 1);
        // Half the border extends the top and bottom ends, clamped to 0..height.
        const int32_t halfBorder = m_border / 2;
        for (auto* side : {&left, &right}) {
            (*side)[first].y = std::max<int32_t>(0, (*side)[first].y - halfBorder);
            (*side)[last].y = std::min<int32_t>(hUm, (*side)[last].y + halfBorder);
        }

        // A straight vertical run keeps only its ends.
        auto inner = [&](const std::vector<KX_COORD>& side, size_t i) {
            // first and last are never inner, so i - 1 and i + 1 stay in range.
            return i != first && i != last && side[i - 1].x == side[i].x &&
                   side[i + 1].x == side[i].x;
        };
        std::vector<KX_COORD> polygon;
        // The right side downwards, then the left side upwards, gives one closed walk around the
        // contour.
        for (size_t i = first; i <= last; ++i) {
            if (!inner(right, i))
                polygon.push_back(right[i]);
        }
        for (size_t i = last + 1; i-- > first;) {
            if (!inner(left, i))
                polygon.push_back(left[i]);
        }

        if (m_werkstueck.GetProcess() == KX_Werkstueck::Stamp && !m_werkstueck.IsCircle() &&
            m_werkstueck.GetCutLineKind() == KX_Werkstueck::CutOptimized) {
            int32_t minX = left[first].x, maxX = right[first].x;
            for (size_t i = first; i <= last; ++i) {
                minX = std::min(minX, left[i].x);
                maxX = std::max(maxX, right[i].x);
            }
            // The box spans the polygon's x extent and its adjusted top and bottom.
            m_sizeRect = KX_JobRect{minX, right[first].y, maxX, left[last].y};
        }
        m_cutPolygon = std::move(polygon);
    } catch (const KX_Exception&) {
        // The job keeps its previous polygon.
    } catch (const std::exception&) {
    }
}

bool KX_Job::FindPolygonPointAt(const KX_ScaledDC& dc, KX_COORD& point, int32_t x,
                                int32_t y) const {
    // Half the side of the square that catches a point, in device pixels.
    constexpr int kCatch = 10;
    for (const KX_COORD& p : m_cutPolygon) {
        // Points are stored in image space; the border shift places them on the plate, while the
        // point returned stays unshifted.
        const QPoint d = dc.PointToDevice({p.x + m_border, p.y + m_border});
        // The first point in polygon order within 10 device pixels on both axes wins.
        if (std::abs(d.x() - x) <= kCatch && std::abs(d.y() - y) <= kCatch) {
            point = p;
            return true;
        }
    }
    return false;
}
