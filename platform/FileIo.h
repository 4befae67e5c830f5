#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Positioned file I/O that carries on after interrupted and partial transfers. Header-only, so
// that code without the rest of the platform layer (the record store) can use it too.
namespace platform {

// Reads n bytes at byte offset `at`: the number read, fewer only where the file ends; -1 on an
// error.
inline ssize_t ReadAt(int fd, void* buffer, size_t n, uint64_t at) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, bytes + done, n - done, off_t(at + done));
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

// Writes n bytes at byte offset `at`: false when they could not all be written.
inline bool WriteAt(int fd, const void* buffer, size_t n, uint64_t at) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(fd, bytes + done, n - done, off_t(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

} // namespace platform
