/*
 * Wraps the platform registry calls for one open key per object and keeps each call's result code
 * in m_lastError for GetLastError. Create closes any key already held before opening the new one,
 * and the destructor closes too, so reopening never leaves a handle behind. Every value call first
 * checks for an open key. KX_ProductRegKey builds its path under the program's base path from up
 * to two optional parts and opens it under HKEY_LOCAL_MACHINE through Create.
 */
#include "foundation/KX_RegKey.h"

#include <cstring>
#include <vector>

namespace {
// The buffer a value is read into, with its terminating NUL.
constexpr std::uint32_t kValueBuffer = 512;
} // namespace

bool KX_RegKey::Create(platform::HKEY root, const std::string& path) {
    Close();
    platform::HKEY key = nullptr;
    m_lastError = platform::RegCreateKeyEx(root, path.c_str(), &key);
    // On failure m_key stays null, so later calls fail softly and return false or empty.
    if (m_lastError != platform::ERROR_SUCCESS)
        return false;
    m_key = key;
    return true;
}

void KX_RegKey::Close() {
    if (m_key) {
        platform::RegCloseKey(m_key);
        m_key = nullptr;
    }
}

bool KX_RegKey::SetString(const std::string& name, const std::string& text) {
    if (!m_key)
        return false;
    m_lastError = platform::RegSetValueEx(m_key, name.c_str(), platform::REG_SZ,
                                          reinterpret_cast<const unsigned char*>(text.c_str()),
                                          std::uint32_t(text.size()));
    return m_lastError == platform::ERROR_SUCCESS;
}

std::string KX_RegKey::GetString(const std::string& name) {
    if (!m_key)
        return "";
    std::vector<unsigned char> buffer(kValueBuffer, 0);
    // The size given is one byte less than the zero-filled buffer, so a value that fills the
    // allowed size still ends in a NUL.
    std::uint32_t size = kValueBuffer - 1;
    std::uint32_t type = 0;
    m_lastError = platform::RegQueryValueEx(m_key, name.c_str(), &type, buffer.data(), &size);
    // A value of any type other than REG_SZ reads as empty, just like a missing value.
    if (m_lastError != platform::ERROR_SUCCESS || type != platform::REG_SZ)
        return "";
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

bool KX_RegKey::DeleteValue(const std::string& name) {
    if (!m_key)
        return false;
    m_lastError = platform::RegDeleteValue(m_key, name.c_str());
    return m_lastError == platform::ERROR_SUCCESS;
}

bool KX_RegKey::DeleteKey(const std::string& subKey) {
    if (!m_key)
        return false;
    m_lastError = platform::RegDeleteKey(m_key, subKey.c_str());
    return m_lastError == platform::ERROR_SUCCESS;
}

KX_ProductRegKey::KX_ProductRegKey(const std::string& part1, const std::string& part2) {
    Open(part1, part2);
}

bool KX_ProductRegKey::Open(const std::string& part1, const std::string& part2) {
    // Empty parts are skipped, so no doubled backslash appears: ("Trace", "") gives the base path
    // plus \Trace.
    std::string path = "SOFTWARE\\Zelk";
    if (!part1.empty())
        path += "\\" + part1;
    if (!part2.empty())
        path += "\\" + part2;
    m_extraPath = path;
    return Create(platform::HKEY_LOCAL_MACHINE, path);
}
