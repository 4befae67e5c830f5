#pragma once

#include <string>
#include <vector>

// The recent-file list of the File menu: the newest path first, each path once, at most a fixed
// number; kept in section "Recent File List" of the program profile as File1, File2, ...
class KX_RecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";

    explicit KX_RecentFileList(int size) : m_size(size) {}

    // Paths missing from the profile are skipped; the list is cut to its size.
    void ReadList(const char* profile);
    // Writes every entry and deletes the keys of entries that are gone. False when the file
    // could not be written.
    bool WriteList(const char* profile) const;

    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return m_size; }
    const std::vector<std::string>& GetEntries() const { return m_entries; }

private:
    int m_size;
    std::vector<std::string> m_entries;
};
