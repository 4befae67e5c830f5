/*
 * Tests KX_EngraverType's text record. Parse splits a line at the given separator into fields, and
 * Format writes them back; the two round-trip for a generation-one record, for a generation-two
 * record with '#'-joined sub-items and further values, and for copies. Ranges are written as
 * lower+upper, and missing or unreadable tokens leave fields at zero. A short KX_LensType check
 * covers its millimetre, inch and focus-offset conversions.
 */
#include "foundation/KX_EngraverType.h"
#include "foundation/KX_LensType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kGen1 = "Vantor 30/2.500000/1/-2/3/-5.000000+10.000000/-4.500000+4.500000/"
                          "0.000000+25.000000/9/8/7/6/40000.000000/12.500000/0+120/759/444/"
                          "6.350000";

} // namespace

TEST(KX_EngraverType, GenerationOneRecordReadsAndWritesBack) {
    KX_EngraverType t;
    t.Parse(kGen1, '/');
    EXPECT_EQ(t.GetName().str(), "Vantor 30");
    EXPECT_FLOAT_EQ(t.GetAccel(), 2.5f);
    EXPECT_EQ(t.GetCorrK1(), 1);
    EXPECT_EQ(t.GetCorrK2(), -2);
    EXPECT_EQ(t.GetCorrK3(), 3);
    EXPECT_EQ(t.GetOffsetXRange(), (KX_Range<float>{-5, 10}));
    EXPECT_EQ(t.GetOffsetYRange(), (KX_Range<float>{-4.5f, 4.5f}));
    EXPECT_EQ(t.GetOffsetZRange(), (KX_Range<float>{0, 25}));
    EXPECT_EQ(t.GetAccelSettingX(), 9);
    EXPECT_EQ(t.GetAccelSettingK(), 6);
    // Whole cm/s, without a 16-bit wrap.
    EXPECT_EQ(t.GetMaxGraveVelocity(), 40000.0);
    // The 12.5 in the record is kept as whole 12, which is why Format writes 12.000000 back.
    EXPECT_EQ(t.GetMaxCutVelocity(), 12.0);
    EXPECT_EQ(t.GetMinRotaryDiameter(), 0);
    EXPECT_EQ(t.GetMaxRotaryDiameter(), 120);
    EXPECT_EQ(t.GetWidth(), 759);
    EXPECT_EQ(t.GetHeight(), 444);
    EXPECT_DOUBLE_EQ(t.GetStepSize(), 6.35);
    EXPECT_EQ(t.GetGeneration(), 1);
    // Parsing sets generation 1 and the read-from-file flag. A default-built object has 0 for
    // both, as CopiesAndReset shows.
    EXPECT_EQ(t.IsReadFromFile(), 1);

    std::string back = t.Format('/');
    // Replacing the four characters "12.5" with "12.0" turns 12.500000 into 12.000000. That is the
    // only byte that changes in the round trip.
    EXPECT_EQ(back, std::string(kGen1).replace(kGen1.find("12.5"), 4, "12.0"));
    EXPECT_EQ(std::count(back.begin(), back.end(), '/'), 17); // 18 fields
}

TEST(KX_EngraverType, MissingAndOddTokens) {
    struct Case {
        const char* text;
        KX_Range<float> offsetX;
        std::int16_t maxRotary;
        std::int32_t width;
        std::int16_t generation;
    } cases[] = {
        {"Bare", {0, 0}, 0, 0, 1},
        {"X/1/2/3/4/-5", {-5, 0}, 0, 0, 1}, // no '+': upper limit 0
        {"X//////////////0+0/300", {0, 0}, 0, 300, 1},
        {"X/1/1/1/1/+7", {0, 7}, 0, 0, 1},
        {"X/abc/1/1/1/1+2/////////0+99/a/b/c/7", {1, 2}, 99, 0, 7},
    };
    for (const Case& c : cases) {
        KX_EngraverType t;
        t.Parse(c.text, '/');
        EXPECT_EQ(t.GetOffsetXRange(), c.offsetX) << c.text;
        EXPECT_EQ(t.GetMaxRotaryDiameter(), c.maxRotary) << c.text;
        EXPECT_EQ(t.GetWidth(), c.width) << c.text;
        EXPECT_EQ(t.GetGeneration(), c.generation) << c.text;
    }
}

TEST(KX_EngraverType, GenerationTwoKeepsSubItemsAndFurtherValues) {
    KX_EngraverType t;
    t.SetName("Etchline");
    t.SetWorkingArea(600, 300);
    t.SetStepSize(2.54);
    t.SetMaxGraveVelocity(250);
    t.SetGeneration(2);
    // Sub-items are addressed by indices 1 to 3, and index 2 is left zero.
    t.GetSubItems().GetAtIndex(1) = KX_EngraverSubItem(65535, 4000000000u, 255, 0);
    t.GetSubItems().GetAtIndex(3) = KX_EngraverSubItem(1, 2, 3, 4);
    for (int i = 0; i < KX_EngraverType::kFurtherValues; ++i)
        t.SetFurtherValue(i, -(i + 1) * 1000);

    std::string text = t.Format('/');
    // After the generation come three sub-items of four '#'-joined numbers each, the untouched one
    // as 0#0#0#0, then the further values starting at -1000.
    EXPECT_NE(text.find("/2/65535#4000000000#255#0/0#0#0#0/1#2#3#4/-1000/"), std::string::npos);

    KX_EngraverType back;
    back.Parse(text, '/');
    EXPECT_EQ(back.Format('/'), text);
    EXPECT_EQ(back.GetSubItems().GetCount(), 3);
    EXPECT_EQ(back.GetSubItems().GetAtIndex(1), KX_EngraverSubItem(65535, 4000000000u, 255, 0));
    EXPECT_EQ(back.GetSubItems().GetAtIndex(3), KX_EngraverSubItem(1, 2, 3, 4));
    // Values keep their stored widths: the 8-bit ninth value wraps, the 32-bit eighth does not.
    EXPECT_EQ(back.GetFurtherValue(7), -8000);
    // -9000 stored in 8 bits is -9000 + 36 × 256 = 216, which reads back as 216 - 256 = -40.
    EXPECT_EQ(back.GetFurtherValue(8), std::int8_t(-9000));
    EXPECT_EQ(back.GetFurtherValue(14), -15000);
    EXPECT_EQ(back.GetMaxGraveVelocity(), 250);
}

TEST(KX_EngraverType, CopiesAndReset) {
    KX_EngraverType t;
    EXPECT_EQ(t.GetGeneration(), 0);
    EXPECT_EQ(t.IsReadFromFile(), 0);
    EXPECT_EQ(t.GetSubItems().GetCount(), 3);
    t.Parse(kGen1, '/');
    t.SetNumber(4);
    t.GetSubItems().GetAtIndex(2).SetSecond(77);

    KX_EngraverType copy(t);
    EXPECT_EQ(copy.Format('/'), t.Format('/'));
    EXPECT_EQ(copy.GetNumber(), 4);
    EXPECT_EQ(copy.GetSubItems().GetAtIndex(2).GetSecond(), 77u);
    // Self-assignment must keep all three sub-items.
    copy = copy;
    EXPECT_EQ(copy.GetSubItems().GetCount(), 3);

    // Reset clears the fields but keeps three zeroed sub-items. The original still reads 77, so
    // the copy owns sub-items of its own.
    copy.Reset();
    EXPECT_EQ(copy.GetName().str(), "");
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.GetSubItems().GetCount(), 3);
    EXPECT_EQ(copy.GetSubItems().GetAtIndex(2).GetSecond(), 0u);
    EXPECT_EQ(t.GetSubItems().GetAtIndex(2).GetSecond(), 77u);
}

TEST(KX_LensType, Conversions) {
    struct Case {
        double focal, offset, inch;
    } cases[] = {
        {50.8, 12.700001525878903, 2.0000000300369867},
        {38.1, 0.0000015258789, 1.5000000225277400},
        {63.5, 25.400001525878903, 2.5000000375462333},
    };
    for (const Case& c : cases) {
        KX_LensType lens;
        lens.SetFocalLength(c.focal);
        EXPECT_NEAR(lens.GetFocusOffset(), c.offset, 1e-12) << c.focal;
        EXPECT_NEAR(lens.GetFocalLengthInch(), c.inch, 1e-12) << c.focal;
    }
    KX_LensType lens;
    lens.SetFocalLengthInch(2.0);
    // 2 inches come back as 50.799999237060547, the single-precision value nearest 50.8.
    EXPECT_DOUBLE_EQ(lens.GetFocalLength(), 50.799999237060547);
    EXPECT_EQ(lens.GetNumber(), 0);
}
