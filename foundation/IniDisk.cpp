#include "foundation/IniDisk.h"

#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? IniReadResult::Missing : IniReadResult::Failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return IniReadResult::Failed;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == bytes.size() ? IniReadResult::Ok : IniReadResult::Failed;
}
