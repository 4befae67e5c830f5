/*
 * Cursor over a file of fixed records: each record lives at index × kRecordSize, and every access
 * runs under the Lock guard's flock. The lock is on the folder descriptor, or on the file's own
 * descriptor when the folder could not be opened. The guard drops the listing run before a write,
 * then Refresh reopens the file when its name now names another inode and takes the length. Moves
 * fill m_buffer, from m_run during a listing, and TakeIdentity remembers the name that was read.
 * Writes go through WriteRecord at the index Locate finds for that name. Field accessors only
 * touch m_buffer in little-endian form.
 */
#include "matlib/ZD_MaterialFile.h"

#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"
#include "platform/Directories.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Record layout.
constexpr int kNameOffset = 0;
constexpr int kTextOffset = 33;
constexpr int kThicknessOffset = 296;
constexpr int kTextColourOffset = 304;
constexpr int kBackColourOffset = 308;
constexpr int kProcessOffset = 312;
// Sixteen 48-byte entries from offset 312 end at 312 + 768 = 1080, exactly kRecordSize.
constexpr int kProcessSize = 48;
// Process entry layout.
constexpr int kKind = 0;
constexpr int kNumber = 4;
constexpr int kPower = 8;
constexpr int kSpeed = 16;
constexpr int kFrequency = 24;
constexpr int kUnit = 32;
constexpr int kPasses = 34;
constexpr int kAir = 36;
// kCorrLimit is a double, so it ends at 40 + 8 = 48, exactly kProcessSize.
constexpr int kCorrLimit = 40;

// True only when every byte was read; a short read at the end of the file counts as failure.
bool ReadAll(int fd, uint8_t* data, size_t size, off_t offset) {
    return platform::ReadAt(fd, data, size, uint64_t(offset)) == ssize_t(size);
}

// An lseek error (-1) gives 0, and lengths past INT32_MAX are capped, so m_length always stays
// within 0 to INT32_MAX.
int32_t ClampLength(off_t length) {
    if (length < 0)
        return 0;
    return length > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(length);
}

} // namespace

// Holds the cursor's advisory lock for the life of the object and brings the cursor up to date
// with the file under it.
class ZD_MaterialFile::Lock {
public:
    // Refresh runs only once the lock is held, so the length and the file it reads are those the
    // locked operation works on. A failed Refresh leaves m_ok false, but the destructor still
    // unlocks.
    Lock(ZD_MaterialFile& file, int operation)
        : m_fd(file.m_folderFd >= 0 ? file.m_folderFd : file.m_fd) {
        // A write changes what the listing's run holds.
        if (operation == LOCK_EX)
            file.DropRun();
        // flock is retried while a signal interrupts it.
        while (flock(m_fd, operation) != 0 && errno == EINTR) {
        }
        m_ok = file.Refresh();
    }
    ~Lock() { flock(m_fd, LOCK_UN); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = false;
};

namespace {

// The material file, made when missing. A FIFO or device under its name opens at once and is
// refused (ENODEV), as a directory is (EISDIR): its reads would wait for good.
int OpenData(const ZD_String& name) {
    int fd;
    do {
        // O_NONBLOCK lets a FIFO open at once instead of waiting for a writer. It is cleared again
        // once the file is known to be regular, so later reads block normally.
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENODEV;
        return -1;
    }
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// Compact needs both descriptors, so it must run before Close.
ZD_MaterialFile::~ZD_MaterialFile() {
    Compact();
    Close();
}

int32_t ZD_MaterialFile::Open() {
    if (m_fileName.IsEmpty())
        return 0;
    Close();
    int fd = OpenData(m_fileName);
    if (fd < 0)
        return 0;
    m_fd = fd;
    // This may fail and stay -1; Lock then locks the data file itself, and Compact refuses to run.
    m_folderFd =
        ::open(platform::FolderOf(m_fileName.str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_index = 0;
    m_identity = Identity::Unknown;
    // Close has already set m_position to -1, so IsValid is false until a move reads a record.
    m_length = SeekEnd();
    return m_length;
}

void ZD_MaterialFile::Close() {
    DropRun();
    if (m_fd < 0)
        return;
    ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
    m_index = 0;
    m_position = -1;
    m_identity = Identity::Unknown;
}

int32_t ZD_MaterialFile::SeekEnd() const {
    return m_fd < 0 ? 0 : ClampLength(lseek(m_fd, 0, SEEK_END));
}

bool ZD_MaterialFile::Refresh() {
    struct stat open;
    if (fstat(m_fd, &open) != 0)
        return false;
    // Without the folder's lock the descriptor is the lock and must stay.
    struct stat named;
    // Differs after any rename over the name, such as a Compact by this or another program. The
    // old descriptor is kept when the reopen fails.
    if (m_folderFd >= 0 && (stat(m_fileName.c_str(), &named) != 0 || named.st_ino != open.st_ino ||
                            named.st_dev != open.st_dev)) {
        int fd = OpenData(m_fileName);
        if (fd < 0 || fstat(fd, &open) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(m_fd);
        m_fd = fd;
    }
    // The length comes from the descriptor in use, which may be the one just reopened.
    m_length = ClampLength(open.st_size);
    return true;
}

ZD_String ZD_MaterialFile::NameOnDisk(int32_t index) const {
    // A buffer one byte longer than the field, zero-filled, so a full 32-byte name stays
    // terminated and a short read leaves zeros.
    char name[kNameSize + 1] = {};
    if (platform::ReadAt(m_fd, name, kNameSize, uint64_t(index) * kRecordSize) < 0)
        return ZD_String();
    return ZD_String(name);
}

int32_t ZD_MaterialFile::Locate() const {
    int32_t count = m_length / kRecordSize;
    switch (m_identity) {
    case Identity::Unknown:
        return m_index; // nothing read: the place the caller chose
    case Identity::Free:
        // Another program may have filled it or compacted it away.
        return m_index < count && NameOnDisk(m_index).IsEmpty() ? m_index : -1;
    case Identity::Named:
        // The last known index is tried first; otherwise the first record from the start with the
        // same name wins. A record compacted from index 5 down to 3 is found at 3.
        if (m_index < count && NameOnDisk(m_index) == m_identityName)
            return m_index;
        for (int32_t i = 0; i < count; ++i)
            if (NameOnDisk(i) == m_identityName)
                return i;
        return -1;
    }
    return -1;
}

void ZD_MaterialFile::TakeIdentity() {
    m_identityName = GetName();
    m_identity = m_identityName.IsEmpty() ? Identity::Free : Identity::Named;
}

bool ZD_MaterialFile::WriteRecord(int32_t index) {
    int64_t offset = int64_t{index} * kRecordSize;
    bool written = platform::WriteAt(m_fd, m_buffer.data(), kRecordSize, uint64_t(offset));
    // Index and position move to the target even when the write fails. Identity then becomes
    // Unknown, so the next Save writes to m_index without a search.
    m_index = index;
    m_position = offset;
    // Picks up the growth when the write went past the end.
    m_length = SeekEnd();
    if (written)
        TakeIdentity();
    else
        m_identity = Identity::Unknown;
    return written;
}

void ZD_MaterialFile::Last() {
    if (m_fd < 0) {
        GoTo(-1);
        return;
    }
    int32_t count;
    {
        Lock lock(*this, LOCK_SH);
        // The count is read under its own shared lock, and GoTo takes another; an empty file gives
        // GoTo(-1), which leaves the cursor invalid.
        count = m_length / kRecordSize;
    }
    GoTo(count - 1);
}

void ZD_MaterialFile::GoTo(int32_t index) {
    ReadRun(index, 1);
}

void ZD_MaterialFile::Next() {
    const int32_t index = m_index + 1;
    // The run was read under one earlier lock; steps inside it copy from m_run without locking.
    // Any other move or any write has set m_runCount to 0, so this reads afresh.
    if (m_runCount == 0 || index < m_runFirst || index >= m_runFirst + m_runCount) {
        ReadRun(index, kRunRecords);
        return;
    }
    m_index = index;
    m_position = int64_t{index} * kRecordSize;
    const size_t at = size_t(index - m_runFirst) * kRecordSize;
    std::memcpy(m_buffer.data(), m_run.data() + at, kRecordSize);
    TakeIdentity();
}

void ZD_MaterialFile::ReadRun(int32_t index, int32_t most) {
    DropRun();
    m_index = index;
    // A closed file or a negative index gives position -1, which IsValid rejects.
    m_position = m_fd >= 0 && index >= 0 ? int64_t{index} * kRecordSize : -1;
    m_identity = Identity::Unknown;
    if (m_position < 0)
        return;
    Lock lock(*this, LOCK_SH);
    if (!lock.Ok() || !IsValid())
        return;
    // IsValid against the fresh length ensures at least one whole record, so count is at least 1.
    // A 3240-byte file (3 records), index 1 and most 64 give 2.
    const int32_t count = std::min(most, m_length / kRecordSize - index);
    m_run.resize(size_t(count) * kRecordSize);
    // Zeroed before the read, so a failed read leaves a zero buffer, no run and identity Unknown.
    m_buffer.fill(0);
    if (!ReadAll(m_fd, m_run.data(), m_run.size(), m_position))
        return;
    m_runFirst = index;
    m_runCount = count;
    std::memcpy(m_buffer.data(), m_run.data(), kRecordSize);
    TakeIdentity();
}

bool ZD_MaterialFile::IsValid() const {
    // A partial tail record, as in a damaged file, is never valid.
    return m_position != -1 && m_position + kRecordSize <= m_length;
}

bool ZD_MaterialFile::Save() {
    if (m_fd < 0 || m_index < 0)
        return false;
    Lock lock(*this, LOCK_EX);
    if (!lock.Ok())
        return false;
    int32_t at = Locate();
    // Gone meanwhile: added again at the end, so that neither this save nor another material
    // is lost.
    return WriteRecord(at >= 0 ? at : m_length / kRecordSize);
}

// A damaged file whose length is no multiple of the record size gets the new record over its
// incomplete tail, so that records stay aligned.
bool ZD_MaterialFile::Append() {
    if (m_fd < 0)
        return false;
    Lock lock(*this, LOCK_EX);
    if (!lock.Ok())
        return false;
    // The zero record counts as free, so its identity becomes Free.
    m_buffer.fill(0);
    return WriteRecord(m_length / kRecordSize) && IsValid();
}

bool ZD_MaterialFile::DeleteCurrent() {
    // The buffer is zeroed even when nothing is then written.
    m_buffer.fill(0);
    if (m_fd < 0 || m_index < 0)
        return false;
    Lock lock(*this, LOCK_EX);
    if (!lock.Ok())
        return false;
    int32_t at = Locate();
    if (at < 0) {
        // Nothing on disk stands for the record, so the buffer is marked Free and no write is
        // needed.
        m_identity = Identity::Free;
        return true;
    }
    return WriteRecord(at);
}

bool ZD_MaterialFile::Compact() {
    // The file is replaced, so only the folder's lock keeps others off while that happens.
    if (m_fd < 0 || m_folderFd < 0)
        return false;
    Lock lock(*this, LOCK_EX);
    if (!lock.Ok())
        return false;
    int32_t size = m_length;
    int32_t count = size / kRecordSize;
    std::vector<uint8_t> data(static_cast<size_t>(count) * kRecordSize);
    if (!data.empty() && !ReadAll(m_fd, data.data(), data.size(), 0))
        return false;
    // A record is free when the first byte of its name is 0.
    auto isFree = [&](int32_t record) { return data[size_t(record) * kRecordSize] == 0; };
    int32_t firstFree = 0;
    while (firstFree < count && !isFree(firstFree))
        ++firstFree;
    // With no free record and no partial tail, the file already is compact. With records 0, 1 and
    // 3 used and 2 free, firstFree is 2 and kept holds 0, 1 and 3; a partial tail is dropped.
    if (firstFree == count && size == count * kRecordSize)
        return true;
    std::string kept(reinterpret_cast<const char*>(data.data()), size_t(firstFree) * kRecordSize);
    for (int32_t record = firstFree + 1; record < count; ++record) {
        if (!isFree(record)) {
            auto from = reinterpret_cast<const char*>(data.data()) + size_t(record) * kRecordSize;
            kept.append(from, kRecordSize);
        }
    }
    // Synced and renamed over the old file; the descriptor then follows the name.
    if (!platform::WriteFileAtomically(m_fileName.str(), kept))
        return false;
    // The name now names the new file, so Refresh reopens it. m_index is left as it was; a later
    // Save finds its record again by name through Locate.
    return Refresh();
}

bool ZD_MaterialFile::FindByName(const ZD_String& wanted) {
    int32_t remembered = m_index;
    for (First(); IsValid(); Next()) {
        if (GetName() == wanted)
            return true;
    }
    // GoTo reads the record at the remembered index from the file again, so the buffer reflects
    // the disk rather than earlier edits.
    GoTo(remembered);
    return false;
}

// A text field: NUL-terminated when shorter than the field.
ZD_String ZD_MaterialFile::GetTextField(int offset, int size) const {
    auto text = reinterpret_cast<const char*>(m_buffer.data() + offset);
    // strnlen stops at the field size, so a full field without a NUL gives exactly size
    // characters.
    return ZD_String(std::string(text, strnlen(text, size_t(size))));
}

// At most `size` characters; the rest of the field is zeroed.
void ZD_MaterialFile::SetTextField(int offset, int size, const ZD_String& text) {
    // A 40-character text stored in the 32-byte name field keeps its first 32 characters.
    size_t n = strnlen(text.c_str(), size_t(size));
    std::memset(m_buffer.data() + offset, 0, size_t(size));
    std::memcpy(m_buffer.data() + offset, text.c_str(), n);
}

ZD_String ZD_MaterialFile::GetName() const {
    return GetTextField(kNameOffset, kNameSize);
}

void ZD_MaterialFile::SetName(const ZD_String& name) {
    SetTextField(kNameOffset, kNameSize, name);
}

ZD_String ZD_MaterialFile::GetText() const {
    return GetTextField(kTextOffset, kTextSize);
}

void ZD_MaterialFile::SetText(const ZD_String& text) {
    SetTextField(kTextOffset, kTextSize, text);
}

double ZD_MaterialFile::GetThickness() const {
    return GetLE<double>(m_buffer.data() + kThicknessOffset);
}

void ZD_MaterialFile::SetThickness(double thickness) {
    PutLE(m_buffer.data() + kThicknessOffset, thickness);
}

uint32_t ZD_MaterialFile::GetTextColour() const {
    return GetLE<uint32_t>(m_buffer.data() + kTextColourOffset);
}

void ZD_MaterialFile::SetTextColour(uint32_t colour) {
    PutLE(m_buffer.data() + kTextColourOffset, colour);
}

uint32_t ZD_MaterialFile::GetBackColour() const {
    return GetLE<uint32_t>(m_buffer.data() + kBackColourOffset);
}

void ZD_MaterialFile::SetBackColour(uint32_t colour) {
    PutLE(m_buffer.data() + kBackColourOffset, colour);
}

int ZD_MaterialFile::ProcessField(int16_t i, int offset) {
    if (i < 0 || i >= kProcessCount)
        return -1;
    // Entry 2's power sits at 312 + 48 × 2 + 8 = 416.
    return kProcessOffset + kProcessSize * i + offset;
}

// An index outside 0 to 15 reads Type{} and writes nothing.
#define KX_PROCESS_FIELD(Name, Type, Offset)                                                       \
    Type ZD_MaterialFile::Get##Name(int16_t i) const {                                             \
        int at = ProcessField(i, Offset);                                                          \
        return at < 0 ? Type{} : GetLE<Type>(m_buffer.data() + at);                                \
    }                                                                                              \
    void ZD_MaterialFile::Set##Name(int16_t i, Type value) {                                       \
        int at = ProcessField(i, Offset);                                                          \
        if (at >= 0)                                                                               \
            PutLE(m_buffer.data() + at, value);                                                    \
    }

KX_PROCESS_FIELD(Kind, uint16_t, kKind)
KX_PROCESS_FIELD(ProcessNumber, uint32_t, kNumber)
KX_PROCESS_FIELD(Power, double, kPower)
KX_PROCESS_FIELD(Speed, double, kSpeed)
KX_PROCESS_FIELD(Frequency, double, kFrequency)
KX_PROCESS_FIELD(Unit, uint16_t, kUnit)
KX_PROCESS_FIELD(Passes, uint16_t, kPasses)
KX_PROCESS_FIELD(CorrLimit, double, kCorrLimit)

#undef KX_PROCESS_FIELD

uint8_t ZD_MaterialFile::GetAirAssist(int16_t i) const {
    int at = ProcessField(i, kAir);
    // A single byte, so it needs no byte order.
    return at < 0 ? 0 : m_buffer[size_t(at)];
}

void ZD_MaterialFile::SetAirAssist(int16_t i, uint8_t air) {
    int at = ProcessField(i, kAir);
    if (at >= 0)
        m_buffer[size_t(at)] = air;
}
