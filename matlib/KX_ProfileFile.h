#pragma once

#include "matlib/ZD_String.h"

#include <utility>

// One ini file read and written through the profile functions: a bare name means the Windows
// directory, a path is used as it stands. The settings, template and language readers are
// this with the way they find their file.
class KX_ProfileFile {
public:
    explicit KX_ProfileFile(ZD_String path = ZD_String()) : m_path(std::move(path)) {}

    ZD_String ReadString(const ZD_String& section, const ZD_String& key,
                         const ZD_String& defaultValue) const;
    double ReadDouble(const ZD_String& section, const ZD_String& key, double defaultValue) const;
    bool WriteString(const ZD_String& section, const ZD_String& key, const ZD_String& value) const;
    bool WriteDouble(const ZD_String& section, const ZD_String& key, double value) const;
    const ZD_String& GetPath() const { return m_path; }

protected:
    ZD_String m_path;
};
