/*
 * Checks the job file reader against job files the test fixture writes, some sound and some
 * deliberately damaged. Each test first finds the bitmap blob with the tagged-file parser, then
 * hands its offset and length to a KX_JobFile, opens it and reads the headers into a
 * KX_WorkpieceSize. Only after that are rows, turned columns, row blocks and the colour table
 * read. Expected pixels come from the fixture's PixelOf and are packed here the same way the
 * reader returns them. Failures arrive as KX_Exception codes and must leave no row behind.
 */
#include "JobFileFixture.h"
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_JobFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using kxtest::TempDir;
using kxtest::WriteFile;

namespace {

// The bitmap's place as the tagged-file parser finds it.
struct Found {
    // Both stay 0 when the parser finds no blob, which is how a job without a bitmap shows up.
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Parses the file with count-only set and keeps only where the blob starts and how long it is. The
// reader is given these two numbers instead of searching the file itself.
Found FindBitmap(const TempDir& dir, const std::string& name) {
    KX_BlobTaggedFile file(dir.str(), name);
    file.SetCountOnly(true);
    file.Parse();
    return {file.GetBlobOffset(), file.GetBlobLength()};
}

// The 10 by 5 mm size only decides the pixels when there is no bitmap. In these tests a resIndex
// of 2.0 goes with a resolution of 500 and 1.0 with 1000.
KX_WorkpieceSize Workpiece(double resIndex = 2.0) {
    KX_WorkpieceSize w;
    w.resIndex = resIndex;
    w.widthMm = 10;
    w.heightMm = 5;
    return w;
}

// Opens the job file the way the job does and reads its headers; the error code, or 0.
int ReadHeaderOf(KX_JobFile& file, const TempDir& dir, const std::string& name,
                 KX_WorkpieceSize& workpiece) {
    // This goes in the same order the job uses: the path and blob place are set first, then Open,
    // then ReadHeader. ReadHeader fills the workpiece's pixel size as a side effect.
    Found found = FindBitmap(dir, name);
    file.SetPath(dir.file(name).string());
    file.SetDataOffset(static_cast<int32_t>(found.offset));
    file.SetDataLength(found.length);
    try {
        file.Open();
        file.ReadHeader(workpiece);
    } catch (const KX_Exception& e) {
        return e.GetCode();
    }
    return 0;
}

// Packs pixel values into bytes, most significant bits first.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& pixels, int bpp) {
    // The byte count is rounded up. For example, three 1-bit pixels {1,0,1} need (3+7)/8 = 1 byte.
    std::vector<uint8_t> bytes((pixels.size() * static_cast<size_t>(bpp) + 7) / 8, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        size_t bit = i * static_cast<size_t>(bpp);
        // Each pixel lands at its bit offset counted from the byte's top bit. With 1 bit, {1,0,1}
        // gives 0x80 | 0x20 = 0xA0. With 4 bits, {3,5} gives 0x30 | 0x05 = 0x35.
        bytes[bit / 8] |= static_cast<uint8_t>(pixels[i] << (8 - bpp - bit % 8));
    }
    return bytes;
}

// Each case damages one field of the fixture's content and expects either a clean read (code 0) or
// the named error from the header check.
TEST(JobFile, BitmapHeadersAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        std::function<void(kxfix::JobContent&)> damage;
        int code;
    };
    // The "huge" values sit just past what the reader accepts or far beyond it, so that size
    // arithmetic cannot wrap into an accepted value.
    const std::vector<Case> cases = {
        {"sound 1 bit", [](kxfix::JobContent&) {}, 0},
        {"sound 4 bit top-down",
         [](kxfix::JobContent& s) {
             s.bitmap->bitsPerPixel = 4;
             s.bitmap->height = -9;
         },
         0},
        {"sound 8 bit, 256 colours",
         [](kxfix::JobContent& s) {
             s.bitmap->bitsPerPixel = 8;
             s.bitmap->coloursUsed = 256;
         },
         0},
        {"not BM", [](kxfix::JobContent& s) { s.bitmap->type = "BA"; }, kx_code::kJobFormat},
        {"CR LF before BM", [](kxfix::JobContent& s) { s.crlfBeforeBitmap = true; },
         kx_code::kJobFormat},
        {"compressed", [](kxfix::JobContent& s) { s.bitmap->compression = 1; },
         kx_code::kJobCompression},
        {"compressed 8 bit",
         [](kxfix::JobContent& s) {
             s.bitmap->bitsPerPixel = 8;
             s.bitmap->compression = 1;
         },
         kx_code::kJobCompression},
        {"24 bits", [](kxfix::JobContent& s) { s.bitmap->headerBitsPerPixel = 24; },
         kx_code::kJobFormat},
        {"2 bits", [](kxfix::JobContent& s) { s.bitmap->headerBitsPerPixel = 2; },
         kx_code::kJobFormat},
        {"0 bits", [](kxfix::JobContent& s) { s.bitmap->headerBitsPerPixel = 0; },
         kx_code::kJobFormat},
        {"zero width", [](kxfix::JobContent& s) { s.bitmap->headerWidth = 0; },
         kx_code::kJobFormat},
        {"negative width", [](kxfix::JobContent& s) { s.bitmap->headerWidth = -13; },
         kx_code::kJobFormat},
        {"huge width", [](kxfix::JobContent& s) { s.bitmap->headerWidth = 60001; },
         kx_code::kJobFormat},
        {"zero height", [](kxfix::JobContent& s) { s.bitmap->headerHeight = 0; },
         kx_code::kJobFormat},
        {"huge height", [](kxfix::JobContent& s) { s.bitmap->headerHeight = 60001; },
         kx_code::kJobFormat},
        {"huge negative height", [](kxfix::JobContent& s) { s.bitmap->headerHeight = INT_MIN; },
         kx_code::kJobFormat},
        {"rows beyond the file", [](kxfix::JobContent& s) { s.bitmap->headerHeight = 5000; },
         kx_code::kJobFormat},
        {"3 colours at 1 bit", [](kxfix::JobContent& s) { s.bitmap->coloursUsed = 3; },
         kx_code::kJobFormat},
        {"huge colour count", [](kxfix::JobContent& s) { s.bitmap->coloursUsed = 0xFFFFFFFF; },
         kx_code::kJobFormat},
        {"17 colours at 4 bits",
         [](kxfix::JobContent& s) {
             s.bitmap->bitsPerPixel = 4;
             s.bitmap->coloursUsed = 17;
         },
         kx_code::kJobFormat},
        {"pixels far behind", [](kxfix::JobContent& s) { s.bitmap->pixelArrayOffset = 0xFFFFFFF0; },
         kx_code::kJobFormat},
        {"pixels inside the headers", [](kxfix::JobContent& s) { s.bitmap->pixelArrayOffset = 20; },
         kx_code::kJobFormat},
        {"end tag inside the pixels",
         [](kxfix::JobContent& s) {
             s.bitmap->width = 64;
             s.bitmap->height = 16;
             s.endTagInPixels = true;
         },
         kx_code::kJobFormat},
        {"no end tag, file cut in the pixels",
         [](kxfix::JobContent& s) {
             s.omitEndTag = true;
             // MakeJobFile sees s before truncateTo is assigned, so the offset is that of the
             // uncut file. The cut falls 70 bytes into the bitmap.
             s.truncateTo = static_cast<int64_t>(kxfix::MakeJobFile(s).bitmapOffset) + 70;
         },
         kx_code::kJobFormat},
        {"cut in the headers",
         [](kxfix::JobContent& s) {
             // A cut only 20 bytes after the bitmap start leaves its headers incomplete.
             s.truncateTo = static_cast<int64_t>(kxfix::MakeJobFile(s).bitmapOffset) + 20;
         },
         kx_code::kJobFormat},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxfix::JobContent content;
        c.damage(content);
        // The returned layout gives the bitmap's real offset even when the parser will not report
        // it.
        kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), content);
        KX_JobFile file;
        KX_WorkpieceSize workpiece = Workpiece();
        // The file name is reused for every case, so each case overwrites the previous file before
        // reading it.
        int code = ReadHeaderOf(file, dir, "j.tsf", workpiece);
        // A cut file has no end tag, so the parser drops its blob: the bitmap is then found
        // by its known place instead.
        if (content.truncateTo >= 0) {
            // A data length of 0 makes the reader rely on the file itself for the bitmap's extent.
            file.SetDataOffset(static_cast<int32_t>(job.bitmapOffset));
            file.SetDataLength(0);
            try {
                file.ReadHeader(workpiece);
                code = 0;
            } catch (const KX_Exception& e) {
                code = e.GetCode();
            }
        }
        EXPECT_EQ(code, c.code);
        if (c.code == 0) {
            // A top-down bitmap is written with a negative height, but the reader reports the row
            // count as a positive number, e.g. -9 becomes 9.
            EXPECT_EQ(file.GetWidth(), content.bitmap->width);
            EXPECT_EQ(file.GetHeight(), std::abs(content.bitmap->height));
            EXPECT_EQ(file.GetBitsPerPixel(), content.bitmap->bitsPerPixel);
            // The colour count is always the full table for the depth: 2, 16 or 256.
            EXPECT_EQ(file.GetColourCount(), 1u << content.bitmap->bitsPerPixel);
            EXPECT_EQ(workpiece.widthPx, file.GetWidth());
            EXPECT_EQ(workpiece.heightPx, file.GetHeight());
            EXPECT_EQ(file.GetResolution(), 500);
            EXPECT_DOUBLE_EQ(file.GetResIndex(), 2.0);
        } else {
            // After a refused header, asking for row 0 must answer 0 and leave the pointer null
            // rather than hand out stale bytes.
            const uint8_t* row = nullptr;
            int32_t bytes = 0;
            EXPECT_EQ(file.ReadRow(row, bytes, 0, false, false), 0);
            EXPECT_EQ(row, nullptr);
        }
    }
}

// Without a blob, the reader takes its pixel size from the workpiece's millimetres and resIndex
// instead of a bitmap.
TEST(JobFile, WithoutBitmapTheWorkpieceGivesTheSize) {
    TempDir dir;
    kxfix::JobContent content;
    content.startTagWithoutColon = true; // the bitmap is then no blob at all
    kxfix::WriteJobFile(dir.file("j.tsf"), content);
    // A start tag without a colon keeps the parser from seeing any blob, so the offset is 0.
    EXPECT_EQ(FindBitmap(dir, "j.tsf").offset, 0u);

    struct Case {
        double resIndex;
        float widthMm, heightMm;
        bool circle;
        int code;
        int32_t width, height, resolution;
    };
    // The expected pixel counts match millimetres / 25.4 × resolution, cut toward zero. For
    // example, 100 mm at 500 gives 1968.5, expected as 1968, and 600 mm at 1000 gives 23622. With
    // circle set, the height copies the width. A resIndex of zero, negative, tiny or huge is
    // refused, and so is a size of 5000 or -5 mm.
    const std::vector<Case> cases = {
        {2.0, 100, 50, false, 0, 1968, 984, 500},
        {2.0, 100, 50, true, 0, 1968, 1968, 500},
        {1.0, 600, 400, false, 0, 23622, 15748, 1000},
        {0.0, 100, 50, false, kx_code::kJobFormat, 0, 0, 0},
        {-1.0, 100, 50, false, kx_code::kJobFormat, 0, 0, 0},
        {2000.0, 100, 50, false, kx_code::kJobFormat, 0, 0, 0},
        {1e-9, 100, 50, false, kx_code::kJobFormat, 0, 0, 0},
        {1.0, 5000, 50, false, kx_code::kJobFormat, 0, 0, 0},
        {1.0, -5, 50, false, kx_code::kJobFormat, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resIndex);
        KX_JobFile file(dir.file("j.tsf").string());
        // The two trailing zeros are the pixel width and height, which ReadHeader is expected to
        // fill.
        KX_WorkpieceSize w{c.resIndex, c.widthMm, c.heightMm, c.circle, 0, 0};
        int code = 0;
        try {
            file.Open();
            file.ReadHeader(w);
        } catch (const KX_Exception& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, c.code);
        if (code == 0) {
            EXPECT_EQ(file.GetWidth(), c.width);
            EXPECT_EQ(file.GetHeight(), c.height);
            EXPECT_EQ(file.GetResolution(), c.resolution);
            const uint8_t* row = nullptr;
            int32_t bytes = 0;
            // There are no pixels to read, so even row 0 answers 0 without throwing.
            EXPECT_EQ(file.ReadRow(row, bytes, 0, false, false), 0);
        }
    }
}

// Every row, straight and rotated, both ways round, in a scattered order, against the pixels the
// fixture wrote.
TEST(JobFile, RowsAndColumnsOfEveryDepth) {
    TempDir dir;
    // The widths 13 and 33 leave partly filled bytes at 1 and 4 bits, and the height -9 covers
    // top-down storage.
    for (int bpp : {1, 4, 8}) {
        for (int32_t width : {13, 33, 40}) {
            for (int32_t height : {7, -9, 17}) {
                SCOPED_TRACE(std::to_string(bpp) + " bpp " + std::to_string(width) + " x " +
                             std::to_string(height));
                kxfix::JobContent content;
                content.bitmap->bitsPerPixel = bpp;
                content.bitmap->width = width;
                content.bitmap->height = height;
                kxfix::WriteJobFile(dir.file("j.tsf"), content);
                const kxfix::BitmapContent& bmp = *content.bitmap;
                const int32_t rows = std::abs(height);

                KX_JobFile file;
                KX_WorkpieceSize w = Workpiece();
                ASSERT_EQ(ReadHeaderOf(file, dir, "j.tsf", w), 0);
                for (bool rotated : {false, true}) {
                    for (bool fromTop : {false, true}) {
                        // A turned read counts columns, so its index runs over the width instead
                        // of the rows.
                        const int32_t count = rotated ? width : rows;
                        std::vector<int32_t> order;
                        for (int32_t i = 0; i < count; ++i) {
                            // This visits indices out of order so that the reader's cache is
                            // exercised by jumps. For a count of 7 it visits 3, 1, 6, 4, 2, 0, 5.
                            order.push_back((i * 5 + 3) % count);
                        }
                        // Both ends are asked for again after the scattered pass.
                        order.push_back(count - 1);
                        order.push_back(0);
                        for (int32_t y : order) {
                            std::vector<uint8_t> pixels;
                            if (rotated) {
                                // Turned from the top, index 0 is the last column. Otherwise index
                                // y is column y, and its pixels run from stored row 0 upward.
                                int32_t column = fromTop ? width - 1 - y : y;
                                for (int32_t r = 0; r < rows; ++r) {
                                    pixels.push_back(kxfix::PixelOf(bmp, column, r));
                                }
                            } else {
                                // fromTop counts rows from the other end of the stored order. For
                                // example, with 7 rows, y = 0 is stored row 6.
                                int32_t stored = fromTop ? rows - 1 - y : y;
                                for (int32_t x = 0; x < width; ++x) {
                                    pixels.push_back(kxfix::PixelOf(bmp, x, stored));
                                }
                            }
                            const uint8_t* row = nullptr;
                            int32_t bytes = 0;
                            // The result is 1 and a pointer to bytes that the reader owns, packed
                            // most significant bits first like Pack.
                            ASSERT_EQ(file.ReadRow(row, bytes, y, rotated, fromTop), 1);
                            ASSERT_EQ(std::vector<uint8_t>(row, row + bytes), Pack(pixels, bpp))
                                << "row " << y << " rotated " << rotated << " top " << fromTop;
                        }
                        const uint8_t* row = nullptr;
                        int32_t bytes = 0;
                        // One past the last index and -1 are both outside the range. They answer 0
                        // instead of throwing.
                        EXPECT_EQ(file.ReadRow(row, bytes, count, rotated, fromTop), 0);
                        EXPECT_EQ(file.ReadRow(row, bytes, -1, rotated, fromTop), 0);
                    }
                }

                // ReadRows and the colour table.
                std::vector<uint8_t> buffer(static_cast<size_t>(file.GetRowBytes()) * 3);
                // The three last stored rows are copied into the caller's buffer at the reader's
                // own row stride.
                file.ReadRows(buffer.data(), file.GetRowBytes(), rows - 3, 3);
                for (int32_t i = 0; i < 3; ++i) {
                    std::vector<uint8_t> pixels;
                    for (int32_t x = 0; x < width; ++x) {
                        pixels.push_back(kxfix::PixelOf(bmp, x, rows - 3 + i));
                    }
                    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + i * file.GetRowBytes(),
                                                   buffer.begin() + (i + 1) * file.GetRowBytes()),
                              Pack(pixels, bpp));
                }
                // The colour table has 4 bytes per entry. The first byte of the first entry is 0,
                // and the third byte of the last entry is 255.
                std::vector<uint8_t> palette(static_cast<size_t>(file.GetColourCount()) * 4);
                file.ReadPalette(palette.data(), file.GetColourCount());
                EXPECT_EQ(palette[0], 0);
                EXPECT_EQ(palette[palette.size() - 2], 255);
                // Asking for more entries than the file declares throws instead of reading past
                // the table.
                EXPECT_THROW(file.ReadPalette(palette.data(), file.GetColourCount() + 1),
                             KX_Exception);
            }
        }
    }
}

// Open and Close are counted. Two Opens need two Closes before the file reports closed, and a
// surplus Close keeps it closed.
TEST(JobFile, OpenNestsAndMissingFileFails) {
    TempDir dir;
    kxfix::WriteJobFile(dir.file("j.tsf"), kxfix::JobContent{});
    KX_JobFile file(dir.file("j.tsf").string());
    file.Open();
    file.Open();
    file.Close();
    EXPECT_TRUE(file.IsOpen());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    // A missing file throws with the open code and message key, and leaves nothing open to close.
    KX_JobFile missing(dir.file("none.tsf").string());
    try {
        missing.Open();
        FAIL() << "opened a missing file";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kJobOpen);
        EXPECT_EQ(e.GetKey(), "E_OPEN_DATA_FILE_FAILED");
    }
    EXPECT_FALSE(missing.IsOpen());
}

// Rows that cannot be read are an error every time they are asked for, never old or empty
// pixels.
TEST(JobFile, ShortReadOfRowsIsAnError) {
    // A 40 by 40 one-bit bitmap has more rows than fit in the cut below.
    TempDir dir;
    kxfix::JobContent content;
    content.bitmap->width = 40;
    content.bitmap->height = 40;
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), content);
    KX_JobFile file;
    KX_WorkpieceSize w = Workpiece();
    ASSERT_EQ(ReadHeaderOf(file, dir, "j.tsf", w), 0);
    const uint8_t* row = nullptr;
    int32_t bytes = 0;
    // The first read fills the reader's cache from the whole file before it is shortened.
    ASSERT_EQ(file.ReadRow(row, bytes, 0, false, false), 1);
    // The file loses its upper rows while the job holds it.
    std::filesystem::resize_file(dir.file("j.tsf"), job.bitmapOffset + 62 + 4 * 20);
    for (bool rotated : {false, true}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A turned column needs every row, so column 3 is gone too.
            int32_t y = rotated ? 3 : 30;
            try {
                file.ReadRow(row, bytes, y, rotated, false);
                FAIL() << "read a row that is gone";
            } catch (const KX_Exception& e) {
                EXPECT_EQ(e.GetCode(), kx_code::kJobRead);
            }
            // Every failed read nulls the caller's pointer, and a second try fails the same way
            // instead of serving a cached row.
            EXPECT_EQ(row, nullptr);
        }
    }
    // The rows still there are read again from the file.
    ASSERT_EQ(file.ReadRow(row, bytes, 1, false, false), 1);

    // The failure names the file for its caller to report; the reader shows nothing itself.
    std::vector<std::string> boxes;
    // A handler records any message box so the test can prove the reader shows none.
    auto old =
        platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::IDOK;
        });
    std::vector<uint8_t> buffer(8 * 40);
    try {
        // Rows 20 to 39 lie past the cut. The failure carries a detail text naming the file, for
        // its caller.
        file.ReadRows(buffer.data(), 8, 20, 20);
        ADD_FAILURE() << "read rows that are gone";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kJobRead);
        EXPECT_EQ(e.GetDetail(),
                  "Can't read the picture of the job file " + dir.file("j.tsf").string());
    }
    // The old handler is put back before the checks, so no later test inherits this one.
    platform::SetMessageBoxHandler(old);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(file.IsOpen()); // the caller's Open still holds
}

// A 600 x 400 mm job at 1000 dpi, 1 bit per pixel: the parse keeps no bitmap bytes, and the
// reader holds no more than its row cache while every row passes through it.
TEST(JobFile, LargeJobStaysWithinTheRowCache) {
    TempDir dir;
    // These are 600 by 400 mm at 1000 per inch, as in the workpiece table above.
    const int32_t width = 23622;
    const int32_t height = 15748;
    const int32_t stride = kxfix::BitmapStride(1, width);
    auto byteAt = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 31 + y * 7); };
    // The writer takes a function for each pixel byte, so the file's content never has to be held
    // in memory.
    kxfix::WriteOneBitJob(dir.file("big.tsf"), "<BegGroup:Header><Resolution:1000><STBmp:1>", width,
                          height, byteAt);
    KX_JobFile file;
    KX_WorkpieceSize w = Workpiece(1.0);
    ASSERT_EQ(ReadHeaderOf(file, dir, "big.tsf", w), 0);
    ASSERT_EQ(file.GetWidth(), width);
    ASSERT_EQ(file.GetHeight(), height);
    const uint8_t* row = nullptr;
    int32_t bytes = 0;
    // Each row checks one byte at a place that moves with y, so a wrong row or a stale cache shows
    // up without comparing whole rows.
    for (int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(file.ReadRow(row, bytes, y, false, false), 1);
        ASSERT_EQ(row[y % bytes], byteAt(y % bytes, y)) << y;
    }
    // After a full pass of straight rows, the cache holds at most eight rows' worth of bytes.
    EXPECT_LE(file.GetCacheBytes(), static_cast<size_t>(8 * stride));
    // A block of columns at the far end, turned.
    for (int32_t y : {width - 1, width - 9}) {
        // Columns near the right edge are turned reads. Each returned byte holds eight rows,
        // packed from the top bit down.
        ASSERT_EQ(file.ReadRow(row, bytes, y, true, false), 1);
        for (int32_t r : {0, 1, 4000, height - 1}) {
            // Column y's bit sits in byte y / 8 of row r, at bit 7 - y % 8.
            int bit = (byteAt(y / 8, r) >> (7 - y % 8)) & 1;
            EXPECT_EQ((row[r / 8] >> (7 - r % 8)) & 1, bit) << y << " " << r;
        }
    }
    // Turned reads have a separate budget, which the reader publishes as RotatedCacheBudget.
    EXPECT_LE(file.GetCacheBytes(), KX_JobFile::RotatedCacheBudget);
}

} // namespace
