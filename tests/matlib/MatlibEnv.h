#pragma once

#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kxtest {

// A Windows directory and a program directory of their own for one test, with a settings file
// KORVEX5.INI whose [AdvancedSetup] ApplicationPath names the program directory.
class MatlibEnv {
public:
    // `settings` is appended to the settings file after the [AdvancedSetup] section header and
    // its ApplicationPath line.
    explicit MatlibEnv(const std::string& settings = "");

    std::filesystem::path SettingsFile() const { return m_windir / "KORVEX5.INI"; }
    std::string ProgramDir() const { return m_progdir.string() + "/"; }
    std::filesystem::path ProgramFile(const std::string& name) const { return m_progdir / name; }
    void WriteSettings(const std::string& settings) const;
    // The settings file exactly as given.
    void WriteRawSettings(const std::string& text) const;
    // A value of the settings file as the profile functions read it ("<missing>" when absent).
    std::string Setting(const std::string& section, const std::string& key) const;

private:
    TempDir m_dir;
    std::filesystem::path m_windir;
    std::filesystem::path m_progdir;
    std::unique_ptr<ScopedEnv> m_winEnv;
    std::unique_ptr<ScopedEnv> m_progEnv;
};

} // namespace kxtest
