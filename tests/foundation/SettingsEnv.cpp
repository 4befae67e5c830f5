/*
 * Sets up a temporary Windows directory and program directory for one test, copies the template
 * INI from the source tree into the program directory, and points the two environment variables at
 * them. The settings file is then written and read by bare name through the Windows directory.
 */
#include "SettingsEnv.h"

#include "platform/Profile.h"

namespace kxtest {

SettingsEnv::SettingsEnv()
    : m_windir(m_dir.path() / "windows"), m_progdir(m_dir.path() / "program") {
    std::filesystem::create_directories(m_windir);
    std::filesystem::create_directories(m_progdir);
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/KXTEMPLATE.INI",
                               m_progdir / "KXTEMPLATE.INI");
    m_winEnv = std::make_unique<ScopedEnv>("KORVEX_WINDIR", m_windir.string());
    m_progEnv = std::make_unique<ScopedEnv>("KORVEX_PROGDIR", m_progdir.string());
}

void SettingsEnv::WriteSettings(const std::string& text) const {
    WriteFile(WindowsFile("KORVEX5.INI"), text);
}

std::string SettingsEnv::Setting(const std::string& section, const std::string& key) const {
    return platform::GetProfileString(section, key, "<missing>", "KORVEX5.INI");
}

} // namespace kxtest
