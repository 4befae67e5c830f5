#pragma once

#include <string>

// An exclusive advisory lock on a folder, held for the life of the object. Every
// read-modify-write of a settings or ini file takes the lock of the file's folder, so that the
// manager and the bridge program never write over each other's changes. The lock dies with the
// process that holds it. Two locks of one folder conflict within one process too: never nest
// them. When the folder cannot be opened no lock is held and the write that follows fails
// on its own.
namespace platform {

class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

} // namespace platform
