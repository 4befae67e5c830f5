#include "components/store/QardoFileCalls.h"

#include <cerrno>
#include <unistd.h>

namespace {

const QardoFileCalls kSystemCalls = {::pwrite, ::fdatasync, ::unlink};
QardoFileCalls g_calls = kSystemCalls;

} // namespace

const QardoFileCalls& QardoGetFileCalls() {
    return g_calls;
}

void QardoSetFileCalls(const QardoFileCalls* calls) {
    g_calls = calls ? *calls : kSystemCalls;
}

bool QardoWriteFile(int fd, const void* buffer, size_t n, uint64_t at) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t put = g_calls.pwrite(fd, bytes + done, n - done, off_t(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

int QardoSyncFile(int fd) {
    return g_calls.fdatasync(fd);
}

int QardoUnlinkFile(const char* path) {
    return g_calls.unlink(path);
}
