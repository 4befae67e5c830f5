/*
 * Checks how KX_LaserType reads the primary and secondary laser from the settings, ignoring case,
 * as code 0 for none, 1 for CO2 or 2 for YAG. From that pair it derives a text and a material file
 * name. The file name is static and shared by every instance, so each case resets it before
 * constructing. Setters and Swap change the pair, and with it the text and file name, while
 * GetLimitsSection maps process kinds to settings sections.
 */
#include "matlib/KX_LaserType.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;

TEST(KX_LaserType, SettingsChooseTypesTextAndFile) {
    struct Case {
        const char* settings;
        int primary;
        int secondary;
        const char* text;
        const char* file; // null: the file name before stays
    } cases[] = {
        {"", 1, 0, "CO2", "KXMaterial.dat"},
        {"Lasertype_Prim=yag\r\n", 2, 0, "YAG", "KXMaterial_YAG.dat"},
        {"Lasertype_Prim=CO2\r\nLasertype_Sec=YAG\r\n", 1, 2, "CO2_YAG", "KXMaterial_COMBI.dat"},
        {"Lasertype_Prim=YAG\r\nLasertype_Sec=co2\r\n", 2, 1, "YAG_CO2", "KXMaterial_COMBI.dat"},
        {"Lasertype_Prim=\r\nLasertype_Sec=YAG\r\n", 0, 2, "YAG", "KXMaterial_YAG.dat"},
        {"Lasertype_Sec=CO2\r\n", 0, 1, "CO2", "KXMaterial.dat"},
        {"Lasertype_Prim=Diode\r\n", 1, 0, "CO2", "KXMaterial.dat"},
        {"Lasertype_Prim=CO2\r\nLasertype_Sec=CO2\r\n", 1, 1, "CO2_CO2", nullptr},
        {"Lasertype_Prim=YAG\r\nLasertype_Sec=YAG\r\n", 2, 2, "YAG_YAG", nullptr},
    };
    for (const Case& c : cases) {
        MatlibEnv env(c.settings);
        KX_LaserType::SetMaterialFileName("before.dat");
        KX_LaserType type;
        EXPECT_EQ(type.GetPrimary(), c.primary) << c.settings;
        EXPECT_EQ(type.GetSecondary(), c.secondary) << c.settings;
        EXPECT_EQ(type.GetText().str(), c.text) << c.settings;
        EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), c.file ? c.file : "before.dat")
            << c.settings;
    }
}

TEST(KX_LaserType, SwapAndSettersAndLimitSections) {
    MatlibEnv env("Lasertype_Prim=CO2\r\nLasertype_Sec=YAG\r\n");
    KX_LaserType type;
    type.Swap();
    EXPECT_EQ(type.GetPrimary(), 2);
    EXPECT_EQ(type.GetSecondary(), 1);
    EXPECT_EQ(type.GetText().str(), "YAG_CO2");
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial_COMBI.dat");
    type.Swap();
    EXPECT_EQ(type.GetText().str(), "CO2_YAG");

    type.SetYAG();
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial_YAG.dat");
    // ChooseCO2File returns false for YAG alone and leaves the file name as it was.
    EXPECT_FALSE(type.ChooseCO2File());
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial_YAG.dat");
    type.Swap(); // YAG alone stays as it is
    EXPECT_EQ(type.GetText().str(), "YAG");
    type.SetCO2();
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial.dat");
    type.SetCombined();
    EXPECT_EQ(type.GetText().str(), "CO2_YAG");
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial_COMBI.dat");

    const char* sections[] = {"LaserLimits_XXX", "LaserLimits_CO2", "LaserLimits_CO2",
                              "LaserLimits_XXX", "LaserLimits_YAG", "LaserLimits_YAG",
                              "LaserLimits_XXX"};
    // Kinds 1 and 2 map to the CO2 limits and 4 and 5 to the YAG limits, while 0, 3 and 6 map to
    // LaserLimits_XXX.
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(KX_LaserType::GetLimitsSection(kind).str(), sections[kind]) << kind;
}

} // namespace
