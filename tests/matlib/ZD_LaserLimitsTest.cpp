/*
 * Checks laser limits, language files and the template file against settings written by MatlibEnv.
 * ZD_LaserLimits reads a Min and a Max for a key from its section. Where a value is missing or -1,
 * it falls back to the general LaserLimits section, then clamps into that range, and it can read
 * through a ZD_LimitsCache. KX_LangFile chooses the language file from the Language setting and
 * sets the code page from that file's CHARSET. KX_TemplateIni reads and writes KXTEMPLATE.INI in
 * the program directory.
 */
#include "matlib/ZD_LaserLimits.h"
#include "matlib/KX_LangFile.h"
#include "matlib/KX_TemplateIni.h"
#include "platform/CodePage.h"

#include "MatlibEnv.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;

TEST(ZD_LaserLimits, ClampsFromTheSectionWithTheGeneralFallback) {
    // Chooses which of the three clamp overloads a case calls.
    enum Form { Double, Int, Short };
    struct Case {
        const char* name;
        const char* settings;
        const char* section;
        const char* key;
        Form form;
        double value;
        // The expected value is a double for every form, so integer results are compared after
        // widening.
        double expected;
    } cases[] = {
        {"own section wins",
         "[LaserLimits_CO2]\r\nPowerGravMax=80\r\n[LaserLimits]\r\nPowerGravMax=100\r\n",
         "LaserLimits_CO2", "PowerGrav", Double, 150, 80},
        {"-1 falls back",
         "[LaserLimits_CO2]\r\nPowerGravMax=-1\r\n[LaserLimits]\r\nPowerGravMax=100\r\n",
         "LaserLimits_CO2", "PowerGrav", Double, 150, 100},
        {"missing in the section falls back",
         "[LaserLimits]\r\nPowerGravMin=5\r\nPowerGravMax=90\r\n", "LaserLimits_YAG", "PowerGrav",
         Double, 1, 5},
        {"missing everywhere leaves the value", "", "LaserLimits_CO2", "PowerGrav", Double, 150,
         150},
        {"both -1 leaves the value", "[LaserLimits]\r\nPassesMin=-1\r\nPassesMax=-1\r\n",
         "LaserLimits", "Passes", Short, 7, 7},
        {"empty values are 0", "[LaserLimits]\r\nThicknessMin=\r\nThicknessMax=\r\n", "LaserLimits",
         "Thickness", Double, 3, 0},
        {"only a max", "[LaserLimits]\r\nThicknessMax=10\r\n", "LaserLimits", "Thickness", Double,
         12, 10},
        {"min above max, below min", "[LaserLimits]\r\nThicknessMin=10\r\nThicknessMax=5\r\n",
         "LaserLimits", "Thickness", Double, 3, 10},
        {"min above max, between", "[LaserLimits]\r\nThicknessMin=10\r\nThicknessMax=5\r\n",
         "LaserLimits", "Thickness", Double, 7, 5},
        {"min above max, above min", "[LaserLimits]\r\nThicknessMin=10\r\nThicknessMax=5\r\n",
         "LaserLimits", "Thickness", Double, 12, 5},
        {"below 0..100", "[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=100\r\n", "LaserLimits",
         "Thickness", Double, -3, 0},
        {"inside 0..100", "[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=100\r\n", "LaserLimits",
         "Thickness", Double, 50, 50},
        {"above 0..100", "[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=100\r\n", "LaserLimits",
         "Thickness", Double, 150, 100},
        {"integer limits truncate", "[LaserLimits]\r\nPPIMin=100.9\r\nPPIMax=999.9\r\n",
         "LaserLimits", "PPI", Int, 50, 100},
        {"integer max truncates", "[LaserLimits]\r\nPPIMin=100.9\r\nPPIMax=999.9\r\n",
         "LaserLimits", "PPI", Int, 2000, 999},
        {"short clamp", "[LaserLimits]\r\nPassesMin=1\r\nPassesMax=10\r\n", "LaserLimits", "Passes",
         Short, 20, 10},
        {"keys ignore letter case", "[laserlimits]\r\nppimax=300\r\n", "LaserLimits", "PPI", Int,
         400, 300},
        {"limit text not a number is 0", "[LaserLimits]\r\nPPIMax=abc\r\n", "LaserLimits", "PPI",
         Int, 400, 0},
    };
    // Each case gets a fresh environment with its own settings. In the min-above-max cases the max
    // is tested first: 3 is not above 5, so it rises to the min 10, while 7 and 12 are above 5 and
    // drop to 5. Empty limits read as 0, a text that is not a number also reads as 0, and 100.9
    // and 999.9 truncate to 100 and 999 for integers.
    for (const Case& c : cases) {
        MatlibEnv env(c.settings);
        ZD_LaserLimits limits;
        limits.SetSection(c.section);
        double got = 0;
        switch (c.form) {
        case Double:
            got = limits.ClampDouble(c.key, c.value);
            break;
        case Int:
            // The table's values are small whole numbers, so these narrowing casts are exact.
            got = limits.ClampInt(c.key, static_cast<int32_t>(c.value));
            break;
        case Short:
            got = limits.ClampShort(c.key, static_cast<int16_t>(c.value));
            break;
        }
        // The case name is streamed so that a failure shows which row broke.
        EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
    }
}

TEST(ZD_LaserLimits, ReadsMissingAsMinusOneAndEveryCallReadsTheFileAgain) {
    MatlibEnv env("[LaserLimits]\r\nPowerCutMax=100\r\n");
    ZD_LaserLimits limits;
    EXPECT_EQ(limits.GetFallback().str(), "LaserLimits");
    // Only a Max is written; the absent Min reads as -1.
    EXPECT_DOUBLE_EQ(limits.GetMax("PowerCut"), 100);
    EXPECT_DOUBLE_EQ(limits.GetMin("PowerCut"), -1);
    // 101 is above the max 100. With the min at -1 there is no lower bound to break, so 50 is in
    // range.
    EXPECT_TRUE(limits.IsOutOfRange("PowerCut", 101.0));
    EXPECT_FALSE(limits.IsOutOfRange("PowerCut", 50.0));
    // The next clamp drops from 100 to 60 with no reload call, so the limits keep no copy of what
    // they read.
    env.WriteSettings("[LaserLimits]\r\nPowerCutMax=60\r\n");
    EXPECT_DOUBLE_EQ(limits.ClampDouble("PowerCut", 80), 60);
    limits.SetSection("LaserLimits_CO2");
    // Changing the section leaves the fallback on the general section.
    EXPECT_EQ(limits.GetFallback().str(), "LaserLimits");
}

// Limits attached to a cache read each range once while it lives; copies and limits without
// the cache read the file on every call, and a write through the limits is seen at once.
TEST(ZD_LaserLimits, ACacheReadsEachRangeOnceAndCopiesLeaveIt) {
    MatlibEnv env("[LaserLimits]\r\nPowerCutMin=0\r\nPowerCutMax=100\r\n");
    ZD_LaserLimits plain;
    ZD_LaserLimits cached;
    {
        ZD_LimitsCache cache;
        cached.UseCache(&cache);
        // This first clamp fills the cache with the range 0..100.
        EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerCut", 150), 100);
        env.WriteSettings("[LaserLimits]\r\nPowerCutMin=0\r\nPowerCutMax=60\r\n");
        // The cached range still gives 100 after the file says 60, while the limits without a
        // cache read the new 60.
        EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerCut", 150), 100);
        EXPECT_DOUBLE_EQ(plain.ClampDouble("PowerCut", 150), 60);
        // Neither a copy nor an assignment carries the cache pointer, so both read the file and
        // get 60.
        ZD_LaserLimits copy(cached);
        EXPECT_DOUBLE_EQ(copy.ClampDouble("PowerCut", 150), 60);
        copy = cached;
        EXPECT_DOUBLE_EQ(copy.ClampDouble("PowerCut", 150), 60);

        // Another section is another range.
        cached.SetSection("LaserLimits_CO2");
        // LaserLimits_CO2 has no PowerCut entries, so the general section's current 60 applies; it
        // is read now because this range was not cached before.
        EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerCut", 150), 60);

        // A missing range is cached as missing until the limits write it.
        EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerGrav", 150), 150);
        // WriteRange updates the file and the cached entry together, so the next clamp sees 0..100
        // without rereading, and Setting confirms the file holds the new max.
        EXPECT_TRUE(cached.WriteRange("LaserLimits", "PowerGrav", "0", "100"));
        EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerGrav", 150), 100);
        EXPECT_EQ(env.Setting("LaserLimits", "PowerGravMax"), "100");
        // The cache is detached before it leaves scope, since `cached` outlives it.
        cached.UseCache(nullptr);
    }
    env.WriteSettings("[LaserLimits]\r\nPowerCutMin=0\r\nPowerCutMax=30\r\n");
    ZD_LimitsCache next;
    cached.UseCache(&next);
    // A new cache starts empty, so it reads the 30 written meanwhile.
    EXPECT_DOUBLE_EQ(cached.ClampDouble("PowerCut", 150), 30);
}

TEST(KX_LangFile, LanguageNumberChoosesTheFile) {
    struct {
        const char* settings;
        const char* file;
    } cases[] = {
        {"Language=3\r\n", "spanish.ini"},    {"", "english.ini"},
        {"Language=0\r\n", "german.ini"},     {"Language=7.9\r\n", "finnish.ini"},
        {"Language=8\r\n", "english.ini"},    {"Language=-1\r\n", "english.ini"},
        {"Language=1e12\r\n", "english.ini"},
    };
    // Here 0 gives german, 3 spanish, and 7 finnish, with 7.9 truncated to 7. The values 8, -1 and
    // 1e12 give english, as does a missing Language key.
    for (const auto& c : cases) {
        MatlibEnv env(c.settings);
        KX_LangFile lang;
        EXPECT_EQ(lang.GetFileName().str(), c.file) << c.settings;
        // The path is always the program directory followed by the chosen file name.
        EXPECT_EQ(lang.GetPath().str(), env.ProgramDir() + c.file);
    }
}

// The library's texts follow the code page of the language in the settings, which it reads
// itself: the manager's language reader sets only the manager's copy.
TEST(KX_LangFile, LanguageFileSetsTheLibrarysCodePage) {
    struct {
        const char* settings;
        const char* languageFile;
        const char* contents;
        const char* codePage;
    } cases[] = {
        {"Language=5\r\n", "japanese.ini", "[INI_INTERN]\r\nCHARSET=128\r\n", "CP932"},
        {"Language=6\r\n", "hungarian.ini", "[INI_INTERN]\r\nCHARSET=238\r\n", "CP1250"},
        {"Language=5\r\n", "japanese.ini", "[INI_INTERN]\r\nCHARSET=384\r\n", "CP932"},
        {"", "english.ini", "[INI_INTERN]\r\nCHARSET=1\r\n", "WINDOWS-1252"},
        {"", "english.ini", "[INI_INTERN]\r\nCHARSET=0\r\n", "CP850"},
        {"", "english.ini", "[INI_INTERN]\r\nCHARSET=2\r\n", "MACINTOSH"},
        {"Language=5\r\n", "japanese.ini", "[OTHER]\r\nA=1\r\n", "WINDOWS-1252"},
        {"Language=5\r\n", nullptr, nullptr, "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        // Each case starts from CP1251, so an expected code page cannot be left over from the
        // previous case. A language file without INI_INTERN, or no file at all, gives WINDOWS-1252
        // rather than keeping CP1251.
        platform::SetCodePage("CP1251");
        MatlibEnv env(c.settings);
        if (c.languageFile)
            kxtest::WriteFile(env.ProgramFile(c.languageFile), c.contents);
        // CHARSET 384 gives the same code page as 128.
        KX_LangFile::UseLanguageCodePage();
        EXPECT_EQ(platform::CurrentCodePage(), c.codePage) << c.settings << c.contents;
    }
    // Restores WINDOWS-1252 so later tests start from it.
    platform::SetCodePage("WINDOWS-1252");
}

TEST(KX_TemplateIni, ReadsAndWritesTheTemplateFileOfTheProgramDirectory) {
    MatlibEnv env;
    kxtest::WriteFile(env.ProgramFile("KXTEMPLATE.INI"), "[S]\r\nEmpty=\r\nValue=2.5\r\n");
    KX_TemplateIni templ;
    EXPECT_EQ(templ.GetPath().str(), env.ProgramDir() + "KXTEMPLATE.INI");
    // An empty value returns the default passed in (0 or 7), not a parsed zero.
    EXPECT_DOUBLE_EQ(templ.ReadDouble("S", "Empty", 0), 0);
    EXPECT_DOUBLE_EQ(templ.ReadDouble("S", "Empty", 7), 7);
    EXPECT_DOUBLE_EQ(templ.ReadDouble("S", "Value", 0), 2.5);
    EXPECT_EQ(templ.ReadString("S", "Missing", "dflt").str(), "dflt");
    EXPECT_TRUE(templ.WriteInt("S", "Count", 3));
    // WriteInt stores its number with six decimals, as "3.000000".
    EXPECT_EQ(templ.ReadString("S", "Count", "").str(), "3.000000");
}

// A decimal-comma locale in the process (the program that loads the library may set one):
// numbers are written with a point and read back as written, and a default stands as given.
TEST(KX_TemplateIni, NumbersAreWrittenAsTheyAreReadUnderAGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    MatlibEnv env;
    KX_TemplateIni templ;
    const struct {
        const char* key;
        double value;
        const char* text;
    } cases[] = {{"Width", 12.5, "12.500000"},
                 {"Offset", -0.25, "-0.250000"},
                 {"Big", 1e20, "100000000000000000000.000000"}};
    // Each number must be written with a point and read back exactly under the decimal-comma
    // locale; 1e20 is written out in full fixed notation.
    for (const auto& c : cases) {
        EXPECT_TRUE(templ.WriteDouble("S", c.key, c.value));
        EXPECT_EQ(templ.ReadString("S", c.key, "").str(), c.text);
        EXPECT_EQ(templ.ReadDouble("S", c.key, 0), c.value) << c.key;
    }
    // A missing key returns the default 0.5 unchanged by the locale.
    EXPECT_EQ(templ.ReadDouble("S", "Missing", 0.5), 0.5);
}

} // namespace
