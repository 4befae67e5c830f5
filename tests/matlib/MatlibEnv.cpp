/*
 * Gives each test a windows folder and a program folder inside its temporary directory, points
 * KORVEX_WINDIR and KORVEX_PROGDIR at them while the environment lives, and writes the settings
 * file at once. Setting reads a value back through the profile reader.
 */
#include "MatlibEnv.h"

#include "platform/Profile.h"

namespace kxtest {

MatlibEnv::MatlibEnv(const std::string& settings)
    : m_windir(m_dir.path() / "windows"), m_progdir(m_dir.path() / "program") {
    std::filesystem::create_directories(m_windir);
    std::filesystem::create_directories(m_progdir);
    m_winEnv = std::make_unique<ScopedEnv>("KORVEX_WINDIR", m_windir.string());
    m_progEnv = std::make_unique<ScopedEnv>("KORVEX_PROGDIR", m_progdir.string());
    WriteSettings(settings);
}

void MatlibEnv::WriteSettings(const std::string& settings) const {
    // ProgramDir ends in a slash, so the ApplicationPath written here does too.
    WriteRawSettings("[AdvancedSetup]\r\nApplicationPath=" + ProgramDir() + "\r\n" + settings);
}

void MatlibEnv::WriteRawSettings(const std::string& text) const {
    WriteFile(SettingsFile(), text);
}

std::string MatlibEnv::Setting(const std::string& section, const std::string& key) const {
    return platform::GetProfileString(section, key, "<missing>", "Korvex5.ini");
}

} // namespace kxtest
