/*
 * Checks the shouldered lines of KX_RasterImage against BruteForceShoulder, a direct reading of
 * the shoulder's distance definition, over several shapes, level tables, rotations and first
 * lines, then on hand-worked pixels, error paths and the KX_ImageRow and KX_ImageRowStore pieces
 * beneath it. The fixture writes a job file whose bitmap draws a shape, opens it as a KX_JobFile
 * at the bitmap's offset and reads its header. Each test then builds an image on that file, opens
 * it and asks for lines in rising order with GetLine. Lines come back at four bits per pixel, high
 * nibble first, and Unpack4 turns them into levels for comparison.
 */
#include "JobFileFixture.h"
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_ImageRow.h"
#include "jobs/KX_ImageRowStore.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_JobFile.h"
#include "jobs/KX_RasterImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using kxtest::TempDir;

namespace {

using Grid = std::vector<std::vector<int>>;

// The shoulder by its definition: a set pixel takes the lowest level table[d] of the unengraved
// edge pixels at city-block distance d (1 <= d <= n - 1) and keeps 15 otherwise. An edge pixel
// is an unset pixel with a set neighbour; beyond the row's ends counts as set, above the first
// line read and below the image as not set.
Grid BruteForceShoulder(const Grid& bits, const std::vector<uint8_t>& table, int n, int firstLine) {
    // Lines run down bits and pixels run along each line; bits needs at least one line, since
    // bits[0] gives the width.
    const int h = static_cast<int>(bits.size());
    const int w = static_cast<int>(bits[0].size());
    // Positions left of 0 or right of w - 1 count as set, so an unset pixel in the first or last
    // column is always an edge; lines before firstLine or from h on count as unset.
    auto set = [&](int x, int y) {
        if (x < 0 || x >= w) {
            return true;
        }
        return y >= firstLine && y < h && bits[static_cast<size_t>(y)][static_cast<size_t>(x)] != 0;
    };
    Grid out(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), 0));
    // Lines before firstLine stay all 0 in the result, and the tests compare only from firstLine
    // on.
    for (int y = firstLine; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!set(x, y)) {
                continue;
            }
            int level = 15;
            // The window is clipped to the image and to firstLine, so only pixels that exist and
            // have been read can be edges; within it only distances 1 to n - 1 count, which leaves
            // table[0] and table[n] unused here.
            for (int ey = std::max(firstLine, y - n); ey <= std::min(h - 1, y + n); ++ey) {
                for (int ex = std::max(0, x - n); ex <= std::min(w - 1, x + n); ++ex) {
                    int d = std::abs(ex - x) + std::abs(ey - y);
                    if (d < 1 || d > n - 1 || set(ex, ey)) {
                        continue;
                    }
                    // With n = 3 and table {0, 4, 8, 12}, a set pixel two steps right of a lone
                    // unset pixel is lowered to table[2] = 8; three steps away the distance passes
                    // n - 1 and the pixel keeps 15.
                    bool edge =
                        set(ex - 1, ey) || set(ex + 1, ey) || set(ex, ey - 1) || set(ex, ey + 1);
                    if (edge) {
                        // With several edge pixels in reach the lowest level wins, whatever order
                        // the table's levels have.
                        level = std::min(level, int{table[static_cast<size_t>(d)]});
                    }
                }
            }
            out[static_cast<size_t>(y)][static_cast<size_t>(x)] = level;
        }
    }
    return out;
}

// Pixel x lies in byte x / 2, with even x in the high nibble; with width 37, bytes 0 to 18 are
// read and the low nibble of byte 18 is left out.
std::vector<int> Unpack4(const uint8_t* data, int width) {
    std::vector<int> values;
    for (int x = 0; x < width; ++x) {
        values.push_back(x % 2 == 0 ? data[x / 2] >> 4 : data[x / 2] & 0x0F);
    }
    return values;
}

struct Shape {
    const char* what;
    std::function<uint8_t(int32_t, int32_t)> pixel;
};

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {"noise", [](int32_t x, int32_t y) { return kxfix::PatternPixel(x, y, 1); }},
        {"frame with a hole",
         [](int32_t x, int32_t y) {
             // A 31 by 25 block from (3, 2) with an 8 by 4 unset hole from (12, 10), so both the
             // hole's rim and the block's outer rim make edges.
             bool inside = x >= 3 && x < 34 && y >= 2 && y < 27;
             bool hole = x >= 12 && x < 20 && y >= 10 && y < 14;
             return static_cast<uint8_t>(inside && !hole);
         }},
        {"one unset pixel",
         [](int32_t x, int32_t y) { return static_cast<uint8_t>(!(x == 17 && y == 14)); }},
        {"diagonal stripes",
         [](int32_t x, int32_t y) { return static_cast<uint8_t>((x + y) % 11 < 7); }},
    };
    return shapes;
}

// The levels tables the settings give for steep, medium and flat shoulders, and a short one.
const std::vector<std::vector<uint8_t>>& Tables() {
    // The first test uses each table's size minus one as n, giving 3, 6, 11 and 23; the second
    // uses the size itself and pads with zeros.
    static const std::vector<std::vector<uint8_t>> tables = {
        {0, 4, 8, 12},
        {0, 1, 3, 5, 7, 9, 11},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 11, 11},
    };
    return tables;
}

class RasterImageTest : public ::testing::Test {
protected:
    // The picture is 37 by 29 unless given; bmp keeps a copy of the bitmap description so that
    // Bits can rebuild the pixels the image should see.
    void Write(const Shape& shape, int32_t width = 37, int32_t height = 29) {
        kxfix::JobContent content;
        content.bitmap->width = width;
        content.bitmap->height = height;
        content.bitmap->pixel = shape.pixel;
        bmp = *content.bitmap;
        kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("s.tsf"), content);
        file = std::make_unique<KX_JobFile>(dir.file("s.tsf").string());
        // The data offset is set to where the bitmap starts in the written file, before Open and
        // ReadHeader, the order used for every file in these tests.
        file->SetDataOffset(static_cast<int32_t>(job.bitmapOffset));
        file->Open();
        KX_WorkpieceSize w{2.0, 10, 5, false, 0, 0};
        file->ReadHeader(w);
    }

    // The bits as the image sees its lines: rows, or with rotated the picture's columns.
    Grid Bits(bool rotated) const {
        Grid g;
        // Rotated swaps the counts: the default 37 by 29 picture gives 37 lines of 29 pixels.
        int32_t lines = rotated ? bmp.width : bmp.height;
        int32_t along = rotated ? bmp.height : bmp.width;
        for (int32_t y = 0; y < lines; ++y) {
            std::vector<int> line;
            for (int32_t x = 0; x < along; ++x) {
                line.push_back(rotated ? kxfix::PixelOf(bmp, y, x) : kxfix::PixelOf(bmp, x, y));
            }
            g.push_back(line);
        }
        return g;
    }

    TempDir dir;
    kxfix::BitmapContent bmp;
    // Holds the KX_JobFile that the images read through file.get(); each Write replaces it.
    std::unique_ptr<KX_JobFile> file;
};

TEST_F(RasterImageTest, ShoulderMatchesTheDistanceDefinition) {
    for (const Shape& shape : Shapes()) {
        Write(shape);
        for (const std::vector<uint8_t>& table : Tables()) {
            // The table has n + 1 entries, so entry n exists but lies beyond distances 1 to n - 1.
            const int n = static_cast<int>(table.size()) - 1;
            for (bool rotated : {false, true}) {
                for (int firstLine : {0, 6}) {
                    SCOPED_TRACE(std::string(shape.what) + " n " + std::to_string(n) +
                                 (rotated ? " rotated" : "") + " from " +
                                 std::to_string(firstLine));
                    // The last argument is the output depth of four bits per pixel that Unpack4
                    // expects.
                    KX_RasterImage image(file.get(), n, table.data(), 4);
                    image.Open(rotated);
                    Grid bits = Bits(rotated);
                    Grid expected = BruteForceShoulder(bits, table, n, firstLine);
                    // Height counts lines as the image reads them: 29 unrotated, 37 rotated.
                    ASSERT_EQ(image.GetHeight(), static_cast<int32_t>(bits.size()));
                    const int width = static_cast<int>(bits[0].size());
                    for (int32_t y = firstLine; y < image.GetHeight(); ++y) {
                        const uint8_t* data = nullptr;
                        int32_t size = 0;
                        ASSERT_TRUE(image.GetLine(data, size, y, rotated, false));
                        // Two pixels per byte, rounded up: 29 pixels need (116 + 7) / 8 = 15
                        // bytes, and 37 pixels need 19.
                        ASSERT_EQ(size, (width * 4 + 7) / 8);
                        ASSERT_EQ(Unpack4(data, width), expected[static_cast<size_t>(y)])
                            << "line " << y;
                    }
                }
            }
        }
    }
}

// The job hands over the settings' levels followed by zeros: with n levels the entry n is 0,
// beyond the reach of the shoulder (distances 1 to n - 1).
TEST_F(RasterImageTest, ShoulderOfTheSettingsTablesMatchesTheDistanceDefinition) {
    for (const Shape& shape : Shapes()) {
        Write(shape);
        for (const std::vector<uint8_t>& levels : Tables()) {
            const int n = static_cast<int>(levels.size());
            // With the steep levels, n is 4 and the table holds 0, 4, 8, 12 and then zeros;
            // distances 1 to 3 take 4, 8 and 12, so the 0 at entry 4 is never reached.
            std::vector<uint8_t> table(KX_RasterImage::MaxSteps + 1, 0);
            std::copy(levels.begin(), levels.end(), table.begin());
            for (int firstLine : {0, 6}) {
                SCOPED_TRACE(std::string(shape.what) + " n " + std::to_string(n) + " from " +
                             std::to_string(firstLine));
                KX_RasterImage image(file.get(), n, table.data(), 4);
                image.Open(false);
                const Grid expected = BruteForceShoulder(Bits(false), table, n, firstLine);
                for (int32_t y = firstLine; y < image.GetHeight(); ++y) {
                    const uint8_t* data = nullptr;
                    int32_t size = 0;
                    ASSERT_TRUE(image.GetLine(data, size, y, false, false));
                    ASSERT_EQ(Unpack4(data, 37), expected[static_cast<size_t>(y)]) << "line " << y;
                }
            }
        }
    }
}

// Setting the table again between lines keeps what the queued lines have got so far.
TEST_F(RasterImageTest, SettingTheSameTableBetweenLinesChangesNoLine) {
    Write(Shapes()[1]);
    const std::vector<uint8_t>& table = Tables()[1];
    const int n = static_cast<int>(table.size()) - 1;
    const Grid expected = BruteForceShoulder(Bits(false), table, n, 0);
    for (int32_t switchAt : {1, 9, 20}) {
        SCOPED_TRACE(switchAt);
        KX_RasterImage image(file.get(), n, table.data(), 4);
        image.Open(false);
        for (int32_t y = 0; y < image.GetHeight(); ++y) {
            if (y == switchAt) {
                // Passing the same table and n again must leave every line equal to the reference
                // computed once for the whole image.
                image.SetShoulderTable(table.data(), n);
            }
            const uint8_t* data = nullptr;
            int32_t size = 0;
            ASSERT_TRUE(image.GetLine(data, size, y, false, false));
            ASSERT_EQ(Unpack4(data, 37), expected[static_cast<size_t>(y)]) << "line " << y;
        }
    }
}

TEST_F(RasterImageTest, ShoulderLevelsByDistance) {
    Write(Shapes()[2]); // every pixel set but (17, 14)
    const uint8_t table[] = {0, 4, 8, 12};
    // n is 3, so only distances 1 and 2 lower a pixel, to 4 and 8.
    KX_RasterImage image(file.get(), 3, table, 4);
    image.Open(false);
    std::vector<int> line14;
    std::vector<int> line16;
    for (int32_t y = 0; y <= 16; ++y) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(image.GetLine(data, size, y, false, false));
        if (y == 14) {
            line14 = Unpack4(data, 37);
        }
        if (y == 16) {
            line16 = Unpack4(data, 37);
        }
    }
    // Pixels farther than n - 1 from the unset one keep 15.
    EXPECT_EQ(line14[17], 0);
    // (16, 14) and (18, 14) lie at distance 1 from (17, 14) and take 4, (15, 14) at distance 2
    // takes 8, (14, 14) at distance 3 keeps 15, and (17, 14) itself, unset, reads 0.
    EXPECT_EQ(line14[16], 4);
    EXPECT_EQ(line14[18], 4);
    EXPECT_EQ(line14[15], 8);
    EXPECT_EQ(line14[14], 15);
    EXPECT_EQ(line14[0], 15);
    // (17, 16) lies two lines below the unset pixel, at distance 2, so it takes 8; (16, 16) is at
    // distance 3 and keeps 15.
    EXPECT_EQ(line16[17], 8);
    EXPECT_EQ(line16[16], 15);
}

// A table whose levels fall with the distance is applied edge pixel by edge pixel: behind an
// edge pixel only the side ahead is lowered again.
TEST_F(RasterImageTest, FallingTableIsAppliedPerEdgePixel) {
    Write({"two unset pixels", [](int32_t x, int32_t y) {
               return static_cast<uint8_t>(!(y == 14 && (x == 17 || x == 18)));
           }});
    // With n = 3, distance 1 gives 8 and distance 2 gives 4, so the farther pixel is lowered more.
    const uint8_t table[] = {0, 8, 4, 12};
    KX_RasterImage image(file.get(), 3, table, 4);
    image.Open(false);
    std::vector<std::vector<int>> lines;
    for (int32_t y = 0; y <= 16; ++y) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(image.GetLine(data, size, y, false, false));
        lines.push_back(Unpack4(data, 37));
    }
    // (17, 13) lies at distance 1 from (17, 14) and distance 2 from (18, 14). The lowest of both
    // would be 4, but it stays 8 because it lies behind the second edge pixel; (18, 13), reached
    // at distance 2 from (17, 14), keeps that 4.
    EXPECT_EQ(lines[13][17], 8);
    EXPECT_EQ(lines[13][18], 4);
    EXPECT_EQ(lines[13][16], 4);
    EXPECT_EQ(lines[12][17], 4);
    EXPECT_EQ(lines[14][16], 8);
    // (15, 14) gets 4 from (17, 14) at distance 2, while (21, 14), three steps from (18, 14),
    // keeps 15.
    EXPECT_EQ(lines[14][15], 4);
    EXPECT_EQ(lines[14][19], 4);
    EXPECT_EQ(lines[14][20], 4);
    EXPECT_EQ(lines[14][21], 15);
    EXPECT_EQ(lines[14][17], 0);
}

TEST_F(RasterImageTest, LineOutsideTheImageThrows) {
    Write(Shapes()[0]);
    const uint8_t table[] = {0, 4, 8, 12};
    KX_RasterImage image(file.get(), 3, table, 4);
    image.Open(false);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // Valid lines are 0 to 28: 29 is one past the height and -1 is one below, and both throw with
    // the line and the height in the key.
    for (int32_t y : {29, -1}) {
        try {
            image.GetLine(data, size, y, false, false);
            FAIL() << "line " << y;
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), kx_code::kImageLine);
            EXPECT_EQ(e.GetKey(),
                      "invalid line specified - y = " + std::to_string(y) + " ;Height = 29;");
        }
    }
}

TEST_F(RasterImageTest, OpenNeedsAOneBitDataFile) {
    // With no file at all, Open fails before anything is read.
    KX_RasterImage none(nullptr, 0, nullptr, 4);
    try {
        none.Open(false);
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kImageSource);
        EXPECT_EQ(e.GetKey(), "loader is NULL");
    }
    kxfix::JobContent content;
    // A four-bit bitmap is refused, because the image takes only one-bit data.
    content.bitmap->bitsPerPixel = 4;
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("c.tsf"), content);
    KX_JobFile colour(dir.file("c.tsf").string());
    colour.SetDataOffset(static_cast<int32_t>(job.bitmapOffset));
    colour.Open();
    KX_WorkpieceSize w{2.0, 10, 5, false, 0, 0};
    colour.ReadHeader(w);
    KX_RasterImage image(&colour, 0, nullptr, 4);
    try {
        image.Open(false);
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kImageSource);
        EXPECT_EQ(e.GetKey(), "unsupported color depth");
    }
}

TEST_F(RasterImageTest, ReadErrorIsPassedOnAndTheWindowStartsAnew) {
    Write(Shapes()[1]);
    const uint8_t table[] = {0, 4, 8, 12};
    KX_RasterImage image(file.get(), 3, table, 4);
    image.Open(false);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(image.GetLine(data, size, 0, false, false));
    // With the file closed the next read fails, and the exception reaches the caller of GetLine.
    file->Close(); // the data file goes away under the image
    EXPECT_THROW(image.GetLine(data, size, 1, false, false), KX_Exception);
    file->Open();
    Grid expected = BruteForceShoulder(Bits(false), {0, 4, 8, 12}, 3, 1);
    ASSERT_TRUE(image.GetLine(data, size, 1, false, false));
    EXPECT_EQ(Unpack4(data, 37), expected[1]);
}

TEST(ImageRow, InitAndPixels) {
    KX_ImageRow narrow;
    // Before any pixels are set, a row reports no data, whether 7 or 60001 pixels wide.
    narrow.Init(4, 7);
    EXPECT_FALSE(narrow.HasData());
    KX_ImageRow wide;
    wide.Init(4, 60001);
    EXPECT_FALSE(wide.HasData());
    KX_ImageRow bad;
    try {
        // A depth of 3 bits is refused; depths 2, 4 and 8 are accepted below.
        bad.Init(3, 16);
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kImageDepth);
        EXPECT_EQ(e.GetKey(), "color depth not valid");
    }

    struct Case {
        int bpp;
        uint8_t full;
        std::vector<uint8_t> bytes; // after SetFromBits(0b10100000 0b1...) and SetPixel(1, 1)
    };
    // The source bits 1010 0000 set pixels 0 and 2 to the full level, and SetPixel(1, 1) puts 1 in
    // pixel 1: at 2 bits this packs 11 01 11 00, which is 0xDC, and at 4 bits it packs 0xF1 0xF0.
    const std::vector<Case> cases = {
        {2, 3, {0xDC, 0x00, 0x00}},
        {4, 15, {0xF1, 0xF0, 0x00, 0x00, 0x00}},
        {8, 255, {0xFF, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        KX_ImageRow row;
        row.Init(c.bpp, 9);
        const uint8_t bits[] = {0xA0, 0xFF};
        // 9 pixels wide: only the first bit of the second byte belongs to the row.
        EXPECT_EQ(row.SetFromBits(bits, 16, 5), 0);
        row.SetPixel(1, 1);
        // Pixels 9 and -1 lie outside the 9-pixel row, and these calls change no byte.
        row.SetPixel(9, 1);
        row.SetPixel(-1, 1);
        const uint8_t* data = nullptr;
        int32_t size = 0;
        row.GetData(data, size);
        std::vector<uint8_t> expected = c.bytes;
        // Sizes the expected bytes to what the row reports, padding with zeros.
        expected.resize(static_cast<size_t>(size));
        // The ninth pixel, from the second source byte.
        if (c.bpp == 2) {
            expected[2] = 0xC0;
        } else if (c.bpp == 4) {
            expected[4] = 0xF0;
        } else {
            expected[8] = 0xFF;
        }
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected);
        EXPECT_EQ(row.GetRowNumber(), 5);
        EXPECT_EQ(row.GetPixel(0), c.full);
        EXPECT_EQ(row.GetPixel(9), 0);
        // As with the shoulder's edges, positions beyond either end count as set, while GetPixel
        // beyond the end reads 0.
        EXPECT_TRUE(row.IsSet(-1));
        EXPECT_TRUE(row.IsSet(9));
        EXPECT_FALSE(row.IsSet(3));
        row.LowerPixel(0, 2);
        EXPECT_EQ(row.GetPixel(0), 2);
        // LowerPixel only lowers: a pixel at 2 stays 2 when asked for 3.
        row.LowerPixel(0, 3);
        EXPECT_EQ(row.GetPixel(0), 2);
    }
}

TEST(ImageRowStore, WindowOfFiftyOneRows) {
    KX_ImageRowStore store;
    store.Init(4, 16);
    // Pixels 0 and 15 of a 16-pixel row are set.
    const uint8_t bits[] = {0x80, 0x01};
    for (int i = 0; i < KX_ImageRowStore::MaxRows; ++i) {
        ASSERT_EQ(store.PushRow(bits, 16, 100 + i), 0);
    }
    // Once the store holds MaxRows rows, PushRow returns 1 and the first row number stays 100.
    EXPECT_EQ(store.PushRow(bits, 16, 200), 1);
    EXPECT_EQ(store.GetFirstRowNumber(), 100);
    // 16 pixels at 4 bits make 8 bytes; the popped row gives pixels 0 and 15 the full level 15.
    EXPECT_EQ(store.GetRowByteSize(), 8);
    std::vector<uint8_t> out(8);
    store.PopRowInto(out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0xF0, 0, 0, 0, 0, 0, 0, 0x0F}));
    EXPECT_EQ(store.GetFirstRowNumber(), 101);
    // Neighbours: beyond the row's ends set, outside the window not.
    EXPECT_TRUE(store.HasSetNeighbour(1, 0));
    EXPECT_TRUE(store.HasSetNeighbour(15, 0));
    EXPECT_TRUE(store.HasSetNeighbour(0, 3)); // left of the row
    EXPECT_FALSE(store.HasSetNeighbour(5, 3));
    EXPECT_TRUE(store.HasSetNeighbour(0, 0)); // the row's own end
    // Cleared, the store holds no rows and reports -1 as its first row number.
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetFirstRowNumber(), -1);
}

} // namespace
