#pragma once

#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// A material as the print driver asks for it: the speed and power of its engraving and cutting
// processes.
struct RelayMaterial {
    std::string name;
    double engraveSpeed = 0;
    double engravePower = 0;
    double cutSpeed = 0;
    double cutPower = 0;
};

// The folders of one bridge test, set in this process's environment (and so in the bridges it
// starts): the Windows directory with the settings file and the driver's ini file, the program
// directory that the settings name (where the material file lies) and a private runtime folder.
class RelayEnv {
public:
    RelayEnv();

    std::filesystem::path WindowsDir() const { return m_dir.path() / "windows"; }
    std::filesystem::path MaterialDir() const { return m_dir.path() / "program"; }
    std::filesystem::path RuntimeDir() const { return m_dir.path() / "runtime"; }
    std::filesystem::path Path(const std::string& name) const { return m_dir.path() / name; }
    std::string SocketPath() const;

    // The CO2 material file with exactly these materials, in order (none: an empty file).
    void WriteMaterials(const std::vector<RelayMaterial>& materials) const;
    // KORVEX95.INI holding [ThunkStuff] with these lines, replaced as a whole.
    void WriteDriverSection(const std::vector<std::string>& lines) const;
    // The lines of [ThunkStuff] in the driver's ini file, in file order.
    std::vector<std::string> DriverSection() const;

private:
    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_windir;
    std::unique_ptr<ScopedEnv> m_runtime;
};

} // namespace kxtest
