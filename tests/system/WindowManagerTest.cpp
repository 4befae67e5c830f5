// The window manager the desktop tests start runs with the tests' own configuration: a user who
// runs the tests with an openbox of his own liking (the focus following the pointer, another
// theme) changes nothing of the desktop they see.
#include "WindowManager.h"
#include "TempDir.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

TEST(TestsWindowManager, RunsWithTheTestsConfigurationWhateverTheUsersIs) {
    kxtest::TempDir home;
    std::filesystem::create_directories(home.file("openbox"));
    kxtest::WriteFile(home.file("openbox/rc.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                      "  <focus><followMouse>yes</followMouse><focusDelay>0</focusDelay>"
                      "<underMouse>yes</underMouse></focus>\n"
                      "  <theme><name>Onyx</name></theme>\n"
                      "</openbox_config>\n");
    kxtest::ScopedEnv config("XDG_CONFIG_HOME", home.path().string());
    kxtest::X11Desktop desk;
    kxtest::WindowManager manager;
    ASSERT_TRUE(
        kxtest::WaitUntil([&] { return desk.WindowManager() != ""; }, std::chrono::seconds(30)))
        << "no window manager: the test runs on a real X server (QT_QPA_PLATFORM=xcb)";
    EXPECT_EQ(desk.RootText("_OB_CONFIG_FILE"), kxtest::WindowManager::ConfigFile());
    EXPECT_EQ(desk.RootText("_OB_THEME"), "Clearlooks");
}

} // namespace
