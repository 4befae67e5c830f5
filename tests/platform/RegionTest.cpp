/*
 * Tests a region type that keeps an area as horizontal bands of rectangles, checking the exact
 * band list that Combine gives for union, difference, intersection and xor, and the answers of hit
 * testing. Build unites rectangles one at a time into an empty region, so every operand is made
 * through the same Combine path under test. Each parameterized case fixes both operand lists, the
 * mode, and the kind and ordered rectangles expected, so a wrong split, order or merge of bands
 * fails it. The plain tests cover bands that coalesce again after a hole is refilled, a region
 * combined with itself, and exclusive right and bottom edges.
 */
#include "platform/Region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Region;
using platform::RegionRect;

namespace {

// One hand-worked combine; name becomes the gtest name through the suite's name generator, so it
// may hold only letters, digits and underscores.
struct CombineCase {
    std::string name;
    std::vector<RegionRect> first; // united into the left operand, in order
    platform::CombineMode mode;
    std::vector<RegionRect> second; // united into the right operand, in order
    // Expected both as the return value of Combine and as what GetKind reports afterwards.
    platform::RegionKind kind;
    std::vector<RegionRect> rects; // bands from top to bottom, left to right
};

// Starts from an empty region and ORs each rectangle in, with the region as both left operand and
// result, so it depends on Combine accepting its own output as an operand; an empty list yields
// the empty region.
Region Build(const std::vector<RegionRect>& rects) {
    Region region;
    for (const RegionRect& r : rects) {
        region.Combine(region, Region(r), platform::RGN_OR);
    }
    return region;
}

class RegionCombine : public testing::TestWithParam<CombineCase> {};

TEST_P(RegionCombine, GivesBandsInOrder) {
    const CombineCase& c = GetParam();
    Region result;
    // The result is a separate default region, so only Combine fills it; checking the returned
    // kind and GetKind separately catches a Combine that returns one kind but stores another.
    platform::RegionKind kind = result.Combine(Build(c.first), Build(c.second), c.mode);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(result.GetKind(), c.kind);
    // Whole-list equality also checks order. For OverlappingUnion, {0,0,10,10} or {5,5,15,15}
    // splits at y=5 and y=10: band 0-5 holds [0,10), band 5-10 holds [0,15), band 10-15 holds
    // [5,15).
    EXPECT_EQ(result.GetRects(), c.rects);
}

// Every list worked by hand: split the plane at each top and bottom, combine the spans of each
// band, then merge touching spans and touching bands with equal spans.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, RegionCombine,
    testing::Values(
        CombineCase{"OverlappingUnion",
                    {{0, 0, 10, 10}},
                    platform::RGN_OR,
                    {{5, 5, 15, 15}},
                    platform::COMPLEXREGION,
                    {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        CombineCase{"SideBySideMerge",
                    {{0, 0, 10, 10}},
                    platform::RGN_OR,
                    {{10, 0, 20, 10}},
                    platform::SIMPLEREGION,
                    {{0, 0, 20, 10}}},
        CombineCase{"StackedBandsCoalesce",
                    {{0, 0, 10, 10}},
                    platform::RGN_OR,
                    {{0, 10, 10, 20}},
                    platform::SIMPLEREGION,
                    {{0, 0, 10, 20}}},
        CombineCase{"GapKeepsTwoSpans",
                    {{0, 0, 5, 5}},
                    platform::RGN_OR,
                    {{10, 0, 15, 5}},
                    platform::COMPLEXREGION,
                    {{0, 0, 5, 5}, {10, 0, 15, 5}}},
        CombineCase{"StaggeredBands",
                    {{10, 0, 15, 5}},
                    platform::RGN_OR,
                    {{0, 2, 5, 8}},
                    platform::COMPLEXREGION,
                    {{10, 0, 15, 2}, {0, 2, 5, 5}, {10, 2, 15, 5}, {0, 5, 5, 8}}},
        CombineCase{"HoleInTheMiddle",
                    {{0, 0, 20, 20}},
                    platform::RGN_DIFF,
                    {{5, 5, 10, 10}},
                    platform::COMPLEXREGION,
                    {{0, 0, 20, 5}, {0, 5, 5, 10}, {10, 5, 20, 10}, {0, 10, 20, 20}}},
        CombineCase{"DifferenceOfTwoHolesSharingABand",
                    {{0, 0, 30, 10}},
                    platform::RGN_DIFF,
                    {{5, 0, 10, 4}, {20, 2, 25, 10}},
                    platform::COMPLEXREGION,
                    {{0, 0, 5, 2},
                     {10, 0, 30, 2},
                     {0, 2, 5, 4},
                     {10, 2, 20, 4},
                     {25, 2, 30, 4},
                     {0, 4, 20, 10},
                     {25, 4, 30, 10}}},
        CombineCase{"DifferenceTouchingEdgeTakesNothing",
                    {{0, 0, 10, 10}},
                    platform::RGN_DIFF,
                    {{10, 0, 20, 10}, {0, 10, 10, 20}},
                    platform::SIMPLEREGION,
                    {{0, 0, 10, 10}}},
        CombineCase{"DifferenceCoveringAll",
                    {{0, 0, 10, 10}},
                    platform::RGN_DIFF,
                    {{-1, -1, 11, 11}},
                    platform::NULLREGION,
                    {}},
        CombineCase{
            "DifferenceOfAnL",
            {{0, 0, 10, 10}, {0, 10, 20, 20}},
            platform::RGN_DIFF,
            {{5, 5, 15, 15}},
            platform::COMPLEXREGION,
            {{0, 0, 10, 5}, {0, 5, 5, 10}, {0, 10, 5, 15}, {15, 10, 20, 15}, {0, 15, 20, 20}}},
        CombineCase{"Intersection",
                    {{0, 0, 10, 10}},
                    platform::RGN_AND,
                    {{5, 5, 15, 15}},
                    platform::SIMPLEREGION,
                    {{5, 5, 10, 10}}},
        CombineCase{"IntersectionOfTouchingIsEmpty",
                    {{0, 0, 10, 10}},
                    platform::RGN_AND,
                    {{10, 0, 20, 10}},
                    platform::NULLREGION,
                    {}},
        CombineCase{"Xor",
                    {{0, 0, 10, 10}},
                    platform::RGN_XOR,
                    {{5, 0, 15, 10}},
                    platform::COMPLEXREGION,
                    {{0, 0, 5, 10}, {10, 0, 15, 10}}},
        CombineCase{"UnionWithEmptyRectangle",
                    {{0, 0, 10, 10}},
                    platform::RGN_OR,
                    {{5, 5, 5, 30}},
                    platform::SIMPLEREGION,
                    {{0, 0, 10, 10}}},
        CombineCase{"CornersPutInOrder",
                    {{10, 10, 0, 0}},
                    platform::RGN_OR,
                    {},
                    platform::SIMPLEREGION,
                    {{0, 0, 10, 10}}}),
    [](const testing::TestParamInfo<CombineCase>& info) { return info.param.name; });

// Cutting {2,10,8,20} out of {0,0,10,30} leaves four rectangles: {0,0,10,10}, {0,10,2,20},
// {8,10,10,20} and {0,20,10,30}; refilling the hole must merge the three bands back into one
// rectangle and compare equal to a region built from it directly.
TEST(Region, SplitBandsCoalesceWhenFilledAgain) {
    Region region(RegionRect{0, 0, 10, 30});
    region.Combine(region, Region(RegionRect{2, 10, 8, 20}), platform::RGN_DIFF);
    // Fatal, since a cut that left a different shape would make the refill check meaningless.
    ASSERT_EQ(region.GetRectCount(), 4u);
    region.Combine(region, Region(RegionRect{2, 10, 8, 20}), platform::RGN_OR);
    EXPECT_EQ(region.GetKind(), platform::SIMPLEREGION);
    EXPECT_EQ(region.GetRects(), (std::vector<RegionRect>{{0, 0, 10, 30}}));
    EXPECT_EQ(region, Region(RegionRect{0, 0, 10, 30}));
}

// Both operands and the result are the same object: a minus a must come out empty and b or b
// unchanged, which holds only if writing the result does not disturb the operand bands still being
// read.
TEST(Region, OperandMayBeTheResult) {
    Region a(RegionRect{0, 0, 10, 10});
    a.Combine(a, a, platform::RGN_DIFF);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetKind(), platform::NULLREGION);
    Region b(RegionRect{0, 0, 10, 10});
    b.Combine(b, b, platform::RGN_OR);
    EXPECT_EQ(b.GetRects(), (std::vector<RegionRect>{{0, 0, 10, 10}}));
}

// A rectangle and whether RectInRegion must report it touching the region.
struct HitCase {
    RegionRect rect;
    bool hit;
};

TEST(Region, RightAndBottomEdgesAreExclusive) {
    // An L: (0,0)-(10,10) and (0,10)-(20,20).
    Region region = Build({{0, 0, 10, 10}, {0, 10, 20, 20}});
    // The L has the upper part x 0-10, y 0-10 and the lower part x 0-20, y 10-20, right and bottom
    // edges excluded: {9,9,10,10} covers pixel (9,9) and hits, {15,5,25,11} overlaps row 10 at x
    // 15-20 and hits, while {15,5,25,10} stops just above row 10 and misses.
    const HitCase cases[] = {
        {{10, 0, 20, 10}, false},                            // right of the upper part, touching
        {{9, 9, 10, 10}, true},                              // its last pixel
        {{20, 10, 30, 20}, false}, {{0, 20, 20, 30}, false}, // below, touching
        {{-5, -5, 0, 0}, false},                             // above left, touching the corner
        {{15, 5, 25, 11}, true},                             // reaches one row into the lower part
        {{15, 5, 25, 10}, false},                            // stops at its top edge
        {{5, 5, 5, 8}, false},                               // empty
        {{25, 25, 5, 5}, true},                              // corners put in order
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(region.RectInRegion(c.rect), c.hit)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    }
    // (10,9) lies on the upper part's right edge in a row the lower part does not cover; (20,15)
    // and (5,20) sit on the lower part's right and bottom edges.
    EXPECT_TRUE(region.PtInRegion(0, 0));
    EXPECT_TRUE(region.PtInRegion(19, 19));
    EXPECT_FALSE(region.PtInRegion(10, 9));
    EXPECT_FALSE(region.PtInRegion(20, 15));
    EXPECT_FALSE(region.PtInRegion(5, 20));
    EXPECT_EQ(region.GetBox(), (RegionRect{0, 0, 20, 20}));
    // The box of an empty region is a default-constructed rectangle.
    EXPECT_EQ(Region().GetBox(), (RegionRect{}));
}

} // namespace
