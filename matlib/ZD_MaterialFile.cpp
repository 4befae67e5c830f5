#include "matlib/ZD_MaterialFile.h"

#include "platform/ByteOrder.h"
#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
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
constexpr int kCorrLimit = 40;

// Holds an advisory lock on the file for the life of the object.
class FileLock {
public:
    FileLock(int fd, int operation) : m_fd(fd) {
        while (flock(m_fd, operation) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

bool ReadAll(int fd, uint8_t* data, size_t size, off_t offset) {
    return platform::ReadAt(fd, data, size, uint64_t(offset)) == ssize_t(size);
}

int32_t ClampLength(off_t length) {
    if (length < 0)
        return 0;
    return length > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(length);
}

} // namespace

ZD_MaterialFile::~ZD_MaterialFile() {
    Compact();
    Close();
}

int32_t ZD_MaterialFile::Open() {
    if (m_fileName.IsEmpty())
        return 0;
    Close();
    int fd;
    do {
        fd = ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    m_fd = fd;
    m_index = 0;
    m_length = SeekEnd();
    return m_length;
}

void ZD_MaterialFile::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_index = 0;
    m_position = -1;
}

int32_t ZD_MaterialFile::SeekEnd() const {
    return m_fd < 0 ? 0 : ClampLength(lseek(m_fd, 0, SEEK_END));
}

void ZD_MaterialFile::Last() {
    GoTo(m_fd < 0 ? -1 : SeekEnd() / kRecordSize - 1);
}

void ZD_MaterialFile::GoTo(int32_t index) {
    m_index = index;
    m_position = m_fd >= 0 && index >= 0 ? int64_t{index} * kRecordSize : -1;
    if (!IsValid())
        return;
    FileLock lock(m_fd, LOCK_SH);
    m_buffer.fill(0);
    ReadAll(m_fd, m_buffer.data(), kRecordSize, m_position);
}

bool ZD_MaterialFile::IsValid() const {
    return m_position != -1 && m_position + kRecordSize <= m_length;
}

bool ZD_MaterialFile::Save() {
    if (m_fd < 0 || m_index < 0)
        return false;
    FileLock lock(m_fd, LOCK_EX);
    int64_t offset = int64_t{m_index} * kRecordSize;
    bool written = platform::WriteAt(m_fd, m_buffer.data(), kRecordSize, offset);
    m_position = offset;
    m_length = SeekEnd();
    return written;
}

// A damaged file whose length is no multiple of the record size gets the new record over its
// incomplete tail, so that records stay aligned.
bool ZD_MaterialFile::Append() {
    if (m_fd < 0)
        return false;
    bool written;
    {
        FileLock lock(m_fd, LOCK_EX);
        int32_t end = SeekEnd();
        m_buffer.fill(0);
        written = platform::WriteAt(m_fd, m_buffer.data(), kRecordSize, end - end % kRecordSize);
        m_length = SeekEnd();
    }
    GoTo(m_length / kRecordSize - 1);
    return written && IsValid();
}

bool ZD_MaterialFile::DeleteCurrent() {
    m_buffer.fill(0);
    return Save();
}

// One read of the whole records and one write from the first free record on.
bool ZD_MaterialFile::Compact() {
    if (m_fd < 0)
        return false;
    FileLock lock(m_fd, LOCK_EX);
    int32_t size = SeekEnd();
    int32_t count = size / kRecordSize;
    std::vector<uint8_t> data(static_cast<size_t>(count) * kRecordSize);
    if (!data.empty() && !ReadAll(m_fd, data.data(), data.size(), 0))
        return false;
    auto isFree = [&](int32_t record) { return data[size_t(record) * kRecordSize] == 0; };
    int32_t firstFree = 0;
    while (firstFree < count && !isFree(firstFree))
        ++firstFree;
    if (firstFree == count && size == count * kRecordSize) {
        m_length = size;
        return true;
    }
    std::vector<uint8_t> moved;
    for (int32_t record = firstFree; record < count; ++record) {
        if (!isFree(record)) {
            auto from = data.begin() + ptrdiff_t(record) * kRecordSize;
            moved.insert(moved.end(), from, from + kRecordSize);
        }
    }
    off_t start = off_t{firstFree} * kRecordSize;
    if (!moved.empty() && !platform::WriteAt(m_fd, moved.data(), moved.size(), start))
        return false;
    off_t newLength = start + static_cast<off_t>(moved.size());
    bool ok = ftruncate(m_fd, newLength) == 0;
    fdatasync(m_fd);
    m_length = SeekEnd();
    return ok;
}

bool ZD_MaterialFile::FindByName(const ZD_String& wanted) {
    int32_t remembered = m_index;
    for (First(); IsValid(); Next()) {
        if (GetName() == wanted)
            return true;
    }
    GoTo(remembered);
    return false;
}

// A text field: NUL-terminated when shorter than the field.
ZD_String ZD_MaterialFile::GetTextField(int offset, int size) const {
    auto text = reinterpret_cast<const char*>(m_buffer.data() + offset);
    return ZD_String(std::string(text, strnlen(text, size_t(size))));
}

// At most `size` characters; the rest of the field is zeroed.
void ZD_MaterialFile::SetTextField(int offset, int size, const ZD_String& text) {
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
    return kProcessOffset + kProcessSize * i + offset;
}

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
    return at < 0 ? 0 : m_buffer[size_t(at)];
}

void ZD_MaterialFile::SetAirAssist(int16_t i, uint8_t air) {
    int at = ProcessField(i, kAir);
    if (at >= 0)
        m_buffer[size_t(at)] = air;
}
