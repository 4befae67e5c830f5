/*
 * Sets up the folders and environment for one bridge test and writes the files the bridge reads
 * from them. The constructor creates the Windows, program and runtime folders, points
 * KORVEX_WINDIR and XDG_RUNTIME_DIR at them through the ScopedEnv members, and writes KORVEX5.INI
 * naming the program folder. WriteMaterials and WriteDriverSection replace the material file and
 * the driver's ini file whole, each through a sibling ".next" file that is renamed into place.
 * DriverSection reads the section back through the platform profile call.
 */
#include "RelayEnv.h"

#include "matlib/ZD_MaterialFile.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/Profile.h"

#include <stdexcept>

namespace kxtest {

namespace {

// Written beside and renamed into place, so that a reader never sees it half-written and sees
// a new file even when size and time stay the same.
void ReplaceFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path next = path.string() + ".next";
    WriteFile(next, bytes);
    std::filesystem::rename(next, path);
}

} // namespace

RelayEnv::RelayEnv() {
    std::filesystem::create_directories(WindowsDir());
    std::filesystem::create_directories(MaterialDir());
    // create_directory is enough here because the line above already made the parent. The runtime
    // folder is then limited to its owner.
    std::filesystem::create_directory(RuntimeDir());
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    m_windir = std::make_unique<ScopedEnv>("KORVEX_WINDIR", WindowsDir().string());
    m_runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", RuntimeDir().string());
    // ApplicationPath keeps a trailing "/", and every line ends in CRLF as in the other ini file.
    ReplaceFile(WindowsDir() / "KORVEX5.INI",
                "[AdvancedSetup]\r\nApplicationPath=" + MaterialDir().string() + "/\r\n");
}

std::string RelayEnv::SocketPath() const {
    return MR_SocketFolder().SocketPath();
}

void RelayEnv::WriteMaterials(const std::vector<RelayMaterial>& materials) const {
    const std::filesystem::path path = MaterialDir() / "KXMaterial.dat";
    const std::filesystem::path next = path.string() + ".next";
    // Removes any leftover ".next" file first, so the file holds only the materials given here.
    std::filesystem::remove(next);
    {
        ZD_MaterialFile file;
        file.SetFileName(next.string().c_str());
        file.Open();
        for (const RelayMaterial& m : materials) {
            file.Append();
            file.SetName(m.name.c_str());
            // Process index 0 is engraving and index 1 is cutting.
            file.SetSpeed(0, m.engraveSpeed);
            file.SetPower(0, m.engravePower);
            file.SetSpeed(1, m.cutSpeed);
            file.SetPower(1, m.cutPower);
            // Each material is saved as it is appended. A failed save throws before the rename, so
            // the real material file is left as it was.
            if (!file.Save())
                throw std::runtime_error("cannot write the material file");
        }
        // The destructor would compact the file: closing leaves it as written.
        file.Close();
    }
    // A single rename swaps in the finished file.
    std::filesystem::rename(next, path);
}

void RelayEnv::WriteDriverSection(const std::vector<std::string>& lines) const {
    std::string text = "[ThunkStuff]\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    ReplaceFile(WindowsDir() / "KORVEX95.INI", text);
}

std::vector<std::string> RelayEnv::DriverSection() const {
    char buffer[8192];
    platform::GetPrivateProfileSection("ThunkStuff", buffer, sizeof buffer, "KORVEX95.INI");
    std::vector<std::string> lines;
    // The profile call returns each line NUL-terminated and ends the list with an empty string.
    // Each step skips the last line taken plus its NUL, so an empty section gives an empty vector.
    for (const char* p = buffer; *p; p += lines.back().size() + 1)
        lines.emplace_back(p);
    return lines;
}

} // namespace kxtest
