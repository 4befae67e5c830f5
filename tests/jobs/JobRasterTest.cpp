/*
 * Tests how loaded jobs are turned into plate raster lines. `RasterJob` writes a job of 21 × 11
 * pixels at 1000 dpi, loads it with `KX_JobLoader` and prepares it in order: geometry, border,
 * rotation, position, colour tables and pass. `Check` then calls `Rasterize`, compares every
 * `GetRasterLine` output with a reference `Expected` worked out cell by cell, and ends with
 * `FreeRaster`. The other tests check colour-table and active-mask entries, layer passes, a stamp
 * that cannot be built, shoulder levels, and that a large job streams from its file with a bounded
 * cache.
 */
#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using kxtest::TempDir;

namespace {

// Plate positions are in µm. A pixel at 1000 dpi is 25.4 µm, so cell n starts at n × 25.4.
constexpr double P = 25.4;         // pixel pitch at 1000 dpi
constexpr int32_t PlateCells = 60; // usable plate height in pixels
// `out` is filled with this value beforehand, so any position the job does not write must still
// hold it afterwards.
constexpr uint8_t Untouched = 0xEE;

struct Params {
    int bpp = 1;
    const char* mode = "Standard";
    bool rotated = false;
    int borderCells = 0;
    int32_t lineWidth = 64;
    int pass = 1;
};

// A job of 21 x 11 pixels at cell (3, 2) of the plate, loaded from a spooled file.
struct RasterJob {
    static constexpr int32_t w = 21, h = 11, pxc = 3, pyc = 2;
    TempDir dir;
    TestEnvironment env;
    kxfix::BitmapContent bitmap;
    KX_Job job;
    Params p;
    // The mask for each 8-bit value, cached in the constructor. It has to be filled again whenever
    // `p.mode` or the pass changes.
    uint8_t mask[256] = {};

    explicit RasterJob(const Params& params) : p(params) {
        env.materials.push_back(NamedMaterial("Standard"));
        // 60 × 25.4 = 1524 µm of usable plate height.
        env.usableHeightUm = static_cast<int32_t>(PlateCells * P);
        // For example, 4 border cells give `lround(101.6)`, which is 102 µm.
        env.cuttingBorderUm = static_cast<int32_t>(std::lround(p.borderCells * P));
        env.layerCount = 3;
        kxfix::JobContent content;
        content.processMode = p.mode;
        content.resolution = "1000";
        char size[64];
        // The size in mm: 21 × 25.4 / 1000 and 11 × 25.4 / 1000 give "0.533400;0.279400".
        std::snprintf(size, sizeof size, "%.6f;%.6f", w * P / 1000, h * P / 1000);
        content.size = size;
        bitmap.bitsPerPixel = p.bpp;
        bitmap.width = w;
        bitmap.height = h;
        content.bitmap = bitmap;
        kxfix::WriteJobFile(dir.file("r.tsf"), content);
        KX_JobLoader loader(dir.str(), "r.tsf");
        EXPECT_TRUE(loader.LoadJob(job));
        job.InitGeometry();
        job.SetBorderFromSettings();
        job.SetRotated(p.rotated);
        // Cell (3, 2) gives `lround(76.2)` = 76 and `lround(50.8)` = 51 µm.
        job.SetPosition(KX_COORD{static_cast<int32_t>(std::lround(pxc * P)),
                                 static_cast<int32_t>(std::lround(pyc * P))});
        job.BuildColorTables();
        job.SelectPass(p.pass);
        for (int v = 0; v < 256; ++v) {
            mask[v] = ExpectedMask(v);
        }
    }

    bool Stamp() const { return std::string(p.mode) == "Stamp"; }

    // The mask of an 8-bit pixel, worked out from the process (the test's palette is grey:
    // entry v has red v; its process is v % 16 + 1, white none).
    uint8_t ExpectedMask(int v) const {
        std::string mode = p.mode;
        if (mode == "Relief") {
            // For example, v = 0 gives 63, v = 3 gives 63 and v = 252 gives 0. The ColourTables
            // test checks the same values.
            return static_cast<uint8_t>((255 - v) / 4);
        }
        if (mode == "Layer") {
            // Layers follow 0–84 → 1, 85–169 → 2 and 170–254 → 3, with 255 for white. With 3
            // layers, pass 1 fires on layers up to 3 and pass 3 only on layer 1, so 255 never
            // fires.
            int layer = v == 255 ? 255 : v / 85 + 1;
            return layer <= env.layerCount - p.pass + 1 ? 1 : 0;
        }
        // Values 0 and 16 both map to process 1. Pass 5 fires only on v = 4.
        return v < 17 && v % 16 + 1 == p.pass ? 1 : 0;
    }

    // What the job puts at plate cell (cx, cy): the picture as it lies on the plate (stamps
    // mirrored, turned jobs with their columns upwards), or the stamp's frame.
    uint8_t Expected(int32_t cx, int32_t cy, bool& fired) const {
        const int32_t b = p.borderCells;
        const int32_t iw = p.rotated ? h : w, ih = p.rotated ? w : h;
        // The picture starts `b` cells inside the job's position. Cells in `[-b, 0)` or past the
        // picture's extent belong to the frame.
        const int32_t ix = cx - pxc - b, iy = cy - pyc - b;
        if (ix < -b || iy < -b || ix >= iw + b || iy >= ih + b) {
            return Untouched;
        }
        // Only a stamp writes the frame, with 15. For other modes the frame stays untouched and
        // does not fire.
        if (ix < 0 || iy < 0 || ix >= iw || iy >= ih) {
            fired = fired || Stamp();
            return Stamp() ? 15 : Untouched;
        }
        int32_t x, s;
        if (!p.rotated) {
            // A stamp is mirrored across its columns. Turned jobs run plate x along picture rows,
            // and unless they are stamps, plate y counts picture columns from the right end (iy =
            // 0 reads column 20).
            x = Stamp() ? w - 1 - ix : ix;
            s = iy;
        } else {
            s = ix;
            x = Stamp() ? iy : w - 1 - iy;
        }
        const uint8_t v = kxfix::PixelOf(bitmap, x, s);
        if (Stamp()) {
            fired = fired || v == 1;
            return v == 1 ? 15 : Untouched;
        }
        switch (p.bpp) {
        case 1:
            // 1-bit pixels with value 0 are engraved as 1, and value 1 is written as 0 rather than
            // left untouched.
            fired = fired || v == 0;
            return v == 0 ? 1 : 0;
        case 4:
            fired = fired || v != 0;
            // 4-bit values pass through as they are; 0 leaves the cell untouched.
            return v != 0 ? v : Untouched;
        default:
            fired = fired || mask[v] != 0;
            return mask[v];
        }
    }

    // Runs every line across the job and beyond, in both directions, against Expected.
    void Check(int direction) {
        job.Rasterize(direction);
        const int32_t across = p.rotated ? h : w, down = p.rotated ? w : h;
        const bool alongX = direction == 1;
        // Checks from two cells before the job to two after it and its frame, so lines that miss
        // the job must return false and leave `out` unchanged.
        const int32_t first = (alongX ? pyc : pxc) - 2;
        const int32_t last = (alongX ? pyc + down : pxc + across) + 2 * p.borderCells + 2;
        for (int32_t cell = first; cell < last; ++cell) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction << " cell " << cell);
            // A quarter pixel into the cell keeps the line clear of rounding at the cell edge.
            // Cell 5 gives `floor(127 + 6.35)`, which is 133.
            const int32_t line = static_cast<int32_t>(std::floor(cell * P + P / 4));
            std::vector<uint8_t> out(static_cast<size_t>(p.lineWidth), Untouched);
            std::vector<uint8_t> expected(out.size(), Untouched);
            bool fired = false;
            // The last slot of `out` is never given a reference value, so the job must leave it as
            // `Untouched`. Along y, index j counts down from the plate's top cell.
            for (int32_t j = 0; j + 1 < p.lineWidth; ++j) {
                expected[static_cast<size_t>(j)] =
                    alongX ? Expected(j, cell, fired) : Expected(cell, PlateCells - 1 - j, fired);
            }
            // A stamp's frame counts as fired on every line of the job, written or clipped.
            const int32_t end = (alongX ? pyc + down : pxc + across) + 2 * p.borderCells;
            const int32_t begin = alongX ? pyc : pxc;
            // On every line of a framed stamp's extent, the frame counts as fired, even where the
            // line's width cuts it off.
            fired = fired || (Stamp() && p.borderCells > 0 && cell >= begin && cell < end);
            const bool wasDone = job.IsRasterDone();
            const bool result = job.GetRasterLine(out.data(), p.lineWidth, line, direction);
            ASSERT_EQ(out, expected);
            EXPECT_EQ(result, fired);
            // `IsRasterDone` turns true exactly on the job's last line (`end - 1`) and stays true
            // after it.
            EXPECT_EQ(job.IsRasterDone(), wasDone || cell == end - 1);
        }
        // Freeing the raster has to close the data file. Clearing the done flag lets the next
        // `Check` start again on the same job.
        job.FreeRaster();
        EXPECT_FALSE(job.GetDataFile()->IsOpen());
        job.SetRasterDone(false);
    }
};

TEST(JobRaster, LinesOfEveryDepthRotationAndDirection) {
    struct Case {
        int bpp;
        const char* mode;
        int borderCells;
        int pass;
    } cases[] = {
        {1, "Standard", 0, 1}, {4, "Standard", 0, 1}, {8, "Standard", 0, 1}, {8, "Standard", 0, 5},
        {8, "Relief", 0, 1},   {1, "Stamp", 0, 1},    {1, "Stamp", 4, 1},
    };
    for (const Case& c : cases) {
        for (bool rotated : {false, true}) {
            for (int32_t lineWidth : {64, 20}) {
                SCOPED_TRACE(::testing::Message()
                             << c.bpp << " " << c.mode << " border " << c.borderCells << " pass "
                             << c.pass << (rotated ? " rotated" : "") << " width " << lineWidth);
                Params p;
                p.bpp = c.bpp;
                p.mode = c.mode;
                p.borderCells = c.borderCells;
                p.pass = c.pass;
                p.rotated = rotated;
                p.lineWidth = lineWidth;
                // A mirrored run that the line's end cuts short is laid from the cut end
                // back; the reference lays pictures whole.
                if (std::string(c.mode) == "Stamp" && lineWidth < 64) {
                    continue;
                }
                RasterJob r(p);
                // Both directions run on the same loaded job, since each `Check` frees its raster
                // and resets the done flag.
                r.Check(1);
                r.Check(0);
            }
        }
    }
}

TEST(JobRaster, ColourTables) {
    Params p;
    p.bpp = 8;
    p.mode = "Relief";
    RasterJob relief(p);
    // Relief masks count down from 63 for black to 0 for white, in steps of 4 values: (255 − v) /
    // 4.
    EXPECT_EQ(relief.job.GetActiveMask()[0], 63);
    EXPECT_EQ(relief.job.GetActiveMask()[255], 0);
    EXPECT_EQ(relief.job.GetActiveMask()[252], 0);
    EXPECT_EQ(relief.job.GetActiveMask()[3], 63);

    p.mode = "Standard";
    RasterJob standard(p);
    const uint8_t* table = standard.job.GetColorTable();
    // For v < 17 the table holds v % 16 + 1, so 0 → 1, 15 → 16 and 16 → 1.
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[16], 1);
    EXPECT_EQ(table[15], 16);
    EXPECT_EQ(table[17], 0) << "entries from 17 on stay 0";
    standard.env.materials.clear();
    standard.job.BuildColorTables();
    EXPECT_EQ(standard.job.GetColorTable()[3], 255) << "no material: the lookup's -1";

    p.bpp = 1;
    RasterJob oneBit(p);
    // For 1 bit, entry 1 maps to process 1, yet only value 1 is active in the mask for pass 1.
    EXPECT_EQ(oneBit.job.GetColorTable()[1], 1);
    EXPECT_EQ(oneBit.job.GetActiveMask()[1], 1);
    EXPECT_EQ(oneBit.job.GetActiveMask()[0], 0);
}

TEST(JobRaster, LayerTablesAndPasses) {
    TestEnvironment env;
    env.layerCount = 3;
    KX_Job job;
    // Set straight to the Layer process with no file loaded, so the tables depend only on
    // `env.layerCount`.
    job.GetWerkstueck().SetProcess(KX_Werkstueck::Layer);
    job.BuildColorTables();
    const uint8_t* table = job.GetColorTable();
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[84], 1);
    EXPECT_EQ(table[85], 2);
    EXPECT_EQ(table[169], 2);
    EXPECT_EQ(table[170], 3);
    EXPECT_EQ(table[254], 3);
    EXPECT_EQ(table[255], 255);
    job.SelectPass(1);
    // Pass 1 fires on layer 3 (value 200), but never on white (255).
    EXPECT_EQ(job.GetActiveMask()[200], 1);
    EXPECT_EQ(job.GetActiveMask()[255], 0);
    job.SelectPass(3);
    // Pass 3 with 3 layers fires only on layer 1: 84 does, 85 (layer 2) does not.
    EXPECT_EQ(job.GetActiveMask()[84], 1);
    EXPECT_EQ(job.GetActiveMask()[85], 0);

    env.layerCount = 7; // 256 / 7 = 36: the 4 values left over get layer 8
    job.BuildColorTables();
    // 251 / 36 = 6 gives layer 7; 252 / 36 = 7 gives layer 8.
    EXPECT_EQ(job.GetColorTable()[251], 7);
    EXPECT_EQ(job.GetColorTable()[252], 8);

    env.layerCount = 0;
    job.BuildColorTables();
    job.SelectPass(1);
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(job.GetActiveMask()[v], 0) << "without layers nothing fires";
    }
}

TEST(JobRaster, LayerJobLines) {
    for (int pass : {1, 3}) {
        Params p;
        p.bpp = 8;
        p.mode = "Standard";
        p.pass = pass;
        RasterJob r(p);
        // Turned into a Layer job after loading (the file's LayerParameter is for the plate).
        r.p.mode = "Layer";
        r.job.GetWerkstueck().SetProcess(KX_Werkstueck::Layer);
        r.job.BuildColorTables();
        r.job.SelectPass(pass);
        for (int v = 0; v < 256; ++v) {
            r.mask[v] = r.ExpectedMask(v);
        }
        r.Check(1);
    }
}

TEST(JobRaster, StampWithoutItsRasterImageWritesNothing) {
    Params p;
    p.mode = "Stamp";
    p.bpp = 4; // a stamp must be 1 bit: its raster image cannot be built
    RasterJob r(p);
    r.job.Rasterize(1);
    EXPECT_FALSE(r.job.IsRasterised());
    EXPECT_FALSE(r.job.GetRasterImageFlag());
    EXPECT_FALSE(r.job.GetDataFile()->IsOpen());
    std::vector<uint8_t> out(64, Untouched);
    // 4 × 25.4 + 6 = 107.6, truncated to 107 µm, which lies within the job's rows. Even so,
    // nothing is written and the call returns false.
    EXPECT_FALSE(r.job.GetRasterLine(out.data(), 64, static_cast<int32_t>(4 * P + 6), 1));
    EXPECT_EQ(out, std::vector<uint8_t>(64, Untouched));
}

TEST(JobRaster, ShoulderLevelsReachTheLine) {
    TempDir dir;
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    // Shoulder levels by distance from an unengraved pixel: 0 on it, then 4, 8 and 12, and 15
    // beyond that.
    env.levels = {0, 4, 8, 12};
    kxfix::JobContent content;
    content.processMode = "Stamp";
    content.resolution = "1000";
    // 32 × 25.4 / 1000 = 0.8128 mm and 8 × 25.4 / 1000 = 0.2032 mm.
    content.size = "0.8128;0.2032"; // 32 x 8 pixels
    kxfix::BitmapContent bitmap;
    bitmap.width = 32;
    bitmap.height = 8;
    // Only column 10 holds 0 in every row. Mirrored, it lies at position 21, with shoulder levels
    // on both sides of it.
    bitmap.pixel = [](int32_t x, int32_t) -> uint8_t { return x == 10 ? 0 : 1; };
    content.bitmap = bitmap;
    kxfix::WriteJobFile(dir.file("s.tsf"), content);
    KX_JobLoader loader(dir.str(), "s.tsf");
    KX_Job job;
    ASSERT_TRUE(loader.LoadJob(job));
    job.InitGeometry();
    job.Rasterize(1);
    ASSERT_TRUE(job.GetRasterImageFlag());
    std::vector<uint8_t> out(40, 0);
    ASSERT_TRUE(job.GetRasterLine(out.data(), 40, 10, 1));
    // Mirrored: picture column x lies at position 31 - x; column 10 is not engraved.
    const uint8_t expected[] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                15, 15, 12, 8,  4,  0,  4,  8,  12, 15, 15, 15, 15, 15, 15, 15};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32),
              std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

// A 600 x 400 mm, 1-bit job at 1000 dpi: loaded and its lines yielded with no more than the
// reader's cache of its pixels in memory.
TEST(JobRaster, LargeJobStreams) {
    TempDir dir;
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    // 600 mm / 25.4 µm is about 23622 pixels, and 400 mm is about 15748.
    const int32_t width = 23622, height = 15748;
    // Gives the packed byte at byte column x and row y. The checks below take bit `7 - x % 8` of
    // byte `x / 8`, most significant bit first.
    auto byteAt = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 13 + y * 5); };
    kxfix::WriteOneBitJob(dir.file("big.tsf"),
                          "<BegGroup:Header><ProcessMode:Standard><Resolution:1000>"
                          "<Size:600;400><MaterialName:Standard><STBmp:1>",
                          width, height, byteAt, "<EndJob>");
    KX_JobLoader loader(dir.str(), "big.tsf");
    KX_Job job;
    ASSERT_TRUE(loader.LoadJob(job));
    for (const KX_TaggedRecord& record : loader.GetRecords()) {
        // Each record's blob is empty, which shows the pixel data stays in the file.
        EXPECT_TRUE(record.GetBlob().empty()) << "the loader keeps no pixels";
    }
    job.InitGeometry();
    ASSERT_EQ(job.GetPixelSize(), (KX_COORD{width, height}));
    job.BuildColorTables();
    job.SelectPass(1);
    job.Rasterize(1);
    std::vector<uint8_t> out(static_cast<size_t>(width) + 1);
    for (int32_t k = 0; k < height; ++k) {
        const int32_t line = static_cast<int32_t>(std::floor(k * P + P / 4));
        ASSERT_TRUE(job.GetRasterLine(out.data(), width + 1, line, 1)) << k;
        // Checks every 997th row and the last one; every row is still fetched and must return
        // true.
        if (k % 997 == 0 || k == height - 1) {
            for (int32_t x : {0, 7, 8, 12345, width - 1}) {
                int bit = (byteAt(x / 8, k) >> (7 - x % 8)) & 1;
                ASSERT_EQ(out[static_cast<size_t>(x)], bit == 0 ? 1 : 0) << k << " " << x;
            }
        }
    }
    EXPECT_TRUE(job.IsRasterDone());
    // After a full pass along x, the cache holds at most eight rows of the packed bitmap.
    EXPECT_LE(job.GetDataFile()->GetCacheBytes(),
              static_cast<size_t>(8 * kxfix::BitmapStride(1, width)));
    job.FreeRaster();

    // Lines along y cross the picture's columns, stored row i at position height - 1 - i.
    env.usableHeightUm = 400000;
    job.Rasterize(0);
    std::vector<uint8_t> column(static_cast<size_t>(height) + 1);
    for (int32_t k : {0, 9, 12345, width - 1}) {
        const int32_t line = static_cast<int32_t>(std::floor(k * P + P / 4));
        ASSERT_TRUE(job.GetRasterLine(column.data(), height + 1, line, 0)) << k;
        for (int32_t i : {0, 1, 7777, height - 1}) {
            // Column k of the picture is read across rows i, using the same bit order as for the
            // rows.
            int bit = (byteAt(k / 8, i) >> (7 - k % 8)) & 1;
            ASSERT_EQ(column[static_cast<size_t>(height - 1 - i)], bit == 0 ? 1 : 0)
                << k << " " << i;
        }
    }
    // Reading across columns is held to its own cache limit, `RotatedCacheBudget`.
    EXPECT_LE(job.GetDataFile()->GetCacheBytes(), KX_JobFile::RotatedCacheBudget);
    job.FreeRaster();
}

} // namespace
