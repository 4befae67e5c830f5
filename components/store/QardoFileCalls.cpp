#include "components/store/QardoFileCalls.h"

#include "components/store/Qardo.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const QardoFileCalls kSystemCalls = {::pwrite, ::fdatasync, ::unlink};
QardoFileCalls g_calls = kSystemCalls;
// Why the last call failed, for the user.
std::string g_failure;

} // namespace

const QardoFileCalls& QardoGetFileCalls() {
    return g_calls;
}

void QardoSetFileCalls(const QardoFileCalls* calls) {
    g_calls = calls ? *calls : kSystemCalls;
}

void QardoNoteFileFailure(const char* doing, int error) {
    g_failure = std::string(doing) + " (" + std::strerror(error) + ")";
}

const char* QardoGetFileFailure() {
    return g_failure.c_str();
}

void QardoClearFileFailure() {
    g_failure.clear();
}

bool QardoWriteFile(int fd, const void* buffer, size_t n, uint64_t at) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t put = g_calls.pwrite(fd, bytes + done, n - done, off_t(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            QardoNoteFileFailure("writing to the disk failed", put < 0 ? errno : ENOSPC);
            return false;
        }
        done += size_t(put);
    }
    return true;
}

int QardoSyncFile(int fd) {
    const int rc = g_calls.fdatasync(fd);
    if (rc != 0)
        QardoNoteFileFailure("the disk could not confirm that it holds what was written", errno);
    return rc;
}

// A delete that fails fails no operation (the file is used on or rolled back), so it is no
// reason to tell.
int QardoUnlinkFile(const char* path) {
    return g_calls.unlink(path);
}
