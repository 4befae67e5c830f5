#include "components/store/QardoVolume.h"

#include "components/store/QardoFileCalls.h"
#include "components/store/QardoJournal.h"
#include "components/store/QardoStatus.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Blocks read in one go once reads run in order: the job log and the catalogue are read back
// from start to end, and one system call per block costs more than the copying.
constexpr uint32_t kReadAheadBlocks = 32;

// A run of blocks as the file holds them, kept in step with every block written.
struct ReadAhead {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t first = 0;
    uint32_t count = 0; // 0: empty
    uint32_t lastRead = UINT32_MAX;

    bool Holds(uint32_t block) const { return block >= first && block - first < count; }
    unsigned char* At(uint32_t block) {
        return bytes.get() + size_t(block - first) * kQardoBlockSize;
    }
};

// Blocks appended since the last commit, held back to reach the file in one write: a log grows
// block by block, and one system call per 2048-byte block costs more than the copying. Only
// blocks past the committed size wait here, so what a crash leaves is the same either way (a
// roll-back cuts them off); every read and the commit see them.
constexpr uint32_t kWriteBehindBlocks = 32;

struct WriteBehind {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t first = 0;
    uint32_t count = 0; // 0: nothing waits

    bool Holds(uint32_t block) const { return block >= first && block - first < count; }
    bool Overlaps(uint64_t offset, uint64_t n) const {
        return count && offset < (uint64_t(first) + count) * kQardoBlockSize &&
               uint64_t(first) * kQardoBlockSize < offset + n;
    }
    unsigned char* At(uint32_t block) {
        return bytes.get() + size_t(block - first) * kQardoBlockSize;
    }
};

// Overwrites of blocks the volume held at its last commit, held back until the commit journals
// their old bytes and the commit entry with one sync: a commit then syncs the journal once and
// the volume once. When more wait than this, they are journaled and written at once.
constexpr uint32_t kPendingBlocks = 64;

struct Pending {
    std::unique_ptr<unsigned char[]> bytes;
    std::vector<uint32_t> blocks; // in the order they came

    unsigned char* Find(uint32_t block) {
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] == block)
                return At(i);
        return nullptr;
    }
    unsigned char* At(size_t i) { return bytes.get() + i * kQardoBlockSize; }
};

struct Volume {
    int fd = -1;
    bool readOnly = false;
    uint32_t blocks = 0;
    uint64_t size = 0;
    bool unsynced = false; // blocks written since the last commit
    bool broken = false;   // a commit failed after its commit entry reached the journal
    // Blocks whose last write failed: a commit without them would take part of what was written.
    std::vector<uint32_t> failed;
    ReadAhead ahead;
    WriteBehind behind;
    Pending pending;
    QardoJournal journal;
};

Volume g_volumes[kQardoMaxVolumes];
// Why the last QardoOpenVolume failed; empty after a success.
std::string g_openFailure;

int16_t Fail(const std::string& why) {
    g_openFailure = why;
    return QARDO_E_IO;
}

// Takes the volume's lock without waiting: exclusive for a writer, shared for a reader. The
// lock belongs to this descriptor alone, so a second open in the same process is refused as
// well, and it dies with the process, so a crash leaves no stale lock.
bool LockVolume(int fd, bool readOnly) {
    int rc;
    while ((rc = ::flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

Volume* Open(uint16_t volume) {
    if (volume >= kQardoMaxVolumes || g_volumes[volume].fd < 0)
        return nullptr;
    return &g_volumes[volume];
}

// Writes the blocks held back. They stay held when the write fails, so nothing is lost and the
// next flush or commit tries again.
int16_t FlushBehind(Volume* v) {
    WriteBehind& behind = v->behind;
    if (!behind.count)
        return 0;
    if (!QardoWriteFile(v->fd, behind.bytes.get(), size_t(behind.count) * kQardoBlockSize,
                        uint64_t(behind.first) * kQardoBlockSize)) {
        v->ahead.count = 0; // the file's bytes there are unknown now
        return QARDO_E_IO;
    }
    behind.count = 0;
    return 0;
}

// Holds a new block back; false when it must be written at once.
bool HoldBack(Volume* v, uint32_t block, const unsigned char* buffer) {
    WriteBehind& behind = v->behind;
    if (uint64_t(block) * kQardoBlockSize < v->journal.CommittedSize())
        return false;
    if (!behind.Holds(block)) {
        if (behind.count &&
            (block != behind.first + behind.count || behind.count == kWriteBehindBlocks) &&
            FlushBehind(v) != 0)
            return false;
        if (!behind.bytes)
            behind.bytes =
                std::make_unique<unsigned char[]>(size_t(kWriteBehindBlocks) * kQardoBlockSize);
        if (!behind.count)
            behind.first = block;
        ++behind.count;
    }
    std::memcpy(behind.At(block), buffer, kQardoBlockSize);
    return true;
}

// Journals the old bytes of the overwrites held back and writes them. They stay held when that
// fails.
int16_t FlushPending(Volume* v) {
    Pending& pending = v->pending;
    if (pending.blocks.empty())
        return 0;
    if (v->journal.Protect(pending.blocks.data(), pending.blocks.size()) != 0)
        return QARDO_E_IO;
    for (size_t i = 0; i < pending.blocks.size(); ++i)
        if (!QardoWriteFile(v->fd, pending.At(i), kQardoBlockSize,
                            uint64_t(pending.blocks[i]) * kQardoBlockSize)) {
            v->ahead.count = 0;
            return QARDO_E_IO;
        }
    pending.blocks.clear();
    return 0;
}

// Holds an overwrite back; false when it must be written at once (its old bytes are in the
// journal already).
int16_t HoldOverwrite(Volume* v, uint32_t block, const unsigned char* buffer, bool* held) {
    Pending& pending = v->pending;
    unsigned char* at = pending.Find(block);
    *held = at != nullptr;
    if (!at && (uint64_t(block) * kQardoBlockSize >= v->journal.CommittedSize() ||
                v->journal.IsSaved(block)))
        return 0;
    if (!at) {
        if (pending.blocks.size() == kPendingBlocks && FlushPending(v) != 0)
            return QARDO_E_IO;
        if (!pending.bytes)
            pending.bytes =
                std::make_unique<unsigned char[]>(size_t(kPendingBlocks) * kQardoBlockSize);
        pending.blocks.push_back(block);
        at = pending.At(pending.blocks.size() - 1);
    }
    std::memcpy(at, buffer, kQardoBlockSize);
    *held = true;
    return 0;
}

// Lays the overwrites held back over bytes read from the file at `offset`.
void OverlayPending(Volume* v, uint64_t offset, unsigned char* buffer, uint64_t n) {
    Pending& pending = v->pending;
    for (size_t i = 0; i < pending.blocks.size(); ++i) {
        uint64_t start = uint64_t(pending.blocks[i]) * kQardoBlockSize;
        uint64_t from = start > offset ? start : offset;
        uint64_t to = start + kQardoBlockSize < offset + n ? start + kQardoBlockSize : offset + n;
        if (from < to)
            std::memcpy(buffer + (from - offset), pending.At(i) + (from - start),
                        size_t(to - from));
    }
}

} // namespace

int16_t QardoOpenVolume(const char* path, uint16_t* volume) {
    g_openFailure.clear();
    if (!path || !volume)
        return Fail("No volume file was named.");
    uint16_t slot = 0;
    while (slot < kQardoMaxVolumes && g_volumes[slot].fd >= 0)
        ++slot;
    if (slot == kQardoMaxVolumes)
        return Fail("Too many volume files are open.");
    bool readOnly = false;
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0)
        return Fail(std::string("The volume file ") + path +
                    " cannot be opened: " + std::strerror(errno) + ".");
    // The lock comes before the journal is looked at: a journal beside a volume in use is the
    // owner's work in progress, not the remains of a crash.
    if (!LockVolume(fd, readOnly)) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Fail(std::string("The volume file ") + path +
                        " is in use by another program or window.");
        return Fail(std::string("The volume file ") + path +
                    " cannot be locked: " + std::strerror(error) + ".");
    }
    // A journal left by a crash is rolled back first; a volume that cannot be written is not
    // opened while one lies beside it, as its blocks may be a mix of two states.
    struct stat st {};
    bool journalLeft = ::access(QardoJournal::PathOf(path).c_str(), F_OK) == 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (readOnly && journalLeft) ||
        (!readOnly && QardoJournal::Recover(path, fd) != 0) || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return Fail(std::string("The volume file ") + path +
                    " is no regular file or could not be recovered after a crash.");
    }
    Volume& v = g_volumes[slot];
    v.fd = fd;
    v.readOnly = readOnly;
    v.size = uint64_t(st.st_size);
    v.blocks = static_cast<uint32_t>(v.size / kQardoBlockSize);
    if (!readOnly)
        v.journal.Attach(path, fd, v.size);
    *volume = slot;
    return 0;
}

const char* QardoGetVolumeOpenFailure() {
    return g_openFailure.c_str();
}

namespace {

// Whether a block's last write failed; `failed` then records (or forgets) it.
void NoteWrite(Volume* v, uint32_t block, bool failed) {
    auto at = std::find(v->failed.begin(), v->failed.end(), block);
    if (failed && at == v->failed.end())
        v->failed.push_back(block);
    else if (!failed && at != v->failed.end())
        v->failed.erase(at);
}

int16_t Commit(Volume* v) {
    if (v->readOnly)
        return 0;
    // Without a block that did not reach the file, the others would be committed alone.
    if (v->broken || !v->failed.empty())
        return QARDO_E_IO;
    // A commit with nothing written since the last one has nothing to make durable.
    if (!v->unsynced)
        return 0;
    // New blocks first: they may reach the file at any time, and a full disk fails here, where
    // the commit can simply be tried again.
    if (FlushBehind(v) != 0)
        return QARDO_E_IO;
    Pending& pending = v->pending;
    if (v->journal.PrepareCommit(pending.blocks.data(), pending.blocks.size(), v->size) != 0)
        return QARDO_E_IO;
    // The commit entry is on the disk: from here a failure leaves it to the roll-back at the
    // next open, which finds the volume without all the commit wrote. Nothing more is written
    // or committed until then; a later sync might report success without the lost writes.
    bool ok = true;
    for (size_t i = 0; ok && i < pending.blocks.size(); ++i)
        ok = QardoWriteFile(v->fd, pending.At(i), kQardoBlockSize,
                            uint64_t(pending.blocks[i]) * kQardoBlockSize);
    // Overwrites that fail (a full disk on a file system that copies on write) keep waiting,
    // their old bytes journaled, once the commit entry is taken back; a crash before the next
    // commit finds the volume without all of them and rolls back.
    if (!ok && v->journal.WithdrawCommit()) {
        v->ahead.count = 0;
        return QARDO_E_IO;
    }
    if (!ok || QardoSyncFile(v->fd) != 0) {
        v->broken = true;
        v->ahead.count = 0;
        return QARDO_E_IO;
    }
    pending.blocks.clear();
    v->unsynced = false;
    v->journal.Commit(v->size);
    return 0;
}

// Closes the file and frees the slot; what is held back is dropped. A commit whose volume sync
// failed is taken back: the file may read back what the disk does not hold, so the next open
// must not find it complete.
int16_t Release(Volume* v) {
    if (v->broken)
        v->journal.WithdrawCommit();
    v->journal.Detach();
    int rc = ::close(v->fd);
    v->fd = -1;
    v->readOnly = false;
    v->blocks = 0;
    v->size = 0;
    v->unsynced = false;
    v->broken = false;
    v->failed.clear();
    v->ahead = ReadAhead{};
    v->behind = WriteBehind{};
    v->pending = Pending{};
    return rc == 0 ? int16_t(0) : int16_t(QARDO_E_IO);
}

} // namespace

int16_t QardoCloseVolume(uint16_t volume) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    // What was written is committed, and then the journal is no longer needed. A commit that
    // fails leaves it: the next open takes the volume back to its last commit.
    const int16_t committed = Commit(v);
    if (committed == 0)
        v->journal.Remove();
    const int16_t closed = Release(v);
    return committed ? committed : closed;
}

int16_t QardoDiscardVolume(uint16_t volume) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    Release(v);
    return 0;
}

int16_t QardoReadVolumeBytes(uint16_t volume, uint64_t offset, unsigned char* buffer, uint32_t n) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    if (v->behind.Overlaps(offset, n) && FlushBehind(v) != 0)
        return QARDO_E_IO;
    ssize_t got = platform::ReadAt(v->fd, buffer, n, offset);
    if (got < 0)
        return QARDO_E_IO;
    OverlayPending(v, offset, buffer, n);
    return size_t(got) < n ? int16_t(QARDO_E_PAST_END) : int16_t(0);
}

int16_t QardoReadVolumeBlock(uint16_t volume, uint32_t block, unsigned char* buffer) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    if (uint64_t(block) * kQardoBlockSize + kQardoBlockSize > v->size)
        return QARDO_E_PAST_END;
    if (v->behind.Holds(block)) {
        std::memcpy(buffer, v->behind.At(block), kQardoBlockSize);
        return 0;
    }
    if (const unsigned char* held = v->pending.Find(block)) {
        std::memcpy(buffer, held, kQardoBlockSize);
        return 0;
    }
    ReadAhead& ahead = v->ahead;
    const bool inOrder = ahead.lastRead != UINT32_MAX && block == ahead.lastRead + 1;
    ahead.lastRead = block;
    if (!ahead.Holds(block) && inOrder) {
        // Never past the end of the file: a shorter read would leave the window's tail unknown.
        uint64_t left = v->size / kQardoBlockSize - block;
        uint32_t count = uint32_t(left < kReadAheadBlocks ? left : kReadAheadBlocks);
        if (!ahead.bytes)
            ahead.bytes =
                std::make_unique<unsigned char[]>(size_t(kReadAheadBlocks) * kQardoBlockSize);
        ahead.count = 0;
        size_t n = size_t(count) * kQardoBlockSize;
        if (v->behind.Overlaps(uint64_t(block) * kQardoBlockSize, n) && FlushBehind(v) != 0)
            return QARDO_E_IO;
        if (platform::ReadAt(v->fd, ahead.bytes.get(), n, uint64_t(block) * kQardoBlockSize) ==
            ssize_t(n)) {
            OverlayPending(v, uint64_t(block) * kQardoBlockSize, ahead.bytes.get(), n);
            ahead.first = block;
            ahead.count = count;
        }
    }
    if (ahead.Holds(block)) {
        std::memcpy(buffer, ahead.At(block), kQardoBlockSize);
        return 0;
    }
    return QardoReadVolumeBytes(volume, uint64_t(block) * kQardoBlockSize, buffer, kQardoBlockSize);
}

int16_t QardoWriteVolumeBlock(uint16_t volume, uint32_t block, const unsigned char* buffer) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    if (v->readOnly)
        return QARDO_E_READ_ONLY;
    if (v->broken)
        return QARDO_E_IO;
    uint64_t offset = uint64_t(block) * kQardoBlockSize;
    bool pending = false;
    if (HoldOverwrite(v, block, buffer, &pending) != 0 ||
        (!pending && v->journal.Protect(&block, 1) != 0)) {
        NoteWrite(v, block, true);
        return QARDO_E_IO;
    }
    v->unsynced = true;
    const bool held = v->ahead.Holds(block);
    if (!pending && !HoldBack(v, block, buffer) &&
        !QardoWriteFile(v->fd, buffer, kQardoBlockSize, offset)) {
        if (held) // a failed write leaves the file's bytes unknown
            v->ahead.count = 0;
        NoteWrite(v, block, true);
        return QARDO_E_IO;
    }
    NoteWrite(v, block, false);
    v->journal.NoteWritten(block, buffer);
    if (held)
        std::memcpy(v->ahead.At(block), buffer, kQardoBlockSize);
    if (offset + kQardoBlockSize > v->size)
        v->size = offset + kQardoBlockSize;
    if (block >= v->blocks)
        v->blocks = block + 1;
    return 0;
}

int16_t QardoCommitVolume(uint16_t volume) {
    Volume* v = Open(volume);
    return v ? Commit(v) : int16_t(QARDO_E_IO);
}

int16_t QardoProtectVolumeBlocks(uint16_t volume, const uint32_t* blocks, size_t count) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    if (v->broken)
        return QARDO_E_IO;
    return v->readOnly ? int16_t(0) : v->journal.Protect(blocks, count);
}

int32_t QardoGetVolumeBlockCount(uint16_t volume) {
    Volume* v = Open(volume);
    return v ? int32_t(v->blocks) : -1;
}

int16_t QardoSetVolumeBlockCount(uint16_t volume, uint32_t count) {
    Volume* v = Open(volume);
    if (!v)
        return QARDO_E_IO;
    v->blocks = count;
    return 0;
}

uint64_t QardoGetVolumeSize(uint16_t volume) {
    Volume* v = Open(volume);
    return v ? v->size : 0;
}

bool QardoIsVolumeOpen(uint16_t volume) {
    return Open(volume) != nullptr;
}

bool QardoIsVolumeReadOnly(uint16_t volume) {
    Volume* v = Open(volume);
    return v && v->readOnly;
}
