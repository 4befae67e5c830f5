#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

class KX_JobFileBase;

// The picture of a job's bitmap at a requested size, read from its data file in bands. The
// colour table counts at most min(stated count, 2^bpp, 256) entries. A read error keeps what
// was drawn so far (the preview is a picture, never the job's data).
class KX_JobPreview {
public:
    // Bytes read at most per band; every band holds at least one row.
    static constexpr int32_t kBandBytes = 300000;

    // Rows of one band for rows of rowBytes (padded): at least 1, at most the image height.
    static int32_t RowsPerBand(int32_t rowBytes, int32_t imageHeight);
    // Entries of the colour table that a bitmap of bpp bits with a stated count may use.
    static int ColourCount(int bitsPerPixel, int statedCount);

    // Reads the whole picture of `file`, stretched to `size`, stored row 0 at the top: the
    // order in which the engraver burns the rows and the cut polygon follows them, whichever
    // way the bitmap's header says its rows run. An image of height or width 0 or an empty size
    // gives a null image; a file that fails mid-way keeps the rows drawn before.
    static QImage Create(KX_JobFileBase& file, const QSize& size);
    // Decodes `count` rows stored one after another (stride bytes each) into an image of
    // `width` pixels, the first row at the top.
    static QImage DecodeRows(const uint8_t* rows, int32_t stride, int32_t width, int32_t count,
                             int bitsPerPixel, const std::vector<QRgb>& palette);
};
