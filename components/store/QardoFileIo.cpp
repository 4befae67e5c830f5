/*
 * Positioned read and write loops over pread and pwrite. Each retries calls interrupted by a
 * signal and resumes after short transfers until all n bytes have moved, the file ends, or an
 * error stops it.
 */
#include "components/store/QardoFileIo.h"

#include <cerrno>
#include <unistd.h>

ssize_t QardoReadAt(int fd, unsigned char* buffer, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, buffer + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

bool QardoWriteAt(int fd, const unsigned char* buffer, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(fd, buffer + done, n - done, off_t(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, because retrying it could loop forever.
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}
