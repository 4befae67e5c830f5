#include "foundation/KX_Exception.h"
#include "platform/Profile.h"
#include "shellcore/KX_SettingsImport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SettingsImport : public ::testing::Test {
protected:
    kxtest::TempDir dir;
    // Members are initialised in declaration order, so dir already exists when its path feeds the
    // environment variable and both file names.
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    std::string target = dir.str() + "win/KORVEX5.INI";
    std::string source = dir.str() + "KORVEX.INI";

    // The win folder has to exist before a test writes the target file into it.
    void SetUp() override { std::filesystem::create_directories(dir.file("win")); }
    std::string Value(const std::string& section, const std::string& key) {
        return platform::GetProfileString(section, key, "<none>", "KORVEX5.INI");
    }
};

TEST_F(SettingsImport, CopiesTheFiveSectionsWholeAndLeavesTheOthers) {
    // A [UserSetup] far longer than the 4095 bytes a single read once took.
    std::string longSection = "[UserSetup]\r\n";
    // Each line is "KeyN=" plus 20 letters plus CRLF, 27 to 29 bytes, so 400 of them make about 11
    // KB.
    for (int i = 0; i < 400; ++i)
        longSection += "Key" + std::to_string(i) + "=" + std::string(20, 'a' + i % 26) + "\r\n";
    kxtest::WriteFile(source, longSection + "[AdvancedSetup]\r\nLanguage=0\r\n"
                                            "[LENSTYPES]\r\nLensCount=1\r\n0=50.8\r\n"
                                            "[Status]\r\nRunning=7\r\n"
                                            "[Other]\r\nFromSource=1\r\n");
    kxtest::WriteFile(target, "[Status]\r\nRunning=1\r\n"
                              "[UserSetup]\r\nOnlyInTarget=1\r\nKey0=old\r\n"
                              "[LaserLimits]\r\nPowerGravMax=100\r\n"
                              "[EngraverTypes]\r\nEngraverCount=3\r\n"
                              "[JobLog]\r\nPassword=secretpassword\r\n"
                              "[Mine]\r\nKeep=yes\r\n");
    KX_SettingsImport::CopySections(source, "KORVEX5.INI");

    // The letter cycles with i % 26; for Key399, 399 % 26 = 9 gives twenty 'j', proving the very
    // last line was copied.
    EXPECT_EQ(Value("UserSetup", "Key0"), std::string(20, 'a'));
    EXPECT_EQ(Value("UserSetup", "Key399"), std::string(20, 'a' + 399 % 26)) << "the last key";
    EXPECT_EQ(Value("UserSetup", "OnlyInTarget"), "<none>") << "the section is replaced whole";
    EXPECT_EQ(Value("AdvancedSetup", "Language"), "0");
    // The source spells the section [LENSTYPES], yet it is found under LensTypes, so the section
    // names match regardless of case.
    EXPECT_EQ(Value("LensTypes", "0"), "50.8");
    // Sections the source lacks end up empty; the rest of the file stays.
    EXPECT_EQ(Value("LaserLimits", "PowerGravMax"), "<none>");
    EXPECT_EQ(Value("EngraverTypes", "EngraverCount"), "<none>");
    EXPECT_EQ(Value("Status", "Running"), "1");
    EXPECT_EQ(Value("JobLog", "Password"), "secretpassword");
    EXPECT_EQ(Value("Mine", "Keep"), "yes");
    EXPECT_EQ(Value("Other", "FromSource"), "<none>");
    // Every line of the file is whole.
    std::string text = kxtest::ReadFile(target);
    // Reads the raw file so a line cut off mid-value would show, which a profile lookup might
    // hide.
    EXPECT_NE(text.find("Key399=" + std::string(20, 'a' + 399 % 26) + "\r\n"), std::string::npos);
}

TEST_F(SettingsImport, ABadSourceChangesNothing) {
    const std::string before = "[Status]\r\nRunning=1\r\n[UserSetup]\r\nLayerCount=4\r\n";
    struct Case {
        const char* what;
        std::string content; // empty: no file at all
    };
    const Case cases[] = {{"missing", ""},
                          {"no settings sections", "[Other]\r\nA=1\r\n"},
                          {"binary", std::string("\x00\x01\x02garbage", 10)}};
    for (const Case& c : cases) {
        // Each case rewrites the target and removes any source first, so no case sees a file left
        // behind by the one before.
        kxtest::WriteFile(target, before);
        std::filesystem::remove(source);
        if (!c.content.empty())
            kxtest::WriteFile(source, c.content);
        try {
            KX_SettingsImport::CopySections(source, "KORVEX5.INI");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), kx_code::kImportFailed) << c.what;
            // The error's detail must name the source path, whatever the failure was.
            EXPECT_NE(e.GetDetail().find(source), std::string::npos) << c.what;
        }
        EXPECT_EQ(kxtest::ReadFile(target), before) << c.what;
    }
}

} // namespace
