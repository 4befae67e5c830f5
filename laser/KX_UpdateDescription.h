#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An update description ("*.kvu", normally "Update2.kvu"): an ini file whose [Firmware] section
// lists the firmware and parameter files (Filecount, File[0] ...) and the flash start address.
// The files lie in the description's folder or below it: names are relative, '\' and '/' both
// separate folders, and each part is found ignoring letter case. Absolute names, "..", and a name
// that matches two files differing only in case are refused.
//
// Failures: Resolve throws KX_Exception kx_code::kRefusedName (key "E_DOWNLOAD_FAILED", detail
// naming the entry) for a refused name; a name that finds no file resolves to its path as written,
// and opening it fails later with kx_code::kFirmwareFileOpen.
class KX_UpdateDescription {
public:
    static constexpr size_t kMaxText = 255;

    // What a file of a type-4 update is, by its upper-cased name.
    enum Kind { Firmware, Parameter, Boot };

    struct Entry {
        std::string name; // as listed, upper-cased, at most 255 characters
        std::string path; // found in the description's folder
    };

    // Reads the description (a missing file or key gives the defaults: no files). A Filecount
    // above the number of keys in [Firmware] lists only that many names (one of them empty).
    static KX_UpdateDescription Load(const std::string& path);

    const std::string& GetFolder() const { return m_folder; }
    const std::vector<std::string>& GetNames() const { return m_names; }
    int GetCount() const { return int(m_names.size()); }
    const std::string& GetStartAddress() const { return m_startAddress; }

    // The file an entry names, relative to `folder`; throws as said above.
    static std::string Resolve(const std::string& folder, const std::string& name);
    Entry GetEntry(int index) const;

    // The name's last part up to its first '.', and what follows that '.'.
    static std::string Title(const std::string& name);
    static Kind Classify(const std::string& upperName);

    // The flash start address: "0x" and at least five hex digits give every digit's value;
    // any other text programs nothing (false, address 0). Throws kx_code::kBadAddress
    // ("E_DOWNLOAD_FAILED") for digits that do not fit the four address bytes.
    static bool ParseStartAddress(const std::string& text, uint32_t& address);

private:
    std::string m_folder;
    std::vector<std::string> m_names;
    std::string m_startAddress;
};
