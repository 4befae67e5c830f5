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

// Header: "KXJ1", the committed size (8 bytes). Entries follow one another:
// - old bytes: block (4), the block's bytes (2048), check (4);
// - commit: kCommitMark (4), the volume's new size (8), count n (4), n times block (4) and the
//   check of the bytes written there (8), check (4).
constexpr char kMagic[4] = {'K', 'X', 'J', '1'};
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kEntrySize = 4 + kQardoBlockSize + 4;
constexpr uint32_t kCommitMark = 0xFFFFFFFF;
constexpr uint32_t kCommitHead = 4 + 8 + 4;
constexpr uint32_t kCommitItem = 4 + 8;
// A journal past this size is deleted at the next commit, and the one after begins a new one.
constexpr uint64_t kRestartBytes = 4u << 20;

uint32_t Check(const unsigned char* p, size_t n) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

// The check of a whole block's bytes, eight bytes at a time.
uint64_t BlockCheck(const unsigned char* p) {
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < kQardoBlockSize; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    return hash;
}

void PutBE64(unsigned char* p, uint64_t v) {
    PutBE32(p, uint32_t(v >> 32));
    PutBE32(p + 4, uint32_t(v));
}

uint64_t GetBE64(const unsigned char* p) {
    return uint64_t(GetBE32(p)) << 32 | GetBE32(p + 4);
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
    m_unsyncedBlocks.clear();
    m_written.clear();
}

int16_t QardoJournal::Begin() {
    // The journal exists before the first write after a commit, even one that only appends:
    // rolling back then cuts the volume to its committed size. Its header and first entries
    // reach the disk with one sync: until that sync no block of the volume has been touched, so
    // a journal torn before it rolls back to exactly what the volume still holds.
    if (m_fd >= 0)
        return 0;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        QardoNoteFileFailure("the journal beside it could not be made", errno);
    unsigned char header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    PutBE64(header + 4, m_committed);
    if (m_fd < 0 || !QardoWriteFile(m_fd, header, kHeaderSize, 0)) {
        Drop();
        return QARDO_E_IO;
    }
    m_end = kHeaderSize;
    m_syncedEnd = 0;
    m_unsynced = true;
    m_folderSynced = false;
    return 0;
}

int16_t QardoJournal::AppendOldBytes(uint32_t block) {
    unsigned char entry[kEntrySize] = {};
    PutBE32(entry, block);
    if (platform::ReadAt(m_volumeFd, entry + 4, kQardoBlockSize,
                         uint64_t(block) * kQardoBlockSize) < 0)
        return QARDO_E_IO;
    PutBE32(entry + 4 + kQardoBlockSize, Check(entry, 4 + kQardoBlockSize));
    // Entries follow the last whole one: bytes of a failed append (a full disk) are cut off, as
    // a roll-back stops at the first entry that does not check.
    if (!QardoWriteFile(m_fd, entry, kEntrySize, m_end)) {
        if (::ftruncate(m_fd, off_t(m_end)) != 0)
            DropUnsynced();
        return QARDO_E_IO;
    }
    m_end += kEntrySize;
    m_saved[block] = true;
    m_unsyncedBlocks.push_back(block);
    m_unsynced = true;
    return 0;
}

int16_t QardoJournal::SyncEntries() {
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

int16_t QardoJournal::Protect(const uint32_t* blocks, size_t count) {
    if (count == 0)
        return 0;
    if (Begin() != 0)
        return QARDO_E_IO;
    for (size_t i = 0; i < count; ++i)
        if (!IsSaved(blocks[i]) && AppendOldBytes(blocks[i]) != 0)
            return QARDO_E_IO;
    return SyncEntries();
}

void QardoJournal::NoteWritten(uint32_t block, const unsigned char* image) {
    m_written[block] = BlockCheck(image);
}

int16_t QardoJournal::PrepareCommit(const uint32_t* overwrite, size_t count, uint64_t size) {
    if (Begin() != 0)
        return QARDO_E_IO;
    for (size_t i = 0; i < count; ++i)
        if (!IsSaved(overwrite[i]) && AppendOldBytes(overwrite[i]) != 0)
            return QARDO_E_IO;
    std::vector<unsigned char> entry(kCommitHead + m_written.size() * kCommitItem + 4);
    PutBE32(entry.data(), kCommitMark);
    PutBE64(entry.data() + 4, size);
    PutBE32(entry.data() + 12, uint32_t(m_written.size()));
    unsigned char* item = entry.data() + kCommitHead;
    for (const auto& [block, check] : m_written) {
        PutBE32(item, block);
        PutBE64(item + 4, check);
        item += kCommitItem;
    }
    PutBE32(item, Check(entry.data(), entry.size() - 4));
    m_commitAt = m_end;
    if (!QardoWriteFile(m_fd, entry.data(), entry.size(), m_end)) {
        DropUnsynced();
        return QARDO_E_IO;
    }
    m_end += entry.size();
    m_unsynced = true;
    return SyncEntries();
}

bool QardoJournal::WithdrawCommit() {
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(m_commitAt)) != 0)
        return false;
    m_end = m_syncedEnd = m_commitAt;
    return true;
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

void QardoJournal::Commit(uint64_t size) {
    m_committed = size;
    m_saved.assign(size_t((size + kQardoBlockSize - 1) / kQardoBlockSize), false);
    m_unsyncedBlocks.clear();
    m_written.clear();
    // A long journal goes: the next transaction begins a new one. One that cannot be deleted
    // stays in use, as its last commit is found complete.
    if (m_fd >= 0 && m_end > kRestartBytes && QardoUnlinkFile(m_path.c_str()) == 0) {
        Detach();
        m_end = 0;
        m_syncedEnd = 0;
    }
}

void QardoJournal::Remove() {
    if (m_fd >= 0 && QardoUnlinkFile(m_path.c_str()) == 0) {
        Detach();
        m_end = 0;
        m_syncedEnd = 0;
    }
}

void QardoJournal::Detach() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {

// One transaction's entries of old bytes, by their place in the journal.
struct Transaction {
    uint64_t startSize = 0; // the volume's size at the commit before it
    std::vector<uint64_t> entries;
};

// Whether the volume holds every block of a commit entry with the bytes it names.
bool VolumeHolds(int volumeFd, const unsigned char* items, uint32_t count, uint64_t size) {
    struct stat volume;
    if (::fstat(volumeFd, &volume) != 0 || uint64_t(volume.st_size) < size)
        return false;
    unsigned char block[kQardoBlockSize];
    for (uint32_t i = 0; i < count; ++i, items += kCommitItem) {
        if (platform::ReadAt(volumeFd, block, kQardoBlockSize,
                             uint64_t(GetBE32(items)) * kQardoBlockSize) !=
                ssize_t(kQardoBlockSize) ||
            BlockCheck(block) != GetBE64(items + 4))
            return false;
    }
    return true;
}

// Puts the old bytes of a transaction's entries back and cuts the volume to its size before.
bool RollBack(int fd, int volumeFd, const Transaction& t) {
    unsigned char entry[kEntrySize];
    for (uint64_t at : t.entries) {
        if (platform::ReadAt(fd, entry, kEntrySize, at) != ssize_t(kEntrySize))
            return false;
        uint64_t offset = uint64_t(GetBE32(entry)) * kQardoBlockSize;
        uint64_t length = t.startSize > offset ? t.startSize - offset : 0;
        length = length < kQardoBlockSize ? length : kQardoBlockSize;
        if (!platform::WriteAt(volumeFd, entry + 4, size_t(length), offset))
            return false;
    }
    return ::ftruncate(volumeFd, off_t(t.startSize)) == 0;
}

} // namespace

int16_t QardoJournal::Recover(const std::string& volumePath, int volumeFd) {
    std::string path = PathOf(volumePath);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? int16_t(0) : int16_t(QARDO_E_IO);
    unsigned char header[kHeaderSize];
    bool ok = true;
    if (platform::ReadAt(fd, header, kHeaderSize, 0) == ssize_t(kHeaderSize) &&
        std::memcmp(header, kMagic, 4) == 0) {
        uint64_t committed = GetBE64(header + 4);
        // The volume only grows after a commit: a committed size beyond its end is a damaged
        // header, and applying it would stretch the volume to that size. It stays for a look.
        struct stat volume;
        if (::fstat(volumeFd, &volume) != 0 || committed > uint64_t(volume.st_size)) {
            ::close(fd);
            return QARDO_E_IO;
        }
        struct stat own;
        const uint64_t journalSize = ::fstat(fd, &own) == 0 ? uint64_t(own.st_size) : 0;
        // Whole entries only: a torn last entry was never followed by an overwrite.
        Transaction open{committed, {}}, last;
        std::vector<unsigned char> lastItems;
        uint64_t lastSize = 0;
        bool haveLast = false;
        std::vector<unsigned char> entry(kEntrySize);
        for (uint64_t at = kHeaderSize;;) {
            if (platform::ReadAt(fd, entry.data(), 4, at) != 4)
                break;
            if (GetBE32(entry.data()) != kCommitMark) {
                if (platform::ReadAt(fd, entry.data(), kEntrySize, at) != ssize_t(kEntrySize) ||
                    GetBE32(entry.data() + 4 + kQardoBlockSize) !=
                        Check(entry.data(), 4 + kQardoBlockSize))
                    break;
                open.entries.push_back(at);
                at += kEntrySize;
                continue;
            }
            unsigned char head[kCommitHead];
            if (platform::ReadAt(fd, head, kCommitHead, at) != ssize_t(kCommitHead))
                break;
            uint64_t count = GetBE32(head + 12);
            if (at + kCommitHead + count * kCommitItem + 4 > journalSize)
                break;
            std::vector<unsigned char> whole(kCommitHead + count * kCommitItem + 4);
            if (platform::ReadAt(fd, whole.data(), whole.size(), at) != ssize_t(whole.size()) ||
                GetBE32(whole.data() + whole.size() - 4) != Check(whole.data(), whole.size() - 4))
                break;
            uint64_t size = GetBE64(head + 4);
            last = open;
            lastItems.assign(whole.begin() + kCommitHead, whole.end() - 4);
            lastSize = size;
            haveLast = true;
            open = Transaction{size, {}};
            at += whole.size();
        }
        // Entries after the last commit entry were written once it had completed. Without any,
        // it counts when the volume holds all it wrote; otherwise it is rolled back as well.
        if (haveLast && open.entries.empty() &&
            !VolumeHolds(volumeFd, lastItems.data(), uint32_t(lastItems.size() / kCommitItem),
                         lastSize))
            ok = RollBack(fd, volumeFd, last);
        else
            ok = RollBack(fd, volumeFd, open);
        ok = ok && ::fdatasync(volumeFd) == 0;
    }
    // A journal without a whole header was made before any block was overwritten.
    ::close(fd);
    if (!ok)
        return QARDO_E_IO;
    ::unlink(path.c_str());
    SyncFolderOf(path);
    return 0;
}
