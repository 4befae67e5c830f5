/*
 * Keeps the File menu's recent paths in memory and moves them to and from a profile section.
 * ReadList rebuilds the list from keys File1 to FileN, Add and Remove edit it, and WriteList
 * writes all N keys back. The list never holds an empty or repeated path or more than m_size
 * entries.
 */
#include "shellcore/KX_RecentFileList.h"

#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include <algorithm>

namespace {

// Keys count from one: index 0 gives "File1".
std::string KeyOf(int index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

void KX_RecentFileList::ReadList(const char* profile) {
    m_entries.clear();
    for (int i = 0; i < m_size; ++i) {
        std::string path = platform::GetProfileString(kSection, KeyOf(i), "", profile);
        // Empty values and repeats are skipped, so File1=a, File2=a yields one entry.
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

bool KX_RecentFileList::WriteList(const char* profile) const {
    platform::ProfileWriteBatch batch;
    bool ok = true;
    for (int i = 0; i < m_size; ++i) {
        std::string key = KeyOf(i);
        // Slots past the list get null, which the header says deletes their stale keys.
        const char* value = i < int(m_entries.size()) ? m_entries[i].c_str() : nullptr;
        // The write comes before && so that one failed key does not skip the rest.
        ok = platform::WritePrivateProfileString(kSection, key.c_str(), value, profile) && ok;
    }
    return batch.Commit() && ok;
}

void KX_RecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    // Dropping the old copy first moves a re-added path to the front: with [a,b,c], Add(b) gives
    // [b,a,c].
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (int(m_entries.size()) > m_size)
        m_entries.resize(m_size);
}

void KX_RecentFileList::Remove(int index) {
    if (index >= 0 && index < int(m_entries.size()))
        m_entries.erase(m_entries.begin() + index);
}
