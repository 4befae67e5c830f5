/*
 * Draws a stretched preview of a job's bitmap. Create reads the palette, then reads stored rows in
 * bands limited by RowsPerBand. DecodeRows turns each band into an RGB32 image, which is drawn
 * into the matching horizontal strip of the preview. ColourCount bounds the palette read. A read
 * error stops the loop and keeps what is painted.
 */
#include "jobs/KX_JobPreview.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_JobFileBase.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

// For example, rows of 4000 bytes give 300000 / 4000 = 75 rows per band. A row wider than
// kBandBytes still gives 1, and rowBytes of 0 or less reads the whole height at once.
int32_t KX_JobPreview::RowsPerBand(int32_t rowBytes, int32_t imageHeight) {
    const int32_t rows = rowBytes > 0 ? kBandBytes / rowBytes : imageHeight;
    return std::max(int32_t{1}, std::min(rows, imageHeight));
}

// Only 1 to 8 bits use a palette. For example, 4 bits with a stated 300 gives 16 entries, and a
// stated 0 gives none.
int KX_JobPreview::ColourCount(int bitsPerPixel, int statedCount) {
    if (bitsPerPixel <= 0 || bitsPerPixel > 8) {
        return 0;
    }
    return std::max(0, std::min({statedCount, 1 << bitsPerPixel, 256}));
}

QImage KX_JobPreview::DecodeRows(const uint8_t* rows, int32_t stride, int32_t width, int32_t count,
                                 int bitsPerPixel, const std::vector<QRgb>& palette) {
    QImage image(width, count, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Indices past the palette draw black.
    const auto colour = [&palette](int index) {
        return index < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(index)]
                                                        : qRgb(0, 0, 0);
    };
    for (int32_t r = 0; r < count; ++r) {
        const uint8_t* row = rows + static_cast<size_t>(r) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int32_t x = 0; x < width; ++x) {
            switch (bitsPerPixel) {
            case 1:
                // The most significant bit of each byte is the leftmost pixel.
                out[x] = colour((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                // The high nibble holds the even pixel.
                out[x] = colour((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
                break;
            case 8:
                out[x] = colour(row[x]);
                break;
            case 24:
                // Pixels are stored blue, green, red; for 32 bits the fourth byte is ignored.
                // Other depths leave the row white.
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            case 32:
                out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            default:
                break;
            }
        }
    }
    return image;
}

QImage KX_JobPreview::Create(KX_JobFileBase& file, const QSize& size) {
    const int32_t width = file.GetWidth();
    const int32_t height = file.GetHeight();
    const int bpp = file.GetBitsPerPixel();
    if (width <= 0 || height <= 0 || size.isEmpty() || bpp == 0) {
        return {};
    }
    QImage preview(size, QImage::Format_RGB32);
    if (preview.isNull()) {
        return {};
    }
    preview.fill(Qt::white);
    std::vector<QRgb> palette;
    try {
        const int colours = ColourCount(bpp, file.GetColourCount());
        if (colours > 0) {
            std::vector<uint8_t> quads(static_cast<size_t>(colours) * 4);
            file.ReadPalette(quads.data(), colours);
            for (int i = 0; i < colours; ++i) {
                const uint8_t* q = &quads[static_cast<size_t>(i) * 4];
                // Palette entries are stored as blue, green, red and a fourth byte that is not
                // used.
                palette.push_back(qRgb(q[2], q[1], q[0]));
            }
        }
        const int32_t stride = file.GetRowBytes();
        const int32_t band = RowsPerBand(stride, height);
        std::vector<uint8_t> buffer(static_cast<size_t>(band) * static_cast<size_t>(stride));
        QPainter painter(&preview);
        int32_t done = 0;
        int32_t top = 0;
        while (done < height) {
            const int32_t n = std::min(band, height - done);
            // Stored row y is the picture's line y from the top, as the engraver burns it.
            file.ReadRows(buffer.data(), stride, done, n);
            const QImage rows = DecodeRows(buffer.data(), stride, width, n, bpp, palette);
            done += n;
            // Each strip ends at done * target height / height, computed in 64 bits, so the strips
            // meet without gaps. For example, 1000 rows into 250 pixels with bands of 150 rows end
            // the first two strips at 37 and 75.
            const int32_t bottom = static_cast<int32_t>(int64_t{done} * size.height() / height);
            // A band that rounds to no pixel rows is not drawn.
            if (bottom > top) {
                painter.drawImage(QRect(0, top, size.width(), bottom - top), rows);
            }
            top = bottom;
        }
    } catch (const KX_Exception&) {
        // The preview keeps what was drawn; the job itself is not touched.
    } catch (const std::exception&) {
    }
    return preview;
}
