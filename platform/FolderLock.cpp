/*
 * Takes an exclusive flock on the folder's descriptor, retrying when a signal interrupts the wait,
 * and releases it by closing that descriptor.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FolderLock::FolderLock(const std::string& folder)
    : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd >= 0)
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        close(m_fd); // releases the lock
}

} // namespace platform
