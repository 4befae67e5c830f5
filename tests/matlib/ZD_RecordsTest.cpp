/*
 * Checks how processes and materials made under the library's rules bound their values by limits
 * read from the settings, which limit section a process kind picks, what gets written back when a
 * limit is absent, and how materials copy, hold and index their processes and build a default.
 * Each test sets up a MatlibEnv from settings text, builds records directly or through
 * ProcessOfKind, calls setters and then compares the getters and the settings left behind. A limit
 * key is a base name plus Min or Max. As the cases show, it is looked up in the kind's laser
 * section and otherwise in the general LaserLimits section.
 */
#include "matlib/KX_LaserType.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;

// The material library's own records.
constexpr ZD_RecordRules kLibrary = ZD_RecordRules::Library;

// Builds a process under the library's rules with the given kind and frequency unit. The default
// unit is 0, under which the stored frequency is not bounded: the "unit 0 frequency as is" case
// keeps -7.
ZD_Process ProcessOfKind(int16_t kind, int16_t unit = 0) {
    ZD_Process p(kLibrary);
    p.SetKind(kind);
    p.SetFrequencyUnit(unit);
    return p;
}

// Kinds 1 and 4 bound power by PowerGrav and kind 2 bounds speed by VelocityCut, while kinds 0 and
// 3 keep what is asked. Kind 1 reads the CO2 section, so 150 becomes 100. Kind 4 reads the YAG
// section, so 80 becomes 60. Unit 1 bounds the frequency by PPI, which only the general section
// holds, so 5000 becomes 1000.
TEST(ZD_Process, SettersClampByKindAndUnit) {
    const char* limits =
        "[LaserLimits_CO2]\r\nPowerGravMin=0\r\nPowerGravMax=100\r\n"
        "VelocityCutMin=1\r\nVelocityCutMax=50\r\n"
        "[LaserLimits_YAG]\r\nPowerGravMin=0\r\nPowerGravMax=60\r\n"
        "[LaserLimits]\r\nPPIMin=100\r\nPPIMax=1000\r\nPassesMin=1\r\nPassesMax=9\r\n";
    MatlibEnv env(limits);
    // Each case carries its own process, so a setter in one case never touches another. The get
    // functions widen every value to double, so one comparison serves both float and integer
    // getters.
    struct Case {
        const char* name;
        ZD_Process process;
        void (*set)(ZD_Process&);
        double (*get)(const ZD_Process&);
        double expected;
    } cases[] = {
        {"kind 3 power not clamped", ProcessOfKind(3), [](ZD_Process& p) { p.SetPower(150); },
         [](const ZD_Process& p) { return double(p.GetPower()); }, 150},
        {"kind 0 speed not clamped", ProcessOfKind(0), [](ZD_Process& p) { p.SetVelocity(999); },
         [](const ZD_Process& p) { return double(p.GetVelocity()); }, 999},
        {"kind 1 power clamped", ProcessOfKind(1), [](ZD_Process& p) { p.SetPower(150); },
         [](const ZD_Process& p) { return double(p.GetPower()); }, 100},
        {"kind 4 power by YAG", ProcessOfKind(4), [](ZD_Process& p) { p.SetPower(80); },
         [](const ZD_Process& p) { return double(p.GetPower()); }, 60},
        {"kind 2 speed clamped", ProcessOfKind(2), [](ZD_Process& p) { p.SetVelocity(0.5f); },
         [](const ZD_Process& p) { return double(p.GetVelocity()); }, 1},
        {"PPI from the fallback", ProcessOfKind(1, 1), [](ZD_Process& p) { p.SetFrequency(5000); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 1000},
        {"unit 0 frequency as is", ProcessOfKind(1, 0), [](ZD_Process& p) { p.SetFrequency(-7); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, -7},
        {"passes clamped", ProcessOfKind(3), [](ZD_Process& p) { p.SetPasses(0); },
         [](const ZD_Process& p) { return double(p.GetPasses()); }, 1},
        {"unit 6 refused", ProcessOfKind(1), [](ZD_Process& p) { p.SetFrequencyUnit(6); },
         [](const ZD_Process& p) { return double(p.GetFrequencyUnit()); }, 0},
        {"unit 5 kept", ProcessOfKind(1), [](ZD_Process& p) { p.SetFrequencyUnit(5); },
         [](const ZD_Process& p) { return double(p.GetFrequencyUnit()); }, 5},
    };
    // The loop takes each case by reference, so set changes the case's own process, which get then
    // reads.
    for (Case& c : cases) {
        c.set(c.process);
        EXPECT_DOUBLE_EQ(c.get(c.process), c.expected) << c.name;
    }
    // Nothing of this was written back: all keys were present.
    EXPECT_EQ(env.Setting("LaserLimits", "PowerGravMin"), "<missing>");
}

TEST(ZD_Process, MissingLimitsGetTheirDefaultsWritten) {
    // Unit 1 frequencies use the PPI key and unit 2 the Frequency key. With no settings, the
    // defaults land in the section each case names: PowerCut and VelocityGrav go to LaserLimits
    // even for kind 4, and Frequency goes to the laser's own section. For example, a kind 2 unit 2
    // process gets 100 and 10000 written to LaserLimits_CO2, so the 20000 asked is stored as
    // 10000.
    struct Case {
        const char* name;
        int16_t kind;
        int16_t unit;
        void (*set)(ZD_Process&);
        double (*get)(const ZD_Process&);
        double expected;
        const char* section;
        const char* key;
        const char* min;
        const char* max;
        // A lone limit of a pair bounds the value by the absent one's -1: the missing partner gets
        // its default, the one that is set stays and still bounds the value.
        const char* settings = "";
    } cases[] = {
        {"cut power", 2, 0, [](ZD_Process& p) { p.SetPower(50); },
         [](const ZD_Process& p) { return double(p.GetPower()); }, 50, "LaserLimits", "PowerCut",
         "0", "100"},
        {"engrave speed above", 4, 0, [](ZD_Process& p) { p.SetVelocity(150); },
         [](const ZD_Process& p) { return double(p.GetVelocity()); }, 100, "LaserLimits",
         "VelocityGrav", "0", "100"},
        {"PPI raised to its minimum", 1, 1, [](ZD_Process& p) { p.SetFrequency(0); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 100, "LaserLimits",
         "PPI", "100", "1000"},
        {"YAG frequency", 4, 2, [](ZD_Process& p) { p.SetFrequency(0); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 10000,
         "LaserLimits_YAG", "Frequency", "10000", "100000"},
        {"CO2 frequency", 2, 2, [](ZD_Process& p) { p.SetFrequency(20000); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 10000,
         "LaserLimits_CO2", "Frequency", "100", "10000"},
        {"other kind frequency gets empty limits", 3, 2, [](ZD_Process& p) { p.SetFrequency(500); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 0, "LaserLimits_XXX",
         "Frequency", "", ""},
        {"engrave power with a lone minimum of 0", 1, 0, [](ZD_Process& p) { p.SetPower(50); },
         [](const ZD_Process& p) { return double(p.GetPower()); }, 50, "LaserLimits", "PowerGrav",
         "0", "100", "[LaserLimits]\r\nPowerGravMin=0\r\n"},
        {"a lone minimum still raises", 2, 0, [](ZD_Process& p) { p.SetVelocity(5); },
         [](const ZD_Process& p) { return double(p.GetVelocity()); }, 20, "LaserLimits",
         "VelocityCut", "20", "100", "[LaserLimits]\r\nVelocityCutMin=20\r\n"},
        {"a lone maximum in the kind's section", 1, 1, [](ZD_Process& p) { p.SetFrequency(-1); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 100, "LaserLimits",
         "PPI", "100", "<missing>", "[LaserLimits_CO2]\r\nPPIMax=500\r\n"},
        {"YAG frequency with a lone minimum", 4, 2, [](ZD_Process& p) { p.SetFrequency(50000); },
         [](const ZD_Process& p) { return double(p.GetStoredFrequency()); }, 50000,
         "LaserLimits_YAG", "Frequency", "20000", "100000",
         "[LaserLimits_YAG]\r\nFrequencyMin=20000\r\n"},
    };
    // Each case gets a fresh environment from its own settings, so keys written by one case cannot
    // satisfy the next. Afterwards "<missing>" means the key is still absent, and an empty text
    // means it was written empty. In that case kind 3 with unit 2 stores 0 for the 500 asked.
    for (const Case& c : cases) {
        MatlibEnv env(c.settings);
        ZD_Process p = ProcessOfKind(c.kind, c.unit);
        c.set(p);
        EXPECT_DOUBLE_EQ(c.get(p), c.expected) << c.name;
        EXPECT_EQ(env.Setting(c.section, std::string(c.key) + "Min"), c.min) << c.name;
        EXPECT_EQ(env.Setting(c.section, std::string(c.key) + "Max"), c.max) << c.name;
    }
}

// With no settings at all, passes and thickness have no defaults. The values stay as set, and
// neither key is written.
TEST(ZD_Process, LimitsWithoutDefaultsLeaveValuesAlone) {
    MatlibEnv env;
    ZD_Process p = ProcessOfKind(1);
    p.SetPasses(3);
    EXPECT_EQ(p.GetPasses(), 3);
    ZD_Material m(kLibrary);
    m.SetThickness(2.5f);
    EXPECT_FLOAT_EQ(m.GetThickness(), 2.5f);
    EXPECT_EQ(env.Setting("LaserLimits", "PassesMin"), "<missing>");
    EXPECT_EQ(env.Setting("LaserLimits", "ThicknessMax"), "<missing>");
}

// GetFrequency bounds the stored value by the limits in force when it is read. After the settings
// change to PPIMax=500.7, the 800 reads as 500 while the stored 800 stays. Switching to unit 0
// drops the bound, and 800 reads again.
TEST(ZD_Process, GetFrequencyClampsOnReadingAndWritesNothing) {
    MatlibEnv env("[LaserLimits]\r\nPPIMin=100\r\nPPIMax=1000\r\n");
    ZD_Process p = ProcessOfKind(1, 1);
    p.SetFrequency(800);
    env.WriteSettings("[LaserLimits]\r\nPPIMin=100\r\nPPIMax=500.7\r\n");
    EXPECT_EQ(p.GetFrequency(), 500);
    EXPECT_EQ(p.GetStoredFrequency(), 800);
    p.SetFrequencyUnit(0);
    EXPECT_EQ(p.GetFrequency(), 800);
}

// Kind 5 moves the limit section to LaserLimits_YAG and the material file name to
// KXMaterial_YAG.dat, replacing the other.dat set before. The assignment carries the section
// along, so the 60 asked is cut to the YAG PowerCutMax of 40, not the general 90.
TEST(ZD_Process, KindChoosesLimitSectionAndCopiesCarryIt) {
    MatlibEnv env("Lasertype_Prim=YAG\r\n[LaserLimits_YAG]\r\nPowerCutMax=40\r\n"
                  "[LaserLimits]\r\nPowerCutMax=90\r\n");
    KX_LaserType::SetMaterialFileName("other.dat");
    ZD_Process p(kLibrary);
    EXPECT_EQ(p.GetLimits().GetSection().str(), "LaserLimits");
    p.SetKind(5);
    EXPECT_EQ(p.GetLimits().GetSection().str(), "LaserLimits_YAG");
    EXPECT_EQ(KX_LaserType::GetMaterialFileName().str(), "KXMaterial_YAG.dat");
    ZD_Process copy(kLibrary);
    copy = p;
    EXPECT_EQ(copy.GetLimits().GetSection().str(), "LaserLimits_YAG");
    copy.SetPower(60);
    EXPECT_FLOAT_EQ(copy.GetPower(), 40);
}

// LoadColor reads the ProcessColor[n] keys from KXTEMPLATE.INI in the program folder and sets the
// process number to n. Green 300 keeps only its low byte, 44, and Blue 16.9 becomes 16. For number
// 4, which has no keys, Red reads 0.
TEST(ZD_Process, LoadColorReadsTheTemplateFile) {
    MatlibEnv env;
    kxtest::WriteFile(env.ProgramFile("KXTEMPLATE.INI"),
                      "[ProcessColor]\r\nProcessColor[3].Red=255\r\nProcessColor[3].Green=300\r\n"
                      "ProcessColor[3].Blue=16.9\r\n");
    ZD_Process p(kLibrary);
    p.LoadColor(3);
    EXPECT_EQ(p.GetProcessNumber(), 3);
    EXPECT_EQ(p.GetRed(), 255);
    EXPECT_EQ(p.GetGreen(), 300 & 0xFF);
    EXPECT_EQ(p.GetBlue(), 16);
    p.LoadColor(4);
    EXPECT_EQ(p.GetRed(), 0);
}

// A copy keeps the 33-character name but comes out with an empty second name (34 characters) and
// an empty text (300 characters). It takes the text colour and the stored value, leaves the back
// colour at 0xFFFFFF, and gets processes of its own. The later assignment keeps a 257-character
// text, and self-assignment leaves the one process in place.
TEST(ZD_Material, CopyLimitsTextsAndCopiesProcesses) {
    MatlibEnv env;
    ZD_Material source(kLibrary);
    source.SetName(ZD_String('n', 33));
    source.SetSecondName(ZD_String('s', 34));
    source.m_text = ZD_String('t', 300);
    source.m_textColour = 0x123456;
    source.SetStoredValue(9);
    ZD_Process p(kLibrary);
    p.SetName("first");
    source.AddProcess(p);

    ZD_Material copy(source);
    EXPECT_EQ(copy.GetName().GetLength(), 33u);
    EXPECT_TRUE(copy.GetSecondName().IsEmpty());
    EXPECT_TRUE(copy.m_text.IsEmpty());
    EXPECT_EQ(copy.m_textColour, 0x123456u);
    EXPECT_EQ(copy.m_backColour, 0xFFFFFFu);
    EXPECT_EQ(copy.GetStoredValue(), 9);
    ASSERT_EQ(copy.GetProcessCount(), 1);
    copy.GetProcess(1)->SetName("changed");
    EXPECT_EQ(source.GetProcess(1)->GetName().str(), "first");

    source.m_text = ZD_String('t', 257);
    copy = source;
    EXPECT_EQ(copy.m_text.GetLength(), 257u);
    copy = copy;
    EXPECT_EQ(copy.GetProcessCount(), 1);
}

// The seventeenth AddProcess returns false, and the count stays at 16.
TEST(ZD_Material, HoldsAtMostSixteenProcesses) {
    MatlibEnv env;
    ZD_Material m(kLibrary);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(m.AddProcess(ZD_Process(kLibrary)));
    EXPECT_FALSE(m.AddProcess(ZD_Process(kLibrary)));
    EXPECT_EQ(m.GetProcessCount(), 16);
}

// Indexes count from 1. The indexes 0, -1, count+1 and 17 each give null, and the const and
// non-const GetProcess always return the same pointer.
TEST(ZD_Material, ProcessOutsideOneToTheCountIsNull) {
    MatlibEnv env;
    ZD_Material m(kLibrary);
    for (const char* name : {"first", "second", "third"}) {
        ZD_Process p(kLibrary);
        p.SetName(name);
        ASSERT_TRUE(m.AddProcess(p));
    }
    const int count = m.GetProcessCount();
    ASSERT_EQ(count, 3);
    const ZD_Material& constant = m;
    struct {
        int index;
        const char* name; // null: no process
    } cases[] = {
        {0, nullptr},  {count + 1, nullptr}, {-1, nullptr},
        {17, nullptr}, {1, "first"},         {count, "third"},
    };
    for (const auto& c : cases) {
        ZD_Process* process = m.GetProcess(c.index);
        const ZD_Process* read = constant.GetProcess(c.index);
        EXPECT_EQ(read, process) << c.index;
        if (c.name == nullptr) {
            EXPECT_EQ(process, nullptr) << c.index;
            continue;
        }
        ASSERT_NE(process, nullptr) << c.index;
        EXPECT_EQ(process->GetName().str(), c.name) << c.index;
    }
}

// A YAG primary gives processes 1 and 2 kinds 4 and 5, units 1 and 2, and frequencies 100 and
// 10000, the PPI and YAG Frequency minimums written elsewhere. CO2 gives kinds 1 and 2 with 100
// and 100. With only a secondary laser set, both stay at kind 0, unit 0 and frequency 0. Processes
// 3 to 16 are kind 3 with unit 0 in every case.
TEST(ZD_Material, DefaultMaterialFollowsThePrimaryLaser) {
    struct {
        const char* settings;
        int kind1, unit1, kind2, unit2;
        int frequency1, frequency2;
    } cases[] = {
        {"Lasertype_Prim=YAG\r\n", 4, 1, 5, 2, 100, 10000},
        {"Lasertype_Prim=CO2\r\n", 1, 1, 2, 2, 100, 100},
        {"Lasertype_Sec=YAG\r\n", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MatlibEnv env(c.settings);
        ZD_Material m = ZD_Material::CreateDefault();
        EXPECT_EQ(m.GetName().str(), "Standard");
        EXPECT_EQ(m.GetSecondName().str(), "Standard");
        EXPECT_FLOAT_EQ(m.GetThickness(), 2.0f);
        ASSERT_EQ(m.GetProcessCount(), 16);
        EXPECT_EQ(m.GetProcess(1)->GetKind(), c.kind1) << c.settings;
        EXPECT_EQ(m.GetProcess(1)->GetFrequencyUnit(), c.unit1) << c.settings;
        EXPECT_EQ(m.GetProcess(2)->GetKind(), c.kind2) << c.settings;
        EXPECT_EQ(m.GetProcess(2)->GetFrequencyUnit(), c.unit2) << c.settings;
        EXPECT_EQ(m.GetProcess(1)->GetFrequency(), c.frequency1) << c.settings;
        EXPECT_EQ(m.GetProcess(2)->GetFrequency(), c.frequency2) << c.settings;
        for (int i = 1; i <= 16; ++i) {
            const ZD_Process& p = *m.GetProcess(i);
            EXPECT_EQ(p.GetProcessNumber(), i);
            EXPECT_FLOAT_EQ(p.GetVelocity(), 10);
            EXPECT_FLOAT_EQ(p.GetPower(), 20);
            EXPECT_EQ(p.GetPasses(), 0);
            EXPECT_EQ(p.GetCorrLimit(), 0);
            if (i >= 3) {
                EXPECT_EQ(p.GetKind(), 3);
                EXPECT_EQ(p.GetFrequencyUnit(), 0);
            }
        }
    }
}

// The defaults are bounded by the settings. Thickness 2 is cut to ThicknessMax 1. Engrave power 20
// is raised to PowerGravMin 30, the PPI default is raised to 250, and CorrLimit 0 is raised to 5.
TEST(ZD_Material, DefaultMaterialTakesLimitsFromTheSettings) {
    MatlibEnv env(
        "Lasertype_Prim=CO2\r\n[LaserLimits_CO2]\r\nPowerGravMin=30\r\nPowerGravMax=90\r\n"
        "PPIMin=250\r\nPPIMax=900\r\n[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=1\r\n"
        "CorrLimitMin=5\r\nCorrLimitMax=10\r\n");
    ZD_Material m = ZD_Material::CreateDefault();
    EXPECT_FLOAT_EQ(m.GetThickness(), 1.0f);
    EXPECT_FLOAT_EQ(m.GetProcess(1)->GetPower(), 30);
    EXPECT_EQ(m.GetProcess(1)->GetFrequency(), 250);
    EXPECT_EQ(m.GetProcess(1)->GetCorrLimit(), 5);
}

} // namespace
