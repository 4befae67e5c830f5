/*
 * Decides where the bridge's socket lives and claims it. ClaimServer opens the private folder,
 * creates the lock file through the folder's descriptor, takes a non-blocking exclusive flock, and
 * only then removes a stale socket. The lock descriptor stays open in m_lockFd for the object's
 * life, so a second claim returns Claimed at once, and the lock ends with the object or its
 * process.
 */
#include "matrelay/MR_SocketFolder.h"

#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string MR_SocketFolder::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/korvex";
    // The fallback folder carries the effective uid, so each user gets a folder of their own.
    return "/tmp/korvex-" + std::to_string(geteuid());
}

MR_SocketFolder::MR_SocketFolder(std::string folder) : m_folder(std::move(folder)) {}

MR_SocketFolder::~MR_SocketFolder() {
    if (m_lockFd >= 0)
        close(m_lockFd);
}

MR_SocketFolder::Claim MR_SocketFolder::ClaimServer(std::string& error) {
    if (m_lockFd >= 0)
        return Claim::Claimed;
    const int folderFd = platform::OpenPrivateFolder(m_folder, error);
    if (folderFd < 0)
        return Claim::Failed;
    // Opening relative to the checked folder with O_NOFOLLOW keeps the lock file inside it and
    // fails when a link stands in its place.
    m_lockFd = openat(folderFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        error = SystemError(m_folder + "/" + kLockName);
        close(folderFd);
        return Claim::Failed;
    }
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock; any other error is reported as a
        // system failure.
        const bool busy = errno == EWOULDBLOCK;
        error = busy ? "another bridge serves on " + SocketPath()
                     : SystemError(m_folder + "/" + kLockName);
        close(m_lockFd);
        m_lockFd = -1;
        close(folderFd);
        return busy ? Claim::Busy : Claim::Failed;
    }
    // Nobody serves: a socket file here is what a dead bridge left.
    if (unlinkat(folderFd, kServerName, 0) != 0 && errno != ENOENT) {
        error = SystemError(SocketPath());
        close(folderFd);
        return Claim::Failed;
    }
    close(folderFd);
    return Claim::Claimed;
}
