/*
 * Reads and writes the size-template list as numbered keys of one profile section; Find matches
 * names exactly, and GetAt counts from 1.
 */
#include "matlib/ZUI_SizeTemplates.h"

#include "matlib/KX_ProfileFile.h"
#include "matlib/ZUI_Units.h"
#include "platform/NumericLocale.h"
#include "platform/Profile.h"

#include <cstdio>
#include <string>

namespace {

ZD_String Key(int i, const char* field) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "SIZETEMPLATE[%d].%s", i, field);
    return buffer;
}

std::string Millimetres(double value) {
    // 12.3456 mm is rounded to 12.346 before formatting.
    return platform::FormatDecimal("%f", ZUI_RoundTo(value, 3));
}

} // namespace

void ZUI_SizeTemplates::Load(const KX_ProfileFile& file) {
    m_list.clear();
    const double count = file.ReadDouble(kSection, "SIZETEMPLATECOUNT", 0);
    // A count that is not above 0, is 1e6 or more, or is NaN reads as no templates; 3.7 loads 3.
    const long n = count > 0 && count < 1e6 ? static_cast<long>(count) : 0;
    for (int i = 1; i <= n; ++i) {
        m_list.emplace_back(file.ReadString(kSection, Key(i, "Name"), ":Template"),
                            file.ReadDouble(kSection, Key(i, "Width"), 0),
                            file.ReadDouble(kSection, Key(i, "Height"), 0));
    }
}

bool ZUI_SizeTemplates::Save(const KX_ProfileFile& file) const {
    // Builds the section as key=value strings, each ended by a zero byte, with one more zero
    // ending the list.
    std::string data = "SIZETEMPLATECOUNT=" + std::to_string(m_list.size());
    data += '\0';
    int i = 1;
    for (const ZD_SizeTemplate& t : m_list) {
        for (const std::string& line : {Key(i, "Name").str() + "=" + t.m_name.str(),
                                        Key(i, "Height").str() + "=" + Millimetres(t.m_height),
                                        Key(i, "Width").str() + "=" + Millimetres(t.m_width)}) {
            data += line;
            data += '\0';
        }
        ++i;
    }
    data += '\0';
    return platform::WritePrivateProfileSection(kSection, data.c_str(), file.GetPath().c_str());
}

int ZUI_SizeTemplates::Find(const ZD_String& name) const {
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].m_name == name)
            return static_cast<int>(i) + 1;
    }
    return -1;
}
