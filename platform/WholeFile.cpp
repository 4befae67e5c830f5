/*
 * Opens files with O_NONBLOCK so that FIFOs and devices never hold up the open, checks with fstat
 * that the descriptor is a regular file, and then clears the flag. ReadWholeFile builds on this,
 * sizing its buffer from fstat and reading on until read returns 0.
 */
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularForReading(const std::string& path, bool noFollow) {
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // EISDIR tells a directory from the other kinds, which get ENODEV; ReadWholeFile maps both
        // to NotRegular.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        close(fd);
        errno = error;
        return -1;
    }
    // A regular file never blocks; the flag goes so that the reader's loops see plain reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string DescribeNonRegular(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return "";
    return S_ISDIR(st.st_mode) ? "is a directory" : "is no regular file";
}

FileRead ReadWholeFile(const std::string& path, std::string& bytes, struct stat* status) {
    int fd = OpenRegularForReading(path);
    if (fd < 0) {
        // ENOTDIR, a component of the path that is no directory, counts as nothing being there.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead::Missing;
        return errno == EISDIR || errno == ENODEV ? FileRead::NotRegular : FileRead::Failed;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok) {
            // Example: a file of 100 bytes that grew to 150 fills the 100, the buffer then grows
            // to 4196 and the next read brings 50; a read of 0 ends the loop and the resize keeps
            // 150.
            if (done == bytes.size())
                bytes.resize(bytes.size() + 4096); // the file may have grown since fstat
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    // close may change errno, so the error of a failed read is kept across it for the caller.
    const int error = errno;
    close(fd);
    errno = error;
    if (ok && status)
        *status = st;
    return ok ? FileRead::Ok : FileRead::Failed;
}

} // namespace platform
