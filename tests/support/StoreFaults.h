#pragma once

// Faults of the record store's file calls on the files a test names: a full disk that cuts a
// write off after some bytes, a sync that fails and loses what it should have written, a delete
// that fails. Header-only: only programs that link the store include it.
#include "components/store/QardoFileCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

namespace kxtest {

class StoreFaults {
public:
    StoreFaults() {
        Self() = this;
        static const QardoFileCalls calls = {&Write, &Sync, &Unlink};
        QardoSetFileCalls(&calls);
    }
    ~StoreFaults() {
        QardoSetFileCalls(nullptr);
        Self() = nullptr;
    }
    StoreFaults(const StoreFaults&) = delete;
    StoreFaults& operator=(const StoreFaults&) = delete;

    // Writes to `path` ("" for every file) stop with "no space left" once `bytesLeft` more bytes
    // have been written.
    void FailWrites(const std::string& path, uint64_t bytesLeft) {
        m_writePath = path;
        m_writesArmed = true;
        m_bytesLeft = bytesLeft;
    }
    // After `passing` more syncs of `path` ("" for every file) the next `count` fail; with
    // `lose`, each also loses what was written since the file's last good sync (the file is cut
    // back to its size then; what a file held before the store first wrote to it counts as
    // synced).
    void FailSyncs(const std::string& path, int count, bool lose, int passing = 0) {
        m_syncPath = path;
        m_syncsLeft = count;
        m_syncsPassing = passing;
        m_lose = lose;
    }
    // The next `count` deletes of `path` fail.
    void FailUnlinks(const std::string& path, int count) {
        m_unlinkPath = path;
        m_unlinksLeft = count;
    }
    // The disk works again.
    void Clear() {
        m_writesArmed = false;
        m_syncsLeft = 0;
        m_syncsPassing = 0;
        m_unlinksLeft = 0;
    }
    // Calls that failed so far, and the syncs among them.
    int failures = 0;
    int syncFailures = 0;

private:
    static StoreFaults*& Self() {
        static StoreFaults* self = nullptr;
        return self;
    }
    static bool Names(int fd, const std::string& path) {
        if (path.empty())
            return true;
        struct stat open {
        }, named{};
        return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }
    // A file's size at its last good sync: what it held before the store first wrote to it,
    // and never more than it holds now (a cut or a new file under a used inode number).
    void NoteSize(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return;
        auto synced = m_syncedSize.find(st.st_ino);
        if (synced == m_syncedSize.end())
            m_syncedSize[st.st_ino] = st.st_size;
        else if (synced->second > st.st_size)
            synced->second = st.st_size;
    }
    static ssize_t Write(int fd, const void* buffer, size_t n, off_t at) {
        StoreFaults* f = Self();
        f->NoteSize(fd);
        if (!f->m_writesArmed || !Names(fd, f->m_writePath))
            return ::pwrite(fd, buffer, n, at);
        if (f->m_bytesLeft == 0) {
            ++f->failures;
            errno = ENOSPC;
            return -1;
        }
        size_t part = n < f->m_bytesLeft ? n : size_t(f->m_bytesLeft);
        ssize_t put = ::pwrite(fd, buffer, part, at);
        if (put > 0)
            f->m_bytesLeft -= uint64_t(put);
        return put;
    }
    static int Sync(int fd) {
        StoreFaults* f = Self();
        f->NoteSize(fd);
        struct stat st {};
        ::fstat(fd, &st);
        const bool armed = f->m_syncsLeft > 0 && Names(fd, f->m_syncPath);
        if (armed && f->m_syncsPassing > 0) {
            --f->m_syncsPassing;
        } else if (armed) {
            --f->m_syncsLeft;
            ++f->failures;
            ++f->syncFailures;
            if (f->m_lose && ::ftruncate(fd, f->m_syncedSize[st.st_ino]) != 0)
                return -1;
            errno = EIO;
            return -1;
        }
        int rc = ::fdatasync(fd);
        if (rc == 0)
            f->m_syncedSize[st.st_ino] = st.st_size;
        return rc;
    }
    static int Unlink(const char* path) {
        StoreFaults* f = Self();
        if (f->m_unlinksLeft > 0 && (f->m_unlinkPath.empty() || f->m_unlinkPath == path)) {
            --f->m_unlinksLeft;
            ++f->failures;
            errno = EACCES;
            return -1;
        }
        return ::unlink(path);
    }

    std::string m_writePath, m_syncPath, m_unlinkPath;
    bool m_writesArmed = false;
    uint64_t m_bytesLeft = 0;
    int m_syncsLeft = 0;
    int m_syncsPassing = 0;
    bool m_lose = false;
    int m_unlinksLeft = 0;
    std::map<ino_t, off_t> m_syncedSize;
};

} // namespace kxtest
