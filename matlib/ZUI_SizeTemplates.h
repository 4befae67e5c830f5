#pragma once

#include "matlib/ZD_SizeTemplate.h"

#include <vector>

class KX_ProfileFile;

// The list of size templates kept in [ZDSIZETEMPLATE] of the template file, in file order.
// Keys: SIZETEMPLATECOUNT, then SIZETEMPLATE[i].Name, .Height and .Width (millimetres) for i from
// 1. Writing replaces the whole section in one step: a reader sees the old list or the new one.
class ZUI_SizeTemplates {
public:
    static constexpr const char* kSection = "ZDSIZETEMPLATE";

    // A missing section gives an empty list; a missing name reads ":Template", a missing size 0.
    void Load(const KX_ProfileFile& file);
    // False, and the file unchanged, when the section cannot be written.
    bool Save(const KX_ProfileFile& file) const;

    // 1-based index of the first template with exactly this name; -1 when none.
    int Find(const ZD_String& name) const;
    int GetCount() const { return static_cast<int>(m_list.size()); }
    // 1-based.
    ZD_SizeTemplate& GetAt(int i) { return m_list[i - 1]; }
    const ZD_SizeTemplate& GetAt(int i) const { return m_list[i - 1]; }
    void Append(const ZD_SizeTemplate& t) { m_list.push_back(t); }
    void RemoveAt(int i) { m_list.erase(m_list.begin() + (i - 1)); }

private:
    std::vector<ZD_SizeTemplate> m_list;
};
