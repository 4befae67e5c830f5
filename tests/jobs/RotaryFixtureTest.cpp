// A plate turned for a workpiece tells the workpiece again by its height alone: every diameter
// a job's file or the Rotary page gives (thousandths of a millimetre) reads back from its
// circumference.
#include "jobs/KX_RotaryFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(RotaryFixture, EveryThreeDecimalDiameterFrom10To200MmReadsBackFromItsCircumference) {
    int wrong = 0;
    for (int thousandths = 10000; thousandths <= 200000; ++thousandths) {
        // As a job's file or a typed field gives it: the decimal text read as a float.
        const std::string text = std::to_string(thousandths / 1000) + "." +
                                 std::to_string(1000 + thousandths % 1000).substr(1);
        const float diameter = std::strtof(text.c_str(), nullptr);
        const float rounded = KX_RotaryFixture::RoundedDiameterMm(diameter);
        const std::optional<float> back =
            KX_RotaryFixture::DiameterOfCircumference(KX_RotaryFixture::CircumferenceMm(rounded));
        if (rounded != diameter || back != std::optional<float>(diameter)) {
            if (++wrong <= 5)
                ADD_FAILURE() << text << " reads back as " << (back ? *back : -1.0f);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RotaryFixture, AHeightThatIsNoCircumferenceTellsNoWorkpiece) {
    for (float height : {0.0f, -5.0f, 200.0f, 300.0f, 444.0f})
        EXPECT_EQ(KX_RotaryFixture::DiameterOfCircumference(height), std::nullopt) << height;
}

} // namespace
