/*
 * Moves and copies files so that an existing target is never replaced. It tries a rename with the
 * no-replace flag first, then a hard link plus unlink where the file system lacks that flag, then
 * an exclusive create plus copy across file systems. Each path syncs the folder it changed once
 * the new name is in place. A failure after the target was made unlinks it again and restores the
 * errno of the step that failed.
 */
#include "platform/FileMove.h"

#include "platform/AtomicFile.h"
#include "platform/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Owns one descriptor and closes it when it leaves scope; copying is deleted so that it is closed
// only once.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failed close counts.
    bool Close() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a new or removed directory entry durable; a folder that cannot be opened is skipped, and
// the result of fsync is ignored.
void SyncFolder(const std::string& path) {
    Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

bool CopyInto(int in, int out) {
    // Reads up to 64 KiB at a time until end of file; an interrupted read is retried, and any
    // other read or write error ends the copy with false.
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            return false;
        }
    }
}

} // namespace

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
    // A FIFO under the name would hold the open until a writer comes: it is refused at once.
    Fd in(OpenRegularForReading(from));
    if (in.get() < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        return false;
    }
    // O_EXCL makes creation fail with EEXIST when the name exists; the new file takes the source's
    // permission bits.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0) {
        return false;
    }
    bool ok = CopyInto(in.get(), out.get()) && ::fsync(out.get()) == 0;
    // The errno of the copy or fsync is kept so that a failing close cannot hide it; Close is
    // evaluated first, so it runs even after a failed copy.
    int error = errno;
    ok = out.Close() && ok;
    if (!ok) {
        error = error != 0 ? error : errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    SyncFolder(to);
    return true;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolder(to);
        return true;
    }
    // EINVAL or ENOSYS means the flag or the call is not supported here; link then fails with
    // EEXIST when the target exists.
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: a hard link never replaces either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                int error = errno;
                ::unlink(to.c_str());
                errno = error;
                return false;
            }
            SyncFolder(to);
            return true;
        }
        // Only EXDEV, EPERM or EOPNOTSUPP from link fall through to copying; EEXIST and any other
        // error are returned.
        if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP) {
            return false;
        }
    } else if (errno != EXDEV) {
        return false;
    }
    // Another file system: copy, sync, then delete the source.
    if (!CopyFileNoReplace(from, to)) {
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    // Only the source's folder still needs syncing; the copy already synced the target's folder.
    SyncFolder(from);
    return true;
}

} // namespace platform
