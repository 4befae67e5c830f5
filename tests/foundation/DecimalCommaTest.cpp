// The settings file's numbers are written and read with a decimal point whatever locale the
// process has: a German user's locale may be in force when a library sets it.
#include "foundation/KX_EngraverType.h"
#include "foundation/KX_OvertookTable.h"
#include "foundation/KX_SettingsFile.h"

#include "ScopedLocale.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

TEST(DecimalComma, SettingsNumbersKeepTheirPointUnderAGermanLocale) {
    kxtest::TempDir dir;
    kxtest::ScopedEnv windir("KORVEX_WINDIR", dir.str());
    // The locale is set before any write, so every write, read and parse below runs under the
    // German number format.
    KXTEST_GERMAN_NUMBERS(german);

    // The value is read back both as text and as a number: the text shows that a point was
    // written, and the number shows that it was parsed with the point.
    kx_settings_file::WriteDouble("UserSetup", "ZProgress(mm)", "%.4f", 1.25);
    EXPECT_EQ(kx_settings_file::ReadText("UserSetup", "ZProgress(mm)", ""), "1.2500");
    EXPECT_EQ(kx_settings_file::ReadNumber("UserSetup", "ZProgress(mm)", "0"), 1.25);
    kx_settings_file::WriteText("UserSetup", "RotaryDiameter(mm)", "50.8");
    EXPECT_DOUBLE_EQ(kx_settings_file::ReadNumber("UserSetup", "RotaryDiameter(mm)", "0"), 50.8);

    KX_OvertookEntry row;
    // The row holds four numbers, so Parse must report 4, and Format must rebuild the line with
    // the same widths and decimals.
    EXPECT_EQ(row.Parse("    10.5         2.5          0.10         -0.10", false), 4);
    EXPECT_FLOAT_EQ(row.GetVelocity(), 10.5f);
    EXPECT_FLOAT_EQ(row.GetUksY(), -0.1f);
    EXPECT_EQ(row.Format(false, false), "    10.5         2.5          0.10         -0.10");

    const std::string text = "Beta/2.500000/1/-2/3/-5.000000+10.000000/-4.500000+4.500000/"
                             "0.000000+25.000000/9/8/7/6/40.000000/12.000000/0+120/759/444/"
                             "6.350000";
    KX_EngraverType type;
    // Format('/') must rebuild this text exactly, so each number keeps its point and its six
    // decimals both on the way in and on the way out.
    type.Parse(text, '/');
    EXPECT_FLOAT_EQ(type.GetAccel(), 2.5f);
    EXPECT_DOUBLE_EQ(type.GetStepSize(), 6.35);
    EXPECT_EQ(type.Format('/'), text);
}
