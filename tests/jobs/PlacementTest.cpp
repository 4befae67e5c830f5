#include "PlateEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Every expected place below is worked by hand from the search: d = (longer plate side) / 32767
// + 1 (19 for 600 mm, 37 for two plates of 600 mm); each placed job widened by d (not at a left
// or top edge of 0) and divided by d fills the region; the free region's rectangles are tried in
// band order; a place found at (l, t) in divided units is (l x d, t x d) micrometres.

namespace {

struct Plate {
    int32_t engraverType = 1;
    int16_t graveDirection = 1;
    int16_t orientation = 0;
    int32_t use2Plates = 0;
};

class Placement : public ::testing::Test {
protected:
    PlateEnvironment env;
    CPlatteDoc doc;
    RecordingView view;
    int placed = 0;

    void SetUp() override { doc.AddView(&view); }

    void Configure(const Plate& p) {
        env.engraverType = p.engraverType;
        *doc.GetPlatte().GetWidthPtr() = 600;
        *doc.GetPlatte().GetHeightPtr() = 300;
        *doc.GetPlatte().GetGraveDirectionPtr() = p.graveDirection;
        *doc.GetPlatte().GetOrientationPtr() = p.orientation;
        *doc.GetPlatte().GetUse2PlatesPtr() = p.use2Plates;
    }

    // Searches a place for a w x h job and, when found, puts such a job there.
    std::optional<KX_COORD> Place(int32_t w, int32_t h) {
        KX_COORD at;
        if (doc.FindAutoJobPosition({0, 0, w, h}, at, false) == 0) {
            return std::nullopt;
        }
        PlateJob(doc, "j" + std::to_string(++placed) + ".tsf", "1",
                 {at.x, at.y, at.x + w, at.y + h});
        return at;
    }
};

struct SequenceCase {
    std::string name;
    Plate plate;
    int32_t w, h;
    std::vector<std::optional<KX_COORD>> expected;
};

class PlacementSequence : public Placement, public testing::WithParamInterface<SequenceCase> {};

TEST_P(PlacementSequence, JobsFillThePlateInOrder) {
    const SequenceCase& c = GetParam();
    Configure(c.plate);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        std::optional<KX_COORD> at = Place(c.w, c.h);
        ASSERT_EQ(at.has_value(), c.expected[i].has_value()) << "job " << i;
        if (at) {
            EXPECT_EQ(at->x, c.expected[i]->x) << "job " << i;
            EXPECT_EQ(at->y, c.expected[i]->y) << "job " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, PlacementSequence,
    testing::Values(
        // d = 19, area (0, 0, 31578, 15789). A 100 x 50 mm job is 5263 x 2631 units; job k of
        // the first row fills up to ((k x 100016) + 100019) / 19, the next one starts there:
        // 100016 apart. The sixth would end at 31583 > 31578: the next band begins at
        // 50019 / 19 = 2632, i.e. y = 50008; the seventh fits right of it in that band.
        SequenceCase{"Type1RowsAlongX",
                     {1, 1, 0, 0},
                     100000,
                     50000,
                     {KX_COORD(0, 0), KX_COORD(100016, 0), KX_COORD(200032, 0), KX_COORD(300048, 0),
                      KX_COORD(400064, 0), KX_COORD(0, 50008), KX_COORD(100016, 50008)}},
        // Type 2, direction 1: 12 mm bands left and right, area (631, 0, 30947, 15789): the first
        // job at 631 x 19 = 11989, just below 12000; the next at (111989 + 19) / 19 = 5895
        // -> 112005, then (212005 + 19) / 19 = 11159 -> 212021.
        SequenceCase{"Type2DirectionOne",
                     {2, 1, 0, 0},
                     100000,
                     50000,
                     {KX_COORD(11989, 0), KX_COORD(112005, 0), KX_COORD(212021, 0)}},
        // Type 2, direction 0: the bands are at top and bottom, area (0, 631, 31578, 15157).
        SequenceCase{"Type2DirectionZero",
                     {2, 0, 0, 0},
                     100000,
                     50000,
                     {KX_COORD(0, 11989), KX_COORD(100016, 11989), KX_COORD(200032, 11989)}},
        // Turned plate: 300 mm wide, 600 mm high, area (0, 0, 15789, 31578); a third job of the
        // row would end at 10528 + 5263 = 15791 > 15789.
        SequenceCase{"TurnedPlate",
                     {1, 1, 1, 0},
                     100000,
                     50000,
                     {KX_COORD(0, 0), KX_COORD(100016, 0), KX_COORD(0, 50008)}},
        // Two plates: d = 1200000 / 32767 + 1 = 37; a 500 x 250 mm job is 13513 x 6756 units
        // and fills the left plate (0, 0, 16216, 8108); the second goes to the right plate at
        // 16216 x 37 = 599992; a third finds room on neither.
        SequenceCase{"TwoPlatesLeftFirst",
                     {1, 1, 0, 1},
                     500000,
                     250000,
                     {KX_COORD(0, 0), KX_COORD(599992, 0), std::nullopt}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

struct SingleCase {
    std::string name;
    std::vector<KX_JobRect> onPlate;
    int32_t w, h;
    std::optional<KX_COORD> expected;
};

class PlacementSingle : public Placement, public testing::WithParamInterface<SingleCase> {};

TEST_P(PlacementSingle, FindsTheFirstCandidate) {
    const SingleCase& c = GetParam();
    Configure({});
    for (const KX_JobRect& r : c.onPlate) {
        PlateJob(doc, "p" + std::to_string(++placed) + ".tsf", "1", r);
    }
    KX_COORD at(-1, -1);
    int found = doc.FindAutoJobPosition({0, 0, c.w, c.h}, at, false);
    ASSERT_EQ(found, c.expected ? 1 : 0) << at.x << "," << at.y;
    if (c.expected) {
        EXPECT_EQ(at, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, PlacementSingle,
    testing::Values(
        // One job (0, 0, 5264, 2632 in units) leaves the strip (5264, 0, 31578, 2632), 26314
        // units wide: 499966 / 19 = 26314 fits it exactly.
        SingleCase{
            "ExactlyAsWideAsTheStrip", {{0, 0, 100000, 50000}}, 499966, 50000, KX_COORD(100016, 0)},
        // One unit wider (499985 / 19 = 26315) does not: it goes below, at 2632 x 19.
        SingleCase{"OneUnitWider", {{0, 0, 100000, 50000}}, 499985, 50000, KX_COORD(0, 50008)},
        // Jobs A (0, 0, 5264, 5264) and B (15788, 0, 31580, 2632) in units leave the strip
        // (5264, 0, 15788, 2632) first. A 150 x 100 mm job (7894 x 5263) is higher than it but
        // narrower: its candidate at the strip's corner stays clear of A and B and inside the
        // plate, so it is taken.
        SingleCase{"LowStripTriedForAHigherJob",
                   {{0, 0, 100000, 100000}, {300000, 0, 600000, 50000}},
                   150000,
                   100000,
                   KX_COORD(100016, 0)},
        // A 250 x 100 mm job (13157 x 5263) is wider and higher than that strip: skipped; the
        // next rectangle (5264, 2632, 31578, 5264) is too low, but its corner candidate is clear.
        SingleCase{"StripTooSmallBothWays",
                   {{0, 0, 100000, 100000}, {300000, 0, 600000, 50000}},
                   250000,
                   100000,
                   KX_COORD(100016, 50008)},
        // Below a job of 250 mm height, (250000 + 19) / 19 = 13158 to 15789 leaves 2631 units:
        // just the height of a 50 mm job (2631); 10 um more on the plate and it is full.
        SingleCase{"LastRowJustFits", {{0, 0, 600000, 250000}}, 100000, 50000, KX_COORD(0, 250002)},
        SingleCase{"NoRoom", {{0, 0, 600000, 250010}}, 100000, 50000, std::nullopt},
        SingleCase{"LargerThanThePlate", {}, 600001, 1000, std::nullopt}),
    [](const testing::TestParamInfo<SingleCase>& info) { return info.param.name; });

TEST_F(Placement, NoActiveViewFindsNothing) {
    Configure({});
    doc.RemoveView(&view);
    KX_COORD at(-1, -1);
    EXPECT_EQ(doc.FindAutoJobPosition({0, 0, 1000, 1000}, at, false), 0);
    EXPECT_EQ(at, KX_COORD(-1, -1));
}

struct PushCase {
    std::string name;
    Plate plate;
    std::vector<KX_JobRect> jobs;
    KX_JobRect rect;
    int moved;
    KX_JobRect expected;
};

class PushOut : public Placement, public testing::WithParamInterface<PushCase> {};

TEST_P(PushOut, MovesAlongTheShorterOverlap) {
    const PushCase& c = GetParam();
    Configure(c.plate);
    for (const KX_JobRect& r : c.jobs) {
        PlateJob(doc, "p" + std::to_string(++placed) + ".tsf", "1", r);
    }
    KX_JobRect rect = c.rect;
    EXPECT_EQ(doc.PushOutOfOverlap(rect, nullptr), c.moved);
    EXPECT_EQ(rect, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, PushOut,
    testing::Values(
        PushCase{"TouchingIsNoOverlap",
                 {},
                 {{0, 0, 100000, 50000}},
                 {100000, 0, 150000, 50000},
                 0,
                 {100000, 0, 150000, 50000}},
        // a = 1, b = 149999: right by a + 1.
        PushCase{"OverlapByOneMovesRight",
                 {},
                 {{0, 0, 100000, 50000}},
                 {99999, 0, 149999, 50000},
                 1,
                 {100001, 0, 150001, 50000}},
        // b = 10 <= a: left by min(b, left) + 1.
        PushCase{"MovesLeft",
                 {},
                 {{200000, 100000, 300000, 150000}},
                 {150000, 100000, 200010, 150000},
                 1,
                 {149989, 100000, 199999, 150000}},
        // c = 10 is the shortest overlap: down by c + 1.
        PushCase{"MovesDown",
                 {},
                 {{0, 100000, 100000, 150000}},
                 {0, 149990, 100000, 199990},
                 1,
                 {0, 150001, 100000, 200001}},
        // Out of J1 to the right (by 11), then out of J2 to the left (by 10002): back into J1,
        // which is not tested again.
        PushCase{"TwoNeighboursEachTestedOnce",
                 {},
                 {{0, 0, 100000, 50000}, {100000, 0, 200000, 50000}},
                 {99990, 0, 109990, 50000},
                 1,
                 {89999, 0, 99999, 50000}},
        PushCase{"IntoThePlate", {}, {}, {-5, 290000, 95, 300010}, 1, {0, 289990, 100, 300000}},
        // The turned plate is 300 mm wide and 600 mm high: a rectangle low on it stays put.
        PushCase{"TurnedPlateKeepsItsArea",
                 {1, 1, 1, 0},
                 {},
                 {250000, 500000, 290000, 540000},
                 0,
                 {250000, 500000, 290000, 540000}},
        PushCase{"TurnedPlateRightEdge",
                 {1, 1, 1, 0},
                 {},
                 {250000, 0, 350000, 1000},
                 1,
                 {200000, 0, 300000, 1000}},
        PushCase{
            "Type2EdgeBand", {2, 1, 0, 0}, {}, {0, 0, 1000, 1000}, 1, {12000, 0, 13000, 1000}}),
    [](const testing::TestParamInfo<PushCase>& info) { return info.param.name; });

TEST_F(Placement, CheckCollisionRefusesOverlapAndMovesOtherwise) {
    Configure({});
    PlateJob(doc, "a.tsf", "1", {0, 0, 100000, 50000});
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {200000, 0, 300000, 50000}, true);

    EXPECT_EQ(doc.CheckCollision(50000, 10000), 0);
    EXPECT_EQ(env.messages, (std::vector<std::string>{"WARNINGS:W_COLLISSION"}));
    EXPECT_EQ(b->GetPosition(), KX_COORD(200000, 0));
    EXPECT_TRUE(view.hints.empty());
    EXPECT_FALSE(doc.IsModified());

    // Touching the other job is allowed.
    EXPECT_EQ(doc.CheckCollision(100000, 0), 1);
    EXPECT_EQ(b->GetPosition(), KX_COORD(100000, 0));
    ASSERT_EQ(view.hints.size(), 2u);
    EXPECT_EQ(view.hints[0],
              std::make_pair(long{KX_PlateHint::Job}, static_cast<platform::CObject*>(b)));
    EXPECT_EQ(view.hints[1], view.hints[0]);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(env.messages.size(), 1u);

    // Beyond the plate's edge is a collision too.
    EXPECT_EQ(doc.CheckCollision(550000, 0), 0);
    EXPECT_EQ(b->GetPosition(), KX_COORD(100000, 0));

    b->SetSelected(false);
    EXPECT_EQ(doc.CheckCollision(300000, 0), 0); // nothing selected
}

} // namespace
