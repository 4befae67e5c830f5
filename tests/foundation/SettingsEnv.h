#pragma once

#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kxtest {

// A Windows directory and a program directory of their own for one test; the program directory
// holds the shipped template file.
class SettingsEnv {
public:
    SettingsEnv();

    std::filesystem::path WindowsFile(const std::string& name) const { return m_windir / name; }
    std::filesystem::path ProgramFile(const std::string& name) const { return m_progdir / name; }
    std::string ProgramDir() const { return m_progdir.string() + "/"; }
    void WriteSettings(const std::string& text) const;
    // A value of the settings file ("<missing>" when absent).
    std::string Setting(const std::string& section, const std::string& key) const;

private:
    TempDir m_dir;
    std::filesystem::path m_windir;
    std::filesystem::path m_progdir;
    std::unique_ptr<ScopedEnv> m_winEnv;
    std::unique_ptr<ScopedEnv> m_progEnv;
};

} // namespace kxtest
