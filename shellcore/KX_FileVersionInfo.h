#pragma once

#include <cstdint>
#include <string>

// The version block of a module. Only this program's own executable carries one (from the
// build's project version); any other module reports none.
class KX_FileVersionInfo {
public:
    static constexpr uint32_t kSignature = 0xFEEF04BD;

    // True when the module is the running program (by its file name, with or without ".exe")
    // and its version block was read.
    bool Create(const std::string& module);
    // The value of a string ("CompanyName", "FileVersion", ...), empty when missing.
    std::string GetString(const std::string& name) const;
    // The file version: the most significant part's high and low words, then the least
    // significant part's.
    uint32_t GetFileVersionMS() const { return m_versionMS; }
    uint32_t GetFileVersionLS() const { return m_versionLS; }
    uint32_t GetSignature() const { return m_signature; }
    uint16_t GetLanguage() const { return m_language; }
    uint16_t GetCodePage() const { return m_codePage; }

private:
    bool m_read = false;
    uint32_t m_signature = 0;
    uint32_t m_versionMS = 0;
    uint32_t m_versionLS = 0;
    uint16_t m_language = 0;
    uint16_t m_codePage = 1252;
};
