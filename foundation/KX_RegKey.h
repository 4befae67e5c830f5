#pragma once

#include "platform/Registry.h"

#include <string>

// A registry key, open or closed, and the result of its last registry call. Fails softly: a
// call without an open key does nothing and reports false; a value that cannot be read reads
// as the empty text.
class KX_RegKey {
public:
    KX_RegKey() = default;
    virtual ~KX_RegKey() { Close(); }
    KX_RegKey(const KX_RegKey&) = delete;
    KX_RegKey& operator=(const KX_RegKey&) = delete;

    // Opens the key below `root`, creating it when missing.
    bool Create(platform::HKEY root, const std::string& path);
    void Close();
    bool IsOpen() const { return m_key != nullptr; }

    bool SetString(const std::string& name, const std::string& text);
    // At most 511 characters; empty when missing or unreadable.
    std::string GetString(const std::string& name);
    bool DeleteValue(const std::string& name);
    bool DeleteKey(const std::string& subKey);

    long GetLastError() const { return m_lastError; }

private:
    platform::HKEY m_key = nullptr;
    long m_lastError = platform::ERROR_SUCCESS;
};

// A key below the program's own path HKEY_LOCAL_MACHINE\SOFTWARE\Zelk, opened (or created) at
// construction: "SOFTWARE\Zelk", then "\" + part1 and "\" + part2 when they are not empty.
class KX_ProductRegKey : public KX_RegKey {
public:
    explicit KX_ProductRegKey(const std::string& part1 = "", const std::string& part2 = "");
    bool Open(const std::string& part1, const std::string& part2);

private:
    std::string m_extraPath;
};
