/*
 * Resolves ini names to files on disk through a case-insensitive lookup: IniFindExisting tries the
 * name's own directory, then the Windows directory for a bare name only. IniWritePath and
 * IniReadFile both start from it, so reading and writing agree on which existing file a name
 * means.
 */
#include "foundation/IniDisk.h"

#include "platform/Directories.h"

#include <sys/stat.h>

namespace {

bool IsBareName(const std::string& name) {
    return name.find('/') == std::string::npos;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

std::string IniFindExisting(const std::string& name) {
    // The directory part keeps its trailing slash, so "conf/Lang.ini" gives dir "conf/" and leaf
    // "Lang.ini", while a bare name gives an empty dir and itself as the leaf.
    size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string path = platform::FindFileNoCase(dir, name.substr(dir.size()));
    if (Exists(path))
        return path;
    if (IsBareName(name)) {
        path = platform::FindFileNoCase(platform::WindowsDirectory(), name);
        if (Exists(path))
            return path;
    }
    return "";
}

std::string IniWritePath(const std::string& name) {
    std::string path = IniFindExisting(name);
    if (!path.empty())
        return path;
    return IsBareName(name) ? platform::WindowsDirectory() + name : name;
}

IniReadResult IniReadFile(const std::string& name, std::string& bytes) {
    std::string path = IniFindExisting(name);
    if (path.empty())
        return IniReadResult::Missing;
    struct stat st;
    IniReadResult read = platform::ReadWholeFile(path, bytes, &st);
    // A file cut short while it was read does not pass for the whole file.
    if (read == IniReadResult::Ok && bytes.size() < static_cast<size_t>(st.st_size))
        return IniReadResult::Failed;
    return read;
}
