#include "shell/CManagerApp.h"
#include "foundation/Charset.h"
#include "foundation/QLLangIni.h"
#include "jobs/KX_JobEnvironment.h"
#include "platform/Profile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace {

// A program directory of the test's own with the settings folder in it, and a start's command
// line.
struct AppFolders {
    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "windows"};
    int argc = 1;
    char name[8] = "manager";
    char* argv[2] = {name, nullptr};

    AppFolders() { std::filesystem::create_directories(dir.file("windows")); }
    void WriteSettings(const std::string& text) {
        kxtest::WriteFile(dir.file("windows/KORVEX5.INI"), text);
    }
};

} // namespace

TEST(CManagerApp, StartsInTheProgramDirectoryInTheLanguageOfTheSettings) {
    AppFolders folders;
    kxtest::TempDir& dir = folders.dir;
    kxtest::ScopedEnv data("XDG_DATA_HOME", dir.str() + "data");
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/english.ini",
                               dir.file("english.ini"));
    {
        CManagerApp app(folders.argc, folders.argv);
        EXPECT_EQ(CManagerApp::GetApp(), &app);
        std::string path;
        app.GetApplicationPath(path);
        EXPECT_EQ(path, dir.str());

        // Settings that name no language start the manager in English.
        folders.WriteSettings("[Status]\r\nRunning=0\r\n");
        ASSERT_TRUE(app.InitInstance());
        std::string euro = "\x80";
        CharsetWinToDos(euro.data());
        EXPECT_EQ(euro, "\xb2") << "the code-page tables are built";
        EXPECT_EQ(TheLangIni().GetLanguage(), QLLangIni::kEnglish);
        EXPECT_EQ(TheLangIni().GetLanguageFileName(), dir.str() + "english.ini");
        EXPECT_EQ(TheLangIni().GetText("INFOS", "I_TRANS_NO_JOBS"),
                  "The plate holds no jobs to send.");
        EXPECT_EQ(app.ExitInstance(), 0);

        folders.WriteSettings("[Status]\r\nRunning=0\r\n[AdvancedSetup]\r\nLanguage=7\r\n");
        kxtest::WriteFile(dir.file("finnish.ini"), "[STRINGS]\r\nS_YES=Kyll\xe4\r\n");
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(TheLangIni().GetLanguage(), 7);
        EXPECT_EQ(app.GetSettings().GetLanguage(), 7);
        EXPECT_EQ(TheLangIni().GetText("STRINGS", "S_YES"), "Kyll\xe4");
        // The catalogue made sure "Standard" exists.
        EXPECT_NE(app.GetCatalogue().FindMaterial("Standard"), nullptr);
        app.GetSettings().SetLayerCount(3);
        // Jobs read the application's settings and catalogue.
        const KX_JobEnvironment& jobs = KX_JobEnvironment::Current();
        EXPECT_EQ(jobs.GetLayerCount(), 3);
        EXPECT_EQ(jobs.FindMaterial("Standard"), app.GetCatalogue().FindMaterial("Standard"));
        EXPECT_EQ(jobs.GetDefaultMaterial(), &app.GetCatalogue().GetDefaultMaterial());
        uint8_t levels[25];
        int count = 0;
        jobs.GetLevelTable(2, levels, count);
        EXPECT_EQ(count, 24);
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(platform::GetProfileString("UserSetup", "LayerCount", "", "KORVEX5.INI"), "3");
        EXPECT_EQ(platform::GetProfileString("AdvancedSetup", "ApplicationPath", "", "KORVEX5.INI"),
                  dir.str());
    }
    EXPECT_EQ(CManagerApp::GetApp(), nullptr);
    EXPECT_EQ(KX_JobEnvironment::Current().GetDefaultMaterial(), nullptr) << "the neutral one";
}

TEST(CManagerApp, AnExitBeforeTheSettingsWereLoadedKeepsTheFile) {
    AppFolders folders;
    folders.WriteSettings("[Status]\r\nRunning=1\r\n[UserSetup]\r\nLayerCount=9\r\n");
    {
        CManagerApp app(folders.argc, folders.argv);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(platform::GetProfileString("UserSetup", "LayerCount", "", "KORVEX5.INI"), "9");
}

// Qt's application object sets the process locale from the environment; the catalogue it is
// built with still reads the settings' numbers with a decimal point.
TEST(CManagerApp, TheCatalogueReadsNumbersWithAPointInAnyLocale) {
    AppFolders folders;
    kxtest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // As at a program's start: the process takes its locale from the environment (the first
    // application object of a process does this).
    if (std::setlocale(LC_ALL, "") == nullptr || std::localeconv()->decimal_point[0] != ',') {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "this machine has no German locale";
    }
    folders.WriteSettings("[Status]\r\nRunning=0\r\n[LENSTYPES]\r\nLensCount=1\r\n0=50.8\r\n");
    {
        CManagerApp app(folders.argc, folders.argv);
        EXPECT_DOUBLE_EQ(app.GetCatalogue().GetLens(0).GetFocalLength(), 50.8);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    std::setlocale(LC_ALL, "C");
}
