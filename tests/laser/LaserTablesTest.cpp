/*
 * Checks the laser tables built from a power byte against fixed values, and whether
 * KX_Trans::AllSameSettings reports a list of job settings as alike. The power byte from a
 * percentage is the top value of the single-level table, the 64-entry grey table and the 20-entry
 * stamp table. Each table is compared entry by entry or at chosen entries.
 */
#include "laser/KX_LaserTables.h"
#include "laser/KX_Trans.h"

#include <gtest/gtest.h>

namespace {

TEST(LaserTables, PowerBytesKeepTheSinglePrecisionResult) {
    struct Case {
        float percent;
        uint8_t power;
    } cases[] = {{100, 254}, {50, 127}, {0, 0}, {1, 2}, {99.9f, 254}, {10, 25}};
    for (const auto& c : cases)
        EXPECT_EQ(KX_PowerByte(c.percent), c.power) << c.percent;
}

TEST(LaserTables, SingleAndGreyTablesRiseToThePower) {
    EXPECT_EQ(KX_SingleLevelTable(127), (std::vector<uint8_t>{0, 127}));
    std::vector<uint8_t> grey = KX_GrayLaserTable(254);
    ASSERT_EQ(grey.size(), 64u);
    EXPECT_EQ(grey[0], 0);
    // Grey entry i matches 254 × i / 63 cut to an integer: entry 1 gives 4, entry 32 gives 129 and
    // entry 62 gives 249.
    EXPECT_EQ(grey[1], 4);
    EXPECT_EQ(grey[32], 129);
    EXPECT_EQ(grey[62], 249);
    EXPECT_EQ(grey[63], 254);
}

TEST(LaserTables, TheStampShoulderFollowsTheRubberLevels) {
    struct Case {
        int32_t level1, level2;
        std::vector<uint8_t> ramp; // entries 2 to 11
    } cases[] = {
        // e = 80, c = 0, step 0: all at 80 % of P.
        {100, 0, std::vector<uint8_t>(10, 203)},
        // c = 10, step 0: e (k + 1) / 10 with e = 40.
        {50, 100, {10, 20, 30, 40, 50, 60, 71, 81, 91, 101}},
        // e = 40, c = 5, step 8: five steps to 40 %, then on to 80 %.
        {50, 50, {20, 40, 60, 81, 101, 121, 142, 162, 182, 203}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> table = KX_StampLaserTable(254, c.level1, c.level2);
        // Whatever the rubber levels, the first two entries stay 0 and the last eight stay at full
        // power, so only entries 2 to 11 depend on them.
        ASSERT_EQ(table.size(), 20u);
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[1], 0);
        EXPECT_EQ(std::vector<uint8_t>(table.begin() + 2, table.begin() + 12), c.ramp)
            << c.level1 << " " << c.level2;
        for (size_t i = 12; i < 20; ++i)
            EXPECT_EQ(table[i], 254);
    }
}

TEST(LaserTables, JobsGoTogetherUnlessAllThreeConditionsHold) {
    using J = KX_Trans::JobSettings;
    const int Standard = 1, Relief = 2, Stamp = 0;
    struct Case {
        std::vector<J> jobs;
        // The expected return is 1 when the jobs count as alike and 0 otherwise; an empty list
        // gives 1.
        int same;
    } cases[] = {
        {{}, 1},
        {{{Standard, 1.0f, 8}, {Standard, 2.0f, 1}}, 1}, // Standard always goes
        {{{Relief, 1.0f, 8}, {Relief, 2.0f, 8}}, 1},     // same depth
        {{{Relief, 1.0f, 8}, {Relief, 2.0f, 1}}, 0},     // all three hold
        {{{Relief, 1.0f, 8}, {Relief, 1.5f, 1}}, 1},     // ResIndex truncated: equal
        {{{Relief, 1.0f, 8}, {Stamp, 1.0f, 1}}, 0},      // process differs
        {{{Standard, 1.0f, 8}, {Relief, 1.0f, 1}}, 0},
        {{{Relief, 1.0f, 8}, {Standard, 3.0f, 1}}, 1},
        {{{Relief, 1.0f, 8}, {Relief, 2.0f, 1}, {Relief, 1.0f, 8}}, 0},
    };
    // The row index goes into the failure message because the rows carry no name.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(KX_Trans::AllSameSettings(cases[i].jobs), cases[i].same) << i;
}

} // namespace
