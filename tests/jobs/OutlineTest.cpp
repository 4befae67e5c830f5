#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_TaggedRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using kxtest::TempDir;

namespace {

KX_TaggedRecord Record(const std::string& name, const std::vector<std::string>& values) {
    KX_TaggedRecord r(name);
    for (const std::string& v : values)
        r.AddValue(v);
    return r;
}

struct RecordCase {
    const char* name;
    std::vector<std::string> values;
    float resIndex;
    int16_t kind;
    uint8_t red, green, blue;
    int16_t pen;
    std::vector<KX_COORD> points;
};

// Drawing records of each kind: colours at the end (polygons: values 2 to 4), pairs to the
// record's end, the trailing colour values of the other kinds included.
TEST(OutlineRecords, ElementsOfEachKind) {
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    const std::vector<RecordCase> cases = {
        {"DrawLine",
         {"10", "20", "110", "20", "255", "0", "0"},
         1,
         KX_OutlineElement::KindLine,
         255,
         0,
         0,
         16, // red 255 -> 255 % 16 + 1
         {{254, 508}, {2794, 508}, {6477, 0}}},
        {"DrawRectangle",
         {"1", "2", "3", "4", "3", "0", "0"},
         2, // 500 dpi: one unit is 50.8 micrometres
         KX_OutlineElement::KindRectangle,
         3,
         0,
         0,
         4,
         {{50, 101}, {152, 203}, {152, 0}}},
        {"DrawPolygon",
         {"9", "1", "0", "0", "10", "10", "20", "10", "30"},
         1,
         KX_OutlineElement::KindPolygon,
         1,
         0,
         0,
         2,
         {{254, 254}, {508, 254}}}, // "30" has no partner
        {"DrawOval",
         {"5", "6", "7", "8", "2", "0", "0"},
         1,
         KX_OutlineElement::KindOval,
         2,
         0,
         0,
         3,
         {{127, 152}, {177, 203}, {50, 0}}},
        {"DrawLine", {"1", "2"}, 1, KX_OutlineElement::KindNone, 0, 0, 0, -1, {}},
        // A polygon's blue is value 4.
        {"DrawPolygon", {"9", "1", "0"}, 1, KX_OutlineElement::KindNone, 0, 0, 0, -1, {}},
        {"DrawLine",
         {"1", "2", "3", "4", "255", "255", "255"},
         1,
         KX_OutlineElement::KindLine,
         255,
         255,
         255,
         17,
         {{25, 50}, {76, 101}, {6477, 6477}}},
        {"DrawCircle",
         {"100", "50", "10.5", "0", "90", "4", "0", "0"},
         1,
         KX_OutlineElement::KindCircle,
         4,
         0,
         0,
         5,
         {{2540, 1270}, {254, 0}, {2286, 101}, {0, 0}}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.values.size()) + " values");
        const KX_OutlineElement e =
            KX_Outline::ElementFromRecord(Record(c.name, c.values), c.resIndex);
        EXPECT_EQ(e.GetKind(), c.kind);
        EXPECT_EQ(e.GetPen(), c.pen);
        EXPECT_EQ(e.GetRed(), c.red);
        EXPECT_EQ(e.GetGreen(), c.green);
        EXPECT_EQ(e.GetBlue(), c.blue);
        EXPECT_EQ(e.GetPoints(), c.points);
    }
    const KX_OutlineElement circle = KX_Outline::ElementFromRecord(
        Record("DrawCircle", {"100", "50", "10.5", "30", "90", "4", "0", "0"}), 2);
    EXPECT_FLOAT_EQ(circle.GetRadius(), float(10.5 * 25.4 * 2));
    EXPECT_FLOAT_EQ(circle.GetStartAngle(), 30);
    EXPECT_FLOAT_EQ(circle.GetEndAngle(), 90);
}

TEST(OutlineRecords, DamagedNumbersStayInRange) {
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    const KX_OutlineElement e = KX_Outline::ElementFromRecord(
        Record("DrawLine", {"99999999999", "-99999999999", "0", "0", "1", "0", "0"}), 1000);
    ASSERT_GE(e.GetPoints().size(), 2u);
    EXPECT_EQ(e.GetPoints()[0], KX_COORD(INT32_MAX, INT32_MIN));
    // A circle record cut short keeps the angles it lacks.
    const KX_OutlineElement c =
        KX_Outline::ElementFromRecord(Record("DrawCircle", {"1", "2", "3"}), 1);
    EXPECT_FLOAT_EQ(c.GetRadius(), float(3 * 25.4));
    EXPECT_FLOAT_EQ(c.GetStartAngle(), 0);
    EXPECT_FLOAT_EQ(c.GetEndAngle(), 360);
}

TEST(OutlineElement, CircleAndLength) {
    KX_OutlineElement e;
    e.MakeCircle(1000, 2000, 500.0);
    const auto& p = e.GetPoints();
    ASSERT_EQ(p.size(), 361u);
    EXPECT_EQ(p.front(), KX_COORD(1500, 2000));
    EXPECT_EQ(p.back(), p.front());
    EXPECT_EQ(p[90], KX_COORD(1000, 2500));
    EXPECT_EQ(p[180], KX_COORD(500, 2000));
    // 360 chords between truncated points: the circumference within a few micrometres.
    EXPECT_NEAR(e.GetLength(), 2 * 3.14159265 * 500, 5.0);
    e.MakeCircle(0, 0, 0);
    EXPECT_EQ(e.GetLength(), 0);
    KX_OutlineElement line;
    line.AddPoint({0, 0});
    EXPECT_EQ(line.GetLength(), 0);
    line.AddPoint({300, 400});
    line.AddPoint({300, 0});
    EXPECT_DOUBLE_EQ(line.GetLength(), 900);
}

TEST(OutlineElement, PointToward) {
    struct Case {
        KX_COORD from, to;
        double d;
        KX_COORD expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {2000, 0}, 500, {500, 0}},   {{2000, 0}, {0, 0}, 500, {1500, 0}},
        {{0, 0}, {0, -1000}, 250, {0, -250}}, {{0, 0}, {300, 400}, 250, {150, 200}},
        {{0, 0}, {1000, 0}, -100, {-100, 0}}, // negative walks away from the target
    };
    for (const Case& c : cases) {
        const KX_COORD p = PointToward(c.from, c.to, c.d);
        EXPECT_NEAR(p.x, c.expected.x, 1) << c.d;
        EXPECT_NEAR(p.y, c.expected.y, 1) << c.d;
    }
    EXPECT_DOUBLE_EQ(PointDistance(-3, 0, 0, 4), 5);
}

// A job file with drawing records, loaded and given its data.
TEST(OutlineRead, JobFileRecordsBecomeTheOutline) {
    TempDir dir;
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    kxfix::JobContent content;
    content.resolution = "1000";
    content.drawings = {{"DrawLine", "10;20;110;20;1;0;0"},
                        {"DrawOval", "1;1;5;5;1;0;0"},
                        {"DrawRectangle", "0;0"},
                        {"DrawPolygon", "0;2;0;0;1;1;2;2;3;3"}};
    kxfix::WriteJobFile(dir.file("d.tsf"), content);
    KX_Job job;
    KX_JobLoader loader(dir.str(), "d.tsf");
    ASSERT_TRUE(loader.LoadJob(job));
    job.LoadData(dir.str());
    const KX_Outline& outline = job.GetOutline();
    ASSERT_EQ(outline.GetCount(), 4u);
    EXPECT_EQ(outline.GetJob(), &job);
    EXPECT_EQ(outline.GetDataFile(), job.GetDataFile());
    EXPECT_EQ(outline.GetElements()[0].GetKind(), KX_OutlineElement::KindLine);
    EXPECT_EQ(outline.GetElements()[1].GetKind(), KX_OutlineElement::KindOval);
    EXPECT_EQ(outline.GetElements()[2].GetKind(), KX_OutlineElement::KindNone);
    EXPECT_EQ(outline.GetElements()[3].GetPen(), 3);
    EXPECT_EQ(outline.GetElements()[3].GetPoints().size(), 3u);

    // Without drawing records the outline is empty; a file gone leaves it empty too.
    kxfix::JobContent plain;
    kxfix::WriteJobFile(dir.file("p.tsf"), plain);
    KX_Job other;
    KX_JobLoader otherLoader(dir.str(), "p.tsf");
    ASSERT_TRUE(otherLoader.LoadJob(other));
    other.LoadData(dir.str());
    EXPECT_EQ(other.GetOutline().GetCount(), 0u);
    job.SetDataFileName("gone.tsf");
    EXPECT_NO_THROW(job.LoadData(dir.str()));
    EXPECT_EQ(job.GetOutline().GetCount(), 0u);
}

// An optimized stamp of 160 x H pixels at 1000 dpi: 20 bytes a row, bands of 70 rows, a
// cutting border of 1000 micrometres. Byte limits 8 and 12 give the white band's x: left
// 8 x 203.2 - 1270 = 355, right 12 x 203.2 + 1270 = 3708.
struct StampCase {
    const char* what;
    int32_t rows;
    std::function<uint8_t(int32_t, int32_t)> pixel; // 1 white, 0 black
    std::vector<KX_COORD> polygon;
    KX_JobRect size;
};

// Writes and loads an optimized 1-bit stamp of width x rows pixels at 1000 dpi with a cutting
// border of 1000 micrometres; false when the job did not load.
bool LoadOneBitStamp(const TempDir& dir, int32_t width, int32_t rows,
                     const std::function<uint8_t(int32_t, int32_t)>& pixel, KX_Job& job) {
    kxfix::JobContent content;
    content.processMode = "Stamp";
    content.resolution = "1000";
    content.cutline = "optimized";
    char size[64];
    std::snprintf(size, sizeof size, "%.4f;%.4f", width * 0.0254, rows * 0.0254);
    content.size = size;
    kxfix::BitmapContent bitmap;
    bitmap.bitsPerPixel = 1;
    bitmap.width = width;
    bitmap.height = rows;
    bitmap.pixel = pixel;
    content.bitmap = bitmap;
    kxfix::WriteJobFile(dir.file("s.tsf"), content);
    KX_JobLoader loader(dir.str(), "s.tsf");
    if (!loader.LoadJob(job))
        return false;
    job.InitGeometry();
    job.SetBorderFromSettings();
    job.LoadData(dir.str());
    return true;
}

TEST(CutPolygon, BandsOfAStamp) {
    const std::vector<StampCase> cases = {
        {"all white: a line across the bottom",
         140,
         [](int32_t, int32_t) { return uint8_t(1); },
         {{3708, 3530}, {355, 3530}},
         {355, 3530, 3708, 3530}},
        {"content in the second band only",
         140,
         [](int32_t x, int32_t y) { return uint8_t(y >= 70 && x == 80 ? 0 : 1); },
         // starts at the first band's bottom (row 69: 1752) half a border higher; ends at
         // the last band's bottom (3530) half a border lower, held at the height 3556
         {{3708, 1252}, {3708, 3556}, {355, 3556}, {355, 1252}},
         {355, 1252, 3708, 3556}},
        {"three bands of equal width keep only their ends",
         210,
         [](int32_t x, int32_t) { return uint8_t(x < 8 || x >= 152 ? 0 : 1); },
         {{4064, 0}, {4064, 5334}, {0, 5334}, {0, 0}},
         {0, 0, 4064, 5334}},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TestEnvironment env;
        env.materials.push_back(NamedMaterial("Standard"));
        env.cuttingBorderUm = 1000;
        KX_Job job;
        ASSERT_TRUE(LoadOneBitStamp(dir, 160, c.rows, c.pixel, job));
        EXPECT_EQ(job.GetCutPolygon(), c.polygon);
        KX_JobRect r;
        job.GetSizeRect(r);
        EXPECT_EQ(r, c.size);
    }
}

// A 1-bit picture whose width is no multiple of 8 ends each row in padding bits, which the
// writer leaves 0 (ink in a 1-bit picture): only the picture's own pixels move the cut line.
// 153 to 159 pixels make 20 bytes a row, as 160 do; without ink in the last byte the right
// edge stays at byte 12 (3708), with ink in the last pixel it reaches the picture's width.
TEST(CutPolygon, PaddingBitsOfTheLastByteAreNotInk) {
    struct Case {
        int32_t width;
        std::function<uint8_t(int32_t, int32_t)> pixel;
        int32_t right;
    };
    auto white = [](int32_t, int32_t) { return uint8_t(1); };
    const Case cases[] = {
        {156, white, 3708},
        {153, white, 3708},
        {159, white, 3708},
        {156, [](int32_t x, int32_t) { return uint8_t(x == 155 ? 0 : 1); }, 3962},
        {153, [](int32_t x, int32_t) { return uint8_t(x == 152 ? 0 : 1); }, 3886},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TempDir dir;
        TestEnvironment env;
        env.materials.push_back(NamedMaterial("Standard"));
        env.cuttingBorderUm = 1000;
        KX_Job job;
        ASSERT_TRUE(LoadOneBitStamp(dir, c.width, 140, c.pixel, job));
        ASSERT_FALSE(job.GetCutPolygon().empty());
        int32_t right = 0;
        for (const KX_COORD& p : job.GetCutPolygon())
            right = std::max(right, p.x);
        EXPECT_EQ(right, c.right);
    }
}

TEST(CutPolygon, UnreadableDataKeepsThePreviousPolygon) {
    TempDir dir;
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    kxfix::JobContent content;
    content.processMode = "Stamp";
    content.resolution = "1000";
    content.cutline = "optimized";
    content.size = "4.064;3.556";
    kxfix::BitmapContent bitmap;
    bitmap.width = 160;
    bitmap.height = 140;
    content.bitmap = bitmap;
    kxfix::WriteJobFile(dir.file("s.tsf"), content);
    KX_Job job;
    KX_JobLoader loader(dir.str(), "s.tsf");
    ASSERT_TRUE(loader.LoadJob(job));
    job.InitGeometry();
    const std::vector<KX_COORD> before = {{1, 2}, {3, 4}};
    job.SetCutPolygon(before);
    // The file is cut short after the headers: its rows cannot be read.
    std::filesystem::resize_file(dir.file("s.tsf"), 300);
    try {
        job.LoadData(dir.str());
    } catch (const std::exception&) {
    }
    EXPECT_EQ(job.GetCutPolygon(), before);
}

} // namespace
