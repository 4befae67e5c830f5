#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The file calls through which the volume and its journal change the disk. Tests put failing
// calls in place to see what a full disk, a failed sync or a failed delete leaves behind.
struct QardoFileCalls {
    ssize_t (*pwrite)(int fd, const void* buffer, size_t n, off_t at);
    int (*fdatasync)(int fd);
    int (*unlink)(const char* path);
};

// The calls in use: the system's unless a test has replaced them.
const QardoFileCalls& QardoGetFileCalls();
// Replaces the calls; null puts the system's back.
void QardoSetFileCalls(const QardoFileCalls* calls);

// Writes n bytes at byte offset `at` through the calls in use, carrying on after interrupted
// and partial transfers: false when they could not all be written.
bool QardoWriteFile(int fd, const void* buffer, size_t n, uint64_t at);
int QardoSyncFile(int fd);
int QardoUnlinkFile(const char* path);
// A write or sync failed: `doing` says what, in words for the user, and the system's error why
// (QardoGetFileFailure). The calls above note their own failures.
void QardoNoteFileFailure(const char* doing, int error);
