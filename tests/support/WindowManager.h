#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace kxtest {

// A window manager (openbox) on the X server the test runs on, for the life of the object, as a
// user's desktop has one: it places, maps and focuses the windows, so that keys sent through the
// server reach the window the user would type into. It runs with the tests' own configuration
// (support/openbox-rc.xml), never with the one of the user who runs the tests; or with the one
// that KORVEX_OPENBOX_CONFIG names, as the desktop tests' second run names openbox's stock
// configuration, which a new user's desktop has (its own title font, among others). Nothing is
// started on the offscreen platform.
class WindowManager {
public:
    static std::string ConfigFile() {
        const char* chosen = std::getenv("KORVEX_OPENBOX_CONFIG");
        if (chosen != nullptr && *chosen != '\0')
            return chosen;
        return std::string(KORVEX_SOURCE_DIR) + "/tests/support/openbox-rc.xml";
    }

    WindowManager() {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform == nullptr || std::string(platform) != "xcb")
            return;
        const std::filesystem::path ready = m_dir.file("ready");
        m_process = std::make_unique<ChildProcess>(
            "/usr/bin/openbox",
            std::vector<std::string>{"--sm-disable", "--config-file", ConfigFile(), "--startup",
                                     "touch " + ready.string()},
            ChildProcess::Environment{}, m_dir.file("openbox.err").string());
        // It runs the start-up command once it manages the screen.
        if (!WaitUntil([&] { return std::filesystem::exists(ready) || !m_process->Running(); },
                       std::chrono::seconds(60)) ||
            !std::filesystem::exists(ready))
            ADD_FAILURE() << "openbox did not start: " << m_process->Describe() << "\n"
                          << ReadFile(m_dir.file("openbox.err"));
    }

private:
    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_process; // killed with the object
};

} // namespace kxtest
