// The settings files shipped in the program directory, loaded through the real code.
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"

#include "SettingsEnv.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using kxtest::SettingsEnv;

// The shipped files stay in the source tree; each test copies what it changes into its own
// folders.
const std::filesystem::path kData = std::filesystem::path(KORVEX_SOURCE_DIR) / "data";

// Lists the key names of a section. With a null key, the call fills the buffer with names
// separated by NUL characters and returns how many characters it used; the loop takes each name
// and steps past its terminator.
std::vector<std::string> Keys(const std::string& section, const std::string& file) {
    std::vector<char> buffer(1 << 16);
    unsigned n = platform::GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(),
                                                   unsigned(buffer.size()), file.c_str());
    std::vector<std::string> keys;
    for (unsigned i = 0; i < n;) {
        std::string key(buffer.data() + i);
        keys.push_back(key);
        i += unsigned(key.size()) + 1;
    }
    return keys;
}

// The shipped file becomes the settings file and is also copied unchanged to shipped.ini beside
// it, because the settings file is removed and rewritten below. Every key Save writes must then
// appear in the shipped copy, though the shipped copy may hold more.
TEST(ShippedSettings, EveryKeyThatIsReadIsThere) {
    SettingsEnv env;
    // overwrite_existing replaces any settings file the environment has made; the second copy has
    // no such option and needs the name shipped.ini to be free.
    std::filesystem::copy_file(kData / "KORVEX.INI", env.SettingsFile(),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string shipped = env.WindowsFile("shipped.ini").string();
    std::filesystem::copy_file(kData / "KORVEX.INI", shipped);
    {
        KX_Catalogue catalogue(env.ProgramDir());
        KX_Settings settings(catalogue, env.ProgramDir());
        settings.Load("KORVEX5.INI");
        EXPECT_EQ(settings.GetEngraverTypeNumber(), 2);
        EXPECT_EQ(TheWorkingArea().plateWidth, 759);
        EXPECT_GE(catalogue.GetLensList().GetCount(), 3);
        // Saving into an empty file writes every key that the holder reads.
        std::filesystem::remove(env.WindowsFile("KORVEX5.INI"));
        settings.Save("KORVEX5.INI");
    }
    for (const char* section : {"UserSetup", "AdvancedSetup"}) {
        const std::vector<std::string> shippedKeys = Keys(section, shipped);
        const std::set<std::string> present(shippedKeys.begin(), shippedKeys.end());
        for (const std::string& key : Keys(section, "KORVEX5.INI")) {
            if (key != "ApplicationPath") { // the program directory is recorded at start-up
                EXPECT_TRUE(present.count(key)) << section << " " << key;
            }
        }
    }
    // These tests have no fixture, so this one resets the global working area that Load changed.
    KX_WorkingArea::Reset();
}

TEST(ShippedSettings, EngraverTypesLensesAndLimits) {
    SettingsEnv env;
    std::filesystem::copy_file(kData / "KORVEX.INI", env.SettingsFile(),
                               std::filesystem::copy_options::overwrite_existing);
    KX_Catalogue catalogue(env.ProgramDir());
    const KX_EngraverTypeList& types = catalogue.GetEngraverTypeList();
    ASSERT_GE(types.GetCount(), 2);
    bool secondGeneration = false;
    // The list counts from 1 while the stored rows are numbered from 0, hence key i - 1. Each type
    // must format back to exactly the text stored in the file.
    for (int i = 1; i <= types.GetCount(); ++i) {
        const KX_EngraverType& t = types.GetAtIndex(i);
        const std::string stored =
            platform::GetProfileString("EngraverTypes", std::to_string(i - 1), "", "KORVEX5.INI");
        EXPECT_EQ(t.Format('/'), stored) << "written back as shipped";
        EXPECT_GT(t.GetWidth(), 0);
        EXPECT_GT(t.GetHeight(), 0);
        EXPECT_GT(t.GetStepSize(), 0);
        EXPECT_GT(t.GetMaxGraveVelocity(), 0);
        EXPECT_GT(t.GetMaxCutVelocity(), 0);
        EXPECT_LT(t.GetOffsetXRange().low, t.GetOffsetXRange().high);
        secondGeneration = secondGeneration || t.GetGeneration() == 2;
    }
    EXPECT_TRUE(secondGeneration);

    // Focal lengths are compared within 1e-6 rather than as exact doubles.
    std::set<double> focal;
    for (int i = 1; i <= catalogue.GetLensList().GetCount(); ++i)
        focal.insert(catalogue.GetLensList().GetAtIndex(i).GetFocalLengthInch());
    for (double inch : {1.5, 2.0, 2.5})
        EXPECT_TRUE(std::any_of(focal.begin(), focal.end(), [&](double f) {
            return std::abs(f - inch) < 1e-6;
        })) << inch;

    const char* keys[] = {"Thickness",   "Passes", "PowerGrav", "PowerCut", "VelocityGrav",
                          "VelocityCut", "PPI",    "Frequency", "CorrLimit"};
    // Every minimum and maximum of each limit must be present in all four sections and must not be
    // -1.
    for (const char* section :
         {"LaserLimits", "LaserLimits_CO2", "LaserLimits_YAG", "LaserLimits_XXX"})
        for (const char* key : keys)
            for (const char* end : {"Min", "Max"}) {
                std::string value = platform::GetProfileString(section, std::string(key) + end,
                                                               "<missing>", "KORVEX5.INI");
                EXPECT_NE(value, "<missing>") << section << " " << key << end;
                EXPECT_NE(value, "-1") << section << " " << key << end;
            }
    EXPECT_NE(platform::GetProfileString("LaserLimits", "MaxWidth", "", "KORVEX5.INI"), "");
}

// The template is read in place from the source tree. The RGB triples are joined into strings so
// that the set catches two processes sharing a colour, and an absent channel ends the test at
// once. Every size template from 1 to the count needs a non-empty name, height and width.
TEST(ShippedSettings, TemplateFileHasSixteenColoursAndSizes) {
    const std::string file = (kData / "KXTEMPLATE.INI").string();
    std::set<std::string> colours;
    for (int n = 1; n <= 16; ++n) {
        std::string rgb;
        for (const char* c : {"Red", "Green", "Blue"}) {
            std::string key = "ProcessColor[" + std::to_string(n) + "]." + c;
            std::string value = platform::GetProfileString("ProcessColor", key, "<missing>", file);
            ASSERT_NE(value, "<missing>") << key;
            rgb += value + ",";
        }
        colours.insert(rgb);
    }
    EXPECT_EQ(colours.size(), 16u) << "every process has a colour of its own";
    int count =
        platform::GetPrivateProfileInt("ZDSIZETEMPLATE", "SIZETEMPLATECOUNT", 0, file.c_str());
    ASSERT_GE(count, 2);
    for (int i = 1; i <= count; ++i)
        for (const char* field : {".Name", ".Height", ".Width"}) {
            std::string key = "SIZETEMPLATE[" + std::to_string(i) + "]" + field;
            EXPECT_NE(platform::GetProfileString("ZDSIZETEMPLATE", key, "", file), "") << key;
        }
}

} // namespace
