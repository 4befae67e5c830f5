// The material records as the manager makes them: default-constructed, under the manager's
// rules.
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;

TEST(ZD_ProcessManagerRules, SettersDifferFromTheLibrary) {
    MatlibEnv env("[LaserLimits]\r\nPowerGravMin=0\r\nPowerGravMax=50\r\n");
    ZD_Process p;
    p.SetKind(3);
    p.SetPower(150);
    p.SetVelocity(10);
    EXPECT_FLOAT_EQ(p.GetPower(), 0);
    EXPECT_FLOAT_EQ(p.GetVelocity(), 0);
    p.SetFrequencyUnit(9);
    EXPECT_EQ(p.GetFrequencyUnit(), 9);
    p.SetFrequencyUnit(1);
    p.SetFrequency(5000); // PPI defaults written, then clamped
    EXPECT_EQ(p.GetFrequency(), 1000);
    p.SetFrequencyUnit(0);
    p.SetFrequency(7);
    EXPECT_EQ(p.GetFrequency(), 1000);

    // The kind does not move the limits: kind 1 reads the general section.
    ZD_Process engrave;
    engrave.SetKind(1);
    EXPECT_EQ(engrave.GetLimits().GetSection().str(), "LaserLimits");
    engrave.SetPower(80);
    EXPECT_FLOAT_EQ(engrave.GetPower(), 50);
}

TEST(ZD_ProcessManagerRules, CopiesTakeTextsWhateverTheirLength) {
    MatlibEnv env;
    ZD_Material m;
    m.m_text = ZD_String('t', 300);
    m.SetName(ZD_String('n', 40));
    ZD_Material copy(m);
    EXPECT_EQ(copy.m_text.GetLength(), 300u);
    EXPECT_EQ(copy.GetName().GetLength(), 40u);
}

} // namespace
