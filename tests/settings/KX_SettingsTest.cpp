/*
 * Tests that KX_Settings loads its keys from a settings file built by the fixture, saves them back
 * in fixed formats, converts and clamps values, and drives the shared working area from the
 * selected engraver type. Each fixture test writes a file with the Running mark, the catalogue
 * rows in kTypes and any extra sections. It then builds a KX_Catalogue and a KX_Settings over the
 * same program directory, loads the file, and reads results back from it through the test
 * environment. The working area is global, so it is reset before and after every fixture test. A
 * replacement of rename records the target of every rename, so one test can count how often Save
 * replaces the file.
 */
#include "settings/KX_Settings.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_WorkingArea.h"

#include "SettingsEnv.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

// Every rename of this test program passes through here, so that a test can see how often a
// file was replaced.
static std::vector<std::string> g_renamedTo;
// The target is recorded before the rename runs, so a failing rename is counted too. The direct
// kernel call with both directories at AT_FDCWD and flags 0 renames as rename does, without coming
// back into this function.
extern "C" int rename(const char* from, const char* to) {
    g_renamedTo.emplace_back(to);
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

using kxtest::ReadFile;
using kxtest::SettingsEnv;

// Catalogue rows written into every fixture file. The tests show that engraver type numbers count
// these rows from one: type 1 takes row 0 (759 by 444 mm), type 2 takes row 1 (600 by 300 mm), and
// type 3 takes row 2, the only row read as generation 2. LensIndex=1 takes the 50.8 lens, as the
// focal length 50800 / 0.75 shows.
const char* const kTypes =
    "[EngraverTypes]\nEngraverCount=3\n"
    "0=One/1.5/1/2/3/-5+40/-6+40/0+20/4/5/6/7/80/30/0+0/759/444/6.35\n"
    "1=Two/2.5/-1/-2/-3/-5+40/-6+40/0+20/1/2/3/4/120/50/10+150/600/300/6.35\n"
    "2=Three/1/0/0/0/0+0/0+0/0+0/9/9/9/9/500/100/0+0/300/200/2.54/2\n"
    "[LENSTYPES]\nLensCount=2\n0=38.1\n1=50.8\n";

class SettingsTest : public ::testing::Test {
protected:
    SettingsEnv env;
    // The catalogue is declared before the settings because the settings are built over
    // *catalogue; members are destroyed in reverse order, so the settings go first.
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;

    // TheWorkingArea is a global that Load and SetEngraverType change; resetting it on both sides
    // keeps one test's engraver type from reaching the next.
    void SetUp() override { KX_WorkingArea::Reset(); }
    void TearDown() override { KX_WorkingArea::Reset(); }
    // A settings file with the Running mark, the engraver types and lenses and `more`.
    void Start(const std::string& more = "") {
        env.WriteRawSettings(std::string("[Status]\nRunning=1\n") + kTypes + more);
        catalogue = std::make_unique<KX_Catalogue>(env.ProgramDir());
        settings = std::make_unique<KX_Settings>(*catalogue, env.ProgramDir());
        settings->Load("KORVEX5.INI");
    }
    // Both helpers read back what Save wrote to KORVEX5.INI; the tests expect "<missing>" for a
    // key the file lacks.
    std::string User(const char* key) { return env.Setting("UserSetup", key); }
    std::string Advanced(const char* key) { return env.Setting("AdvancedSetup", key); }
};

// Start adds no UserSetup or AdvancedSetup section, so every getter gives the holder's default;
// each path is the program directory plus a folder name with a trailing slash.
TEST_F(SettingsTest, MissingSectionsGiveTheDefaults) {
    Start();
    KX_Settings& s = *settings;
    std::string text;
    s.GetArchivePath(text);
    EXPECT_EQ(text, env.ProgramDir() + "Archive/");
    s.GetSpoolPath(text);
    EXPECT_EQ(text, env.ProgramDir() + "Spool/");
    s.GetWorkPath(text);
    EXPECT_EQ(text, env.ProgramDir() + "Work/");
    s.GetSerialPort(text);
    EXPECT_EQ(text, "COM1");
    EXPECT_EQ(s.GetTimerIntervall(), 200);
    // Type 2 by default, which is row 1 of kTypes, named "Two".
    EXPECT_EQ(s.GetEngraverTypeNumber(), 2);
    s.GetEngraverName(text);
    EXPECT_EQ(text, "Two");
    EXPECT_EQ(s.GetTickle(), 12);
    EXPECT_EQ(s.GetLayerCount(), 4);
    EXPECT_EQ(s.GetCrosswise(), 1);
    EXPECT_FLOAT_EQ(s.GetRotaryDiameter(), 10);
    EXPECT_FLOAT_EQ(s.GetHoneycombThickness(), 34);
    EXPECT_FLOAT_EQ(s.GetCutlineDisruptionGap(), 10);
    // The width is held in micrometres: 1000 here is saved as "1.000" mm.
    EXPECT_DOUBLE_EQ(s.GetCutlineDisruptionWidthUm(), 1000);
    std::int32_t r1, r2;
    s.GetRubberLevels(r1, r2);
    EXPECT_EQ(r1, 30);
    EXPECT_EQ(r2, 70);
    EXPECT_EQ(s.GetTickleDelay(), 10);
    EXPECT_EQ(s.GetPowerTestpuls(), 5);
    EXPECT_EQ(s.GetDiodeCurrentYAG(), 30);
    // Velocities are held in micrometres per second: 400000 is saved as 40.0 cm/s.
    EXPECT_EQ(s.GetMaxGraveVelocity(), 400000);
    EXPECT_EQ(s.GetMaxCutVelocity(), 400000);
    float x, y;
    s.GetOffsets(x, y);
    EXPECT_FLOAT_EQ(x, 40);
    EXPECT_FLOAT_EQ(s.GetOffsetZ(), 20);
    float accel;
    std::int32_t k1, k2, k3;
    s.GetCorrection(accel, k1, k2, k3);
    EXPECT_FLOAT_EQ(accel, 2); // the file's value, not the type's default
    EXPECT_EQ(k1, 0);
    EXPECT_EQ(s.GetAccelSettingX(), 9);
    EXPECT_EQ(s.GetLanguage(), 1);
    EXPECT_EQ(s.GetGMode(), 1);
    EXPECT_EQ(s.GetLaserType(), 255);
    EXPECT_EQ(s.GetLensIndex(), 0);
    EXPECT_EQ(s.GetOvertookTable().GetSize(), 0);
}

// Each key is compared as text, so the number of decimals is part of what is checked; the key is
// streamed into the failure message to name the case. An empty overtook table still writes
// OvrShtAnzahl, with an empty value.
TEST_F(SettingsTest, SaveWritesEveryKeyInItsFormat) {
    Start();
    settings->Save("KORVEX5.INI");
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"UserSetup", "ArchivePath", env.ProgramDir() + "Archive/"},
        {"UserSetup", "ForwardToNet", "0"},
        {"UserSetup", "CuttingBorder(mm)", "1.0"},
        {"UserSetup", "VentDelay(min)", "1.0"},
        {"UserSetup", "SerialPort", "COM1"},
        {"UserSetup", "Tickle(0...255)", "12"},
        {"UserSetup", "RotaryDiameter(mm)", "10.0"},
        {"UserSetup", "ZProgress(mm)", "0.0000"},
        {"UserSetup", "CurrentUnit", "0"},
        {"UserSetup", "UseInch", "0"},
        {"UserSetup", "LayerCount", "4"},
        {"UserSetup", "Crosswise", "1"},
        {"UserSetup", "LensIndex", "0"},
        {"UserSetup", "AutoFocus", "0"},
        {"UserSetup", "TimerIntervall", "200"},
        {"UserSetup", "HoneycombThickness(mm)", "34.0"},
        {"UserSetup", "CutlineDisruption", "0"},
        {"UserSetup", "CutlineDisruptionGap", "10.000"},
        {"UserSetup", "CutlineDisruptionWidth", "1.000"},
        {"UserSetup", "CutlineDisruptionPowerReduction", "0.000"},
        {"AdvancedSetup", "ApplicationPath", env.ProgramDir()},
        {"AdvancedSetup", "RubberLevel1(%)", "30"},
        {"AdvancedSetup", "RubberLevel2(%)", "70"},
        {"AdvancedSetup", "TickleDelay(0...255)", "10"},
        {"AdvancedSetup", "PowerTestpuls(%)", "5"},
        {"AdvancedSetup", "DiodeCurrentYAG(%)", "30"},
        {"AdvancedSetup", "LaserFrequency(Hz)", "5000"},
        {"AdvancedSetup", "MaxGraveVelocity(cm/s)", "40.0"},
        {"AdvancedSetup", "MaxCutVelocity(cm/s)", "40.0"},
        {"AdvancedSetup", "OffsetX(mm)", "40.0000"},
        {"AdvancedSetup", "OffsetZ(mm)", "20.0000"},
        {"AdvancedSetup", "Accel", "2.0000"},
        {"AdvancedSetup", "AccelSettingV(1)", "9"},
        {"AdvancedSetup", "CorrK3", "0"},
        {"AdvancedSetup", "PowerCorrection", "0"},
        {"AdvancedSetup", "Language", "1"},
        {"AdvancedSetup", "GMODE", "1"},
        {"AdvancedSetup", "EngraverType", "2"},
        {"AdvancedSetup", "OvrShtAnzahl", ""},
        {"AdvancedSetup", "FotoOptimized", "0"},
        {"AdvancedSetup", "HQ-Mode", "0"},
        {"AdvancedSetup", "Lasertype_Prim", "<missing>"}, // not the holder's to write
    };
    for (const Case& c : cases)
        EXPECT_EQ(env.Setting(c.section, c.key), c.value) << c.key;
}

// Lengths read in mm are truncated toward zero to whole micrometres: 1.0005 mm gives 1000, and
// -0.0019 mm gives -1 (from -1.9). Crosswise=0 and CutlineDisruption=7 both come back as 1 and are
// saved as 1.
TEST_F(SettingsTest, UnitsAndTruncation) {
    Start("[UserSetup]\nCuttingBorder(mm)=1.0005\nCrosswise=0\nZProgress(mm)=-0.0019\n"
          "LensIndex=1\nCutlineDisruption=7\n[AdvancedSetup]\nOffsetZ(mm)=1e30\n");
    KX_Settings& s = *settings;
    EXPECT_EQ(s.GetCuttingBorderUm(), 1000);
    EXPECT_EQ(s.GetZProgressUm(), -1);
    EXPECT_EQ(s.GetOffsetZUm(), 2147483647); // beyond the range: its end
    EXPECT_EQ(s.GetCrosswise(), 1);
    EXPECT_EQ(s.GetCutlineDisruption(), 1);
    EXPECT_EQ(s.GetLensIndex(), 1);
    EXPECT_EQ(s.GetFocusOffsetUm(), 12700);
    EXPECT_EQ(s.GetFocalLengthZUnits(), 67733); // 50800 / 0.75

    // 123456 µm/s is saved as 12.3 cm/s: it is divided by 10000 and written with one decimal.
    s.SetMaxGraveVelocity(123456);
    EXPECT_EQ(s.GetMaxGraveVelocity(), 123456);
    // Unit 1 appears in the file as UseInch=1.
    s.SetCurrentUnit(1);
    // A value above 255 reads back as 255.
    s.SetAccelSettingK(0x1ff);
    EXPECT_EQ(s.GetAccelSettingK(), 0xff);
    s.Save("KORVEX5.INI");
    EXPECT_EQ(Advanced("MaxGraveVelocity(cm/s)"), "12.3");
    EXPECT_EQ(User("UseInch"), "1");
    EXPECT_EQ(User("Crosswise"), "1");
    EXPECT_EQ(User("LensIndex"), "1");
    EXPECT_EQ(User("CutlineDisruption"), "1");
    // The saved border keeps one decimal, so 1.0005 becomes "1.0".
    EXPECT_EQ(User("CuttingBorder(mm)"), "1.0");
}

// Type 3 is the generation-2 row. For it, Save leaves PowerTestpuls and OffsetX as the file had
// them, drops MaxCutVelocity altogether and still writes Language. The reload at the end then
// gives back the file's 7 rather than the 50 that was set.
TEST_F(SettingsTest, LaterGenerationsLeaveTheTuningKeysAlone) {
    Start("[AdvancedSetup]\nEngraverType=3\nPowerTestpuls(%)=7\nOffsetX(mm)=1.5\n");
    KX_Settings& s = *settings;
    EXPECT_EQ(s.GetEngraverType().GetGeneration(), 2);
    s.SetPowerTestpuls(50);
    s.SetOffsets(9, 9);
    s.SetMaxCutVelocity(990000);
    s.SetLanguage(3);
    s.Save("KORVEX5.INI");
    EXPECT_EQ(Advanced("PowerTestpuls(%)"), "7");
    EXPECT_EQ(Advanced("OffsetX(mm)"), "1.5");
    EXPECT_EQ(Advanced("MaxCutVelocity(cm/s)"), "<missing>");
    EXPECT_EQ(Advanced("Language"), "3");
    settings->Load("KORVEX5.INI");
    EXPECT_EQ(s.GetPowerTestpuls(), 7);
}

// The overtook row makes Save write rows as well. The renames are cleared just before Save, so
// only Save's own renames are counted. Both checks together require the rows and the user keys to
// go into a single replacement of KORVEX5.INI.
TEST_F(SettingsTest, SaveRewritesTheSettingsFileOnce) {
    Start();
    settings->GetOvertookTable().InsertSorted(
        std::make_unique<KX_OvertookEntry>(10, 2.5f, 0.1f, 0));
    g_renamedTo.clear();
    settings->Save("KORVEX5.INI");
    int rewrites = 0;
    for (const std::string& to : g_renamedTo) {
        // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole name is taken;
        // names are compared without regard to case.
        std::string name = to.substr(to.rfind('/') + 1);
        rewrites += strcasecmp(name.c_str(), "KORVEX5.INI") == 0;
    }
    EXPECT_EQ(rewrites, 1);
    EXPECT_EQ(g_renamedTo.size(), 1u);
    EXPECT_EQ(Advanced("OvrShtAnzahl"), "1");
    EXPECT_EQ(User("LayerCount"), "4");
}

TEST_F(SettingsTest, OvertookRowsTravelInTheGivenFile) {
    Start();
    settings->GetOvertookTable().InsertSorted(
        std::make_unique<KX_OvertookEntry>(10, 2.5f, 0.1f, 0));
    settings->GetAdvancedSetup().SetHQMode(true);
    const std::string other = (env.WindowsFile("other.ini")).string();
    settings->Save(other.c_str());
    EXPECT_EQ(Advanced("OvrShtAnzahl"), "<missing>");
    EXPECT_EQ(platform::GetProfileString("AdvancedSetup", "OvrShtAnzahl", "", other), "1");
    EXPECT_EQ(platform::GetProfileString("AdvancedSetup", "HQ-Mode", "", other), "1");
    EXPECT_EQ(settings->GetUksXUm(100000), 100);
    EXPECT_EQ(settings->GetOvershootUm(100000, false), 2500);

    settings->Load("KORVEX5.INI");
    EXPECT_EQ(settings->GetOvertookTable().GetSize(), 0);
    settings->Load(other.c_str());
    EXPECT_EQ(settings->GetOvertookTable().GetSize(), 1);
}

// Before Start the area holds what Reset leaves. Loading type 1 sets the plate to 759 by 444 mm.
// Mil values are truncated: 759 / 0.0254 = 29881.9 gives 29881. zTravel stays 200000 for every
// type checked.
TEST_F(SettingsTest, WorkingAreaFollowsTheEngraverType) {
    const KX_WorkingArea& area = TheWorkingArea();
    EXPECT_EQ(area.plateWidth, 759);
    EXPECT_DOUBLE_EQ(area.zUnitFactor, 0.75);
    Start("[AdvancedSetup]\nEngraverType=1\nAccel=3.5\nCorrK1=8\nMaxGraveVelocity(cm/s)=12\n"
          "OffsetX(mm)=10\nOffsetY(mm)=20\n");
    KX_Settings& s = *settings;
    struct Expect {
        int w, h, wUm, hUm, wMil, hMil;
        double z;
    };
    auto check = [&](const Expect& e) {
        EXPECT_EQ(area.plateWidth, e.w);
        EXPECT_EQ(area.plateHeight, e.h);
        EXPECT_EQ(area.plateWidthUm, e.wUm);
        EXPECT_EQ(area.plateHeightUm, e.hUm);
        EXPECT_EQ(area.plateWidthMil, e.wMil);
        EXPECT_EQ(area.plateHeightMil, e.hMil);
        EXPECT_DOUBLE_EQ(area.zUnitFactor, e.z);
        EXPECT_EQ(area.zTravel, 200000);
    };
    check({759, 444, 759000, 444000, 29881, 17480, 0.75});
    // Loading keeps the file's values.
    float accel;
    std::int32_t k1, k2, k3;
    s.GetCorrection(accel, k1, k2, k3);
    EXPECT_FLOAT_EQ(accel, 3.5f);
    EXPECT_EQ(k1, 8);
    // MaxGraveVelocity(cm/s)=12 loads as 120000 µm/s.
    EXPECT_EQ(s.GetMaxGraveVelocity(), 120000);
    EXPECT_TRUE(s.UsesPlateOffsets());
    // The usable size is the plate less twice each offset: 759 - 2 * 10 = 739 and 444 - 2 * 20 =
    // 404.
    EXPECT_DOUBLE_EQ(s.GetUsableWidth(), 739);
    EXPECT_EQ(s.GetUsableSizeUm(), KX_COORD(739000, 404000));
    EXPECT_DOUBLE_EQ(s.GetRotaryFactor(), 0.022176);

    // Each change of type rebuilds the area at once; type 3 gives 300 by 200 mm and a z factor of
    // 0.167.
    s.SetEngraverType(3, false);
    check({300, 200, 300000, 200000, 11811, 7874, 0.167});
    s.SetEngraverType(2, false); // a new type brings its defaults
    check({600, 300, 600000, 300000, 23622, 11811, 0.75});
    // The corrections, acceleration settings and velocities now come from row 1; 1200000 and
    // 500000 µm/s are 120 and 50 cm/s.
    s.GetCorrection(accel, k1, k2, k3);
    EXPECT_FLOAT_EQ(accel, 2.5f);
    EXPECT_EQ(k1, -1);
    EXPECT_EQ(k3, -3);
    EXPECT_EQ(s.GetAccelSettingX(), 1);
    EXPECT_EQ(s.GetAccelSettingK(), 4);
    EXPECT_EQ(s.GetMaxGraveVelocity(), 1200000);
    EXPECT_EQ(s.GetMaxCutVelocity(), 500000);
    // Type 2 works without the plate offsets and with its own rotary factor.
    EXPECT_FALSE(s.UsesPlateOffsets());
    EXPECT_EQ(s.GetUsableSizeUm(), KX_COORD(600000, 300000));
    EXPECT_DOUBLE_EQ(s.GetRotaryFactor(), 0.10828 / 6.35);

    s.SetEngraverType(9, false); // no such type: an empty record, no defaults
    check({0, 0, 0, 0, 0, 0, 0.75});
    s.GetCorrection(accel, k1, k2, k3);
    EXPECT_FLOAT_EQ(accel, 2.5f);
    // An unknown type leaves the type number at 0.
    EXPECT_EQ(s.GetEngraverTypeNumber(), 0);
}

// With the rotary fixture on, the Y offset is divided by the rotary factor times the diameter:
// 2000 / (0.10828 / 6.35 * 20) ≈ 5864. A diameter of 0 or a rotary factor of 0 makes that divisor
// 0, and the offset is then returned unscaled.
TEST_F(SettingsTest, ZeroDivisorsLeaveTheOffsetsUnscaled) {
    Start("[UserSetup]\nUseRotaryFixture=1\nRotaryDiameter(mm)=20\n"
          "[AdvancedSetup]\nOffsetX(mm)=1.5\nOffsetY(mm)=2\n");
    KX_Settings& s = *settings;
    std::int32_t x, y;
    s.GetOffsetsUm(x, y);
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, std::int32_t(2000 / (0.10828 / 6.35 * 20))); // type 2, step 6.35

    s.SetRotaryDiameter(0);
    s.GetOffsetsUm(x, y);
    EXPECT_EQ(y, 2000);

    s.SetRotaryDiameter(20);
    // The holder is set to type 2 first, so the copy taken next is row 1 of kTypes.
    s.GetAdvancedSetup().SetEngraverType(2, true);
    KX_EngraverType noStep = s.GetEngraverType();
    noStep.SetStepSize(0);
    // The altered copy replaces the catalogue's type 2 (the catalogue counts from 1). Selecting
    // type 2 again then loads it, which sets the rotary factor to 0.
    catalogue->GetEngraverTypeList().GetAtIndex(2) = noStep;
    s.SetEngraverType(2, true);
    EXPECT_EQ(s.GetRotaryFactor(), 0.0);
    s.GetOffsetsUm(x, y);
    EXPECT_EQ(y, 2000);
}

// GetLevelTable is static and fills at most 24 entries. Mode 2 gives 24 entries, mode 1 gives 12
// and mode 0 gives 7; an unknown mode such as 5 also gives 7. Every table ends with 11.
TEST(KX_Settings, LevelTables) {
    std::uint8_t table[24];
    int count = 0;
    const struct {
        int mode, count, last;
    } cases[] = {{2, 24, 11}, {1, 12, 11}, {0, 7, 11}, {5, 7, 11}};
    for (const auto& c : cases) {
        KX_Settings::GetLevelTable(c.mode, table, count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(table[count - 1], c.last);
    }
    KX_Settings::GetLevelTable(2, table, count);
    EXPECT_EQ(table[12], 7);
    EXPECT_EQ(table[13], 8);
    KX_Settings::GetLevelTable(0, table, count);
    EXPECT_EQ(table[2], 3);
}

} // namespace
