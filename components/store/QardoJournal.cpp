#include "components/store/QardoJournal.h"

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
        unsigned char header[kHeaderSize];
        std::memcpy(header, kMagic, 4);
        PutBE32(header + 4, uint32_t(m_committed >> 32));
        PutBE32(header + 8, uint32_t(m_committed));
        if (m_fd < 0 || !platform::WriteAt(m_fd, header, kHeaderSize, 0)) {
            Detach();
            ::unlink(m_path.c_str());
            return QARDO_E_IO;
        }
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
        off_t end = ::lseek(m_fd, 0, SEEK_END);
        if (end < 0 || !platform::WriteAt(m_fd, entry, kEntrySize, uint64_t(end)))
            return QARDO_E_IO;
        m_saved[block] = true;
        m_unsynced = true;
    }
    // Whatever an earlier call wrote and could not sync is synced now too.
    if (m_unsynced) {
        if (::fdatasync(m_fd) != 0)
            return QARDO_E_IO;
        m_unsynced = false;
    }
    if (!m_folderSynced) {
        SyncFolderOf(m_path);
        m_folderSynced = true;
    }
    return 0;
}

int16_t QardoJournal::Commit(uint64_t size) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            return QARDO_E_IO;
        SyncFolderOf(m_path);
    }
    m_committed = size;
    m_saved.assign(size_t((size + kQardoBlockSize - 1) / kQardoBlockSize), false);
    return 0;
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
