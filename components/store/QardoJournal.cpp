#include "components/store/QardoJournal.h"

#include "components/store/QardoFileCalls.h"
#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"
#include "platform/ByteOrder.h"
#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Header: "KXJ1", the committed size (8 bytes); entries: block (4), old bytes (2048), check (4).
constexpr char kMagic[4] = {'K', 'X', 'J', '1'};
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kEntrySize = 4 + kQardoBlockSize + 4;

uint32_t Check(const unsigned char* p, size_t n) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

// A new or deleted directory entry reaches the disk.
void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QardoJournal::~QardoJournal() {
    Detach();
}

void QardoJournal::Attach(const std::string& volumePath, int volumeFd, uint64_t committedSize) {
    Detach();
    m_path = PathOf(volumePath);
    m_volumeFd = volumeFd;
    m_committed = committedSize;
    m_saved.assign(size_t((committedSize + kQardoBlockSize - 1) / kQardoBlockSize), false);
}

int16_t QardoJournal::Protect(const uint32_t* blocks, size_t count) {
    if (count == 0)
        return 0;
    // The journal exists before the first write after a commit, even one that only appends:
    // rolling back then cuts the volume to its committed size. Its header and first entries
    // reach the disk with one sync: until that sync no block of the volume has been touched, so
    // a journal torn before it rolls back to exactly what the volume still holds.
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A journal that a failed delete left behind holds the entries of an older transaction:
        // they are cut off on the disk before any new entry could be read in their place.
        if (m_fd >= 0 && m_stale) {
            if (QardoSyncFile(m_fd) != 0) {
                Drop();
                return QARDO_E_IO;
            }
            m_stale = false;
        }
        unsigned char header[kHeaderSize];
        std::memcpy(header, kMagic, 4);
        PutBE32(header + 4, uint32_t(m_committed >> 32));
        PutBE32(header + 8, uint32_t(m_committed));
        if (m_fd < 0 || !QardoWriteFile(m_fd, header, kHeaderSize, 0)) {
            Drop();
            return QARDO_E_IO;
        }
        m_end = kHeaderSize;
        m_syncedEnd = 0;
        m_unsynced = true;
        m_folderSynced = false;
    }
    for (size_t i = 0; i < count; ++i) {
        uint32_t block = blocks[i];
        if (block >= m_saved.size() || m_saved[block])
            continue;
        unsigned char entry[kEntrySize] = {};
        PutBE32(entry, block);
        if (platform::ReadAt(m_volumeFd, entry + 4, kQardoBlockSize,
                             uint64_t(block) * kQardoBlockSize) < 0)
            return QARDO_E_IO;
        PutBE32(entry + 4 + kQardoBlockSize, Check(entry, 4 + kQardoBlockSize));
        // Entries follow the last whole one: bytes of a failed append (a full disk) are cut
        // off, as a roll-back stops at the first entry that does not check.
        if (!QardoWriteFile(m_fd, entry, kEntrySize, m_end)) {
            if (::ftruncate(m_fd, off_t(m_end)) != 0)
                DropUnsynced();
            return QARDO_E_IO;
        }
        m_end += kEntrySize;
        m_saved[block] = true;
        m_unsyncedBlocks.push_back(block);
        m_unsynced = true;
    }
    // Whatever an earlier call wrote and could not sync is synced now too.
    if (m_unsynced) {
        if (QardoSyncFile(m_fd) != 0) {
            // What a failed sync leaves on the disk is unknown: the entries since the last good
            // sync are written again, and their blocks are not overwritten until then.
            DropUnsynced();
            return QARDO_E_IO;
        }
        m_unsynced = false;
        m_syncedEnd = m_end;
        m_unsyncedBlocks.clear();
    }
    if (!m_folderSynced) {
        SyncFolderOf(m_path);
        m_folderSynced = true;
    }
    return 0;
}

void QardoJournal::DropUnsynced() {
    // Before its first sync no block has been overwritten: the journal starts again whole.
    if (m_syncedEnd == 0) {
        Drop();
        return;
    }
    for (uint32_t block : m_unsyncedBlocks)
        m_saved[block] = false;
    m_unsyncedBlocks.clear();
    m_unsynced = false;
    // A tail that cannot be cut off is overwritten entry by entry; its whole entries hold the
    // committed bytes of blocks that were not overwritten, so rolling them back changes nothing.
    [[maybe_unused]] const bool cut = ::ftruncate(m_fd, off_t(m_syncedEnd)) == 0;
    m_end = m_syncedEnd;
}

void QardoJournal::Drop() {
    Detach();
    QardoUnlinkFile(m_path.c_str());
    for (uint32_t block : m_unsyncedBlocks)
        m_saved[block] = false;
    m_unsyncedBlocks.clear();
    m_unsynced = false;
    m_end = 0;
    m_syncedEnd = 0;
}

int16_t QardoJournal::Commit(uint64_t size) {
    int16_t rc = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        if (QardoUnlinkFile(m_path.c_str()) != 0 && errno != ENOENT) {
            rc = QARDO_E_IO;
            m_stale = true;
        } else {
            SyncFolderOf(m_path);
        }
    }
    // The volume is synced: its blocks are committed whether the journal went or not. One left
    // behind by a failed delete is replaced whole by the next transaction's first entries, and
    // a crash before then rolls back to the commit before this one, never to a mix.
    m_committed = size;
    m_saved.assign(size_t((size + kQardoBlockSize - 1) / kQardoBlockSize), false);
    m_unsyncedBlocks.clear();
    m_unsynced = false;
    m_end = 0;
    m_syncedEnd = 0;
    return rc;
}

void QardoJournal::Detach() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int16_t QardoJournal::Recover(const std::string& volumePath, int volumeFd) {
    std::string path = PathOf(volumePath);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? int16_t(0) : int16_t(QARDO_E_IO);
    unsigned char header[kHeaderSize];
    bool ok = true;
    if (platform::ReadAt(fd, header, kHeaderSize, 0) == ssize_t(kHeaderSize) &&
        std::memcmp(header, kMagic, 4) == 0) {
        uint64_t committed = uint64_t(GetBE32(header + 4)) << 32 | GetBE32(header + 8);
        // The volume only grows after a commit: a committed size beyond its end is a damaged
        // header, and applying it would stretch the volume to that size. It stays for a look.
        struct stat volume;
        if (::fstat(volumeFd, &volume) != 0 || committed > uint64_t(volume.st_size)) {
            ::close(fd);
            return QARDO_E_IO;
        }
        // Complete entries only: a torn last entry was never followed by its overwrite.
        unsigned char entry[kEntrySize];
        for (uint64_t at = kHeaderSize;
             ok && platform::ReadAt(fd, entry, kEntrySize, at) == ssize_t(kEntrySize);
             at += kEntrySize) {
            if (GetBE32(entry + 4 + kQardoBlockSize) != Check(entry, 4 + kQardoBlockSize))
                break;
            uint64_t offset = uint64_t(GetBE32(entry)) * kQardoBlockSize;
            uint64_t length = committed > offset ? committed - offset : 0;
            length = length < kQardoBlockSize ? length : kQardoBlockSize;
            ok = platform::WriteAt(volumeFd, entry + 4, size_t(length), offset);
        }
        ok = ok && ::ftruncate(volumeFd, off_t(committed)) == 0 && ::fdatasync(volumeFd) == 0;
    }
    // A journal without a whole header was made before any block was overwritten.
    ::close(fd);
    if (!ok)
        return QARDO_E_IO;
    ::unlink(path.c_str());
    SyncFolderOf(path);
    return 0;
}
