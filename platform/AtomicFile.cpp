#include "platform/AtomicFile.h"

#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Creates a temporary file beside `target` with the given mode, which the kernel narrows by
// the umask (and a default ACL) as for any new file; the process umask is never touched, since
// another thread creating a file meanwhile would get it wide open.
int CreateTemporary(const std::string& folder, const std::string& name, mode_t mode,
                    std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%08x", static_cast<long>(getpid()),
                      static_cast<unsigned>(now) ^ (counter.fetch_add(1) * 2654435761u));
        temp = folder + "/." + name + suffix;
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file the user may not write stays as it is, although its folder would let the rename
// replace it: a read-only settings file is an administrator's lock. The super-user passes every
// access check, so a file that grants writing to nobody is read-only for it too, as a file with
// the read-only attribute is for everyone.
bool MayWrite(const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteFileAtomically(
        path, [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write) {
    return WriteFileAtomically(path, write, LinkUse::Follow);
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         LinkUse links) {
    std::string target = path;
    struct stat st;
    if (links == LinkUse::Follow && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            target = resolved;
    }
    bool exists =
        (links == LinkUse::Follow ? stat(target.c_str(), &st) : lstat(target.c_str(), &st)) == 0;
    // A directory, FIFO or device under the name is someone else's: it is not replaced.
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : ENODEV;
        return false;
    }
    if (exists && !MayWrite(target, st))
        return false;
    std::string folder = FolderOf(target);
    std::string name = target.substr(target.rfind('/') + 1);
    std::string temp;
    // A replaced file keeps its permissions; the temporary one is private until then.
    int fd = CreateTemporary(folder, name, exists ? 0600 : 0666, temp);
    if (fd < 0)
        return false;
    bool ok = (!exists || fchmod(fd, st.st_mode & 07777) == 0) && write(fd) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The rename itself must reach the disk too.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace platform
