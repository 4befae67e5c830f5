/*
 * Reads and writes a binary archive: fixed-size values least significant byte first, strings and
 * counts behind growing length prefixes, and object graphs in which each class and object is
 * written once and then referred to by number. A CArchive either stores or loads, over a FILE, a
 * descriptor, a string it appends to, or bytes it reads. On store m_buffer batches writes in
 * kChunk blocks, and on load it holds read-ahead, with m_view and m_pos marking what is consumed.
 * Classes and objects share one counter, so the numbers WriteClassOf and WriteObject assign match
 * the m_loaded entries that ReadClassRecord and ReadObject push. Every failure throws
 * ArchiveException with a Cause.
 */
#include "platform/Archive.h"

#include "platform/ArchiveStream.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace platform {

namespace {

using Cause = ArchiveException::Cause;

// Tags that stand where an object is read.
constexpr std::uint16_t kNullTag = 0;
// A word with the 0x8000 bit names a class and one without it an object. 0xFFFF starts a new class
// record, and 0x7FFF announces a 32-bit tag in which kBigClassTag plays the part of 0x8000.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF; // a 32-bit tag follows
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Indexes stay below kBigClassTag, so a number never sets the class bit.
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFFu;

// Prefixes of strings and counts.
constexpr std::uint8_t kByteLengthEscape = 0xFF;
// After a 0xFF byte, the word 0xFFFE marks a wide-character string, and 0xFFFF announces a 32-bit
// length.
constexpr std::uint16_t kUnicodeMarker = 0xFFFE;
constexpr std::uint16_t kWordEscape = 0xFFFF;

// Applies to writing and reading, so a name length read from a damaged file allocates at most this
// much.
constexpr std::size_t kMaxClassName = 64;
constexpr std::size_t kChunk = 4096;
// Where the file's size is unknown (pipes), a length is checked by reading ahead; beyond this
// much it is refused outright.
constexpr std::uint64_t kMaxLookahead = 64u << 20;

[[noreturn]] void Fail(Cause cause, const std::string& message) {
    throw ArchiveException(cause, "archive: " + message);
}

// Each value travels least significant byte first; floats as their IEEE bits.
template <class T> CArchive& Store(CArchive& ar, T value) {
    unsigned char bytes[sizeof(T)];
    PutLE(bytes, value);
    ar.Write(bytes, sizeof(T));
    return ar;
}

template <class T> T GetLittle(CArchive& ar) {
    unsigned char bytes[sizeof(T)];
    ar.Read(bytes, sizeof(T));
    return GetLE<T>(bytes);
}

template <class T> CArchive& Load(CArchive& ar, T& value) {
    value = GetLittle<T>(ar);
    return ar;
}

// Names come from damaged files too: control bytes are not passed on into messages.
std::string Quoted(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return quoted + "\"";
}

} // namespace

ArchiveException::ArchiveException(Cause cause, const std::string& message)
    : std::runtime_error(message), m_cause(cause) {}

// m_uncaught counts exceptions already in flight, so the destructor can tell unwinding that began
// after construction.
CArchive::CArchive(std::FILE* file, Mode mode)
    : m_mode(mode), m_uncaught(std::uncaught_exceptions()) {
    if (file == nullptr)
        Fail(Cause::Io, "no file");
    m_stream = ArchiveStream::OverFile(file);
}

CArchive::CArchive(int fd, Mode mode) : m_mode(mode), m_uncaught(std::uncaught_exceptions()) {
    if (fd < 0)
        Fail(Cause::Io, "no file");
    m_stream = ArchiveStream::OverDescriptor(fd);
}

CArchive::CArchive(std::string& buffer, Mode mode)
    : m_mode(mode), m_uncaught(std::uncaught_exceptions()) {
    // Storing to a string appends to it directly in Put with no buffering; loading reads through
    // m_view with no stream behind it.
    if (mode == store)
        m_sink = &buffer;
    else
        m_view = buffer;
}

CArchive::CArchive(std::string_view bytes)
    : m_mode(load), m_uncaught(std::uncaught_exceptions()), m_view(bytes) {}

CArchive::~CArchive() {
    // Nothing is flushed while an exception unwinds, and a failing flush is swallowed because a
    // destructor must not throw; Flush or Close must be called to see write errors.
    if (m_closed || std::uncaught_exceptions() > m_uncaught)
        return;
    try {
        Flush();
    } catch (const ArchiveException&) {
    }
}

void CArchive::RequireMode(Mode mode) const {
    if (m_closed)
        Fail(Cause::WrongMode, "used after Close");
    if (m_mode != mode)
        Fail(Cause::WrongMode, mode == load ? "reading from an archive that stores"
                                            : "writing to an archive that loads");
}

// On load the read-ahead goes back to the stream, so a reader that continues after the archive
// starts at the first byte not consumed.
void CArchive::Flush() {
    if (m_closed)
        return;
    if (IsStoring()) {
        FlushWrites();
        if (m_stream)
            m_stream->Flush();
    } else if (m_stream && Buffered() > 0) {
        m_stream->Unread(Buffered());
        m_buffer.clear();
        m_view = {};
        m_pos = 0;
    }
}

// After Close, RequireMode fails every Read and Write, and the destructor does nothing.
void CArchive::Close() {
    Flush();
    m_closed = true;
    m_stream.reset();
}

void CArchive::FlushWrites() {
    if (m_stream && !m_buffer.empty()) {
        // Cleared first: after a failed write the bytes are not offered a second time.
        std::string pending;
        pending.swap(m_buffer);
        m_stream->WriteAll(pending.data(), pending.size());
    }
}

void CArchive::Put(const void* data, std::size_t size) {
    if (m_sink != nullptr) {
        m_sink->append(static_cast<const char*>(data), size);
        return;
    }
    m_buffer.append(static_cast<const char*>(data), size);
    // Bytes reach the stream in blocks of at least kChunk; a smaller remainder waits for Flush.
    if (m_buffer.size() >= kChunk)
        FlushWrites();
}

void CArchive::Write(const void* data, std::size_t size) {
    RequireMode(store);
    Put(data, size);
}

// Makes at least `size` bytes available in m_view, reading ahead from the file.
void CArchive::FillTo(std::size_t size) {
    if (Buffered() >= size)
        return;
    if (m_stream) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
        while (m_buffer.size() < size) {
            std::size_t have = m_buffer.size();
            // Grows with what the file actually holds, never by the size asked for alone.
            m_buffer.resize(std::max(have + kChunk, std::min(size, 2 * have)));
            std::size_t got = m_stream->ReadSome(m_buffer.data() + have, m_buffer.size() - have);
            m_buffer.resize(have + got);
            // A zero read ends the loop; the shortfall is reported below as EndOfFile.
            if (got == 0)
                break;
        }
        // Rebound because the resizes may have moved the buffer.
        m_view = m_buffer;
    }
    if (Buffered() < size)
        Fail(Cause::EndOfFile, "unexpected end of data (" + std::to_string(size) +
                                   " bytes needed, " + std::to_string(Buffered()) + " left)");
}

void CArchive::Get(void* data, std::size_t size) {
    // Nothing to read, so FillTo and memcpy are skipped.
    if (size == 0)
        return;
    FillTo(size);
    std::memcpy(data, m_view.data() + m_pos, size);
    m_pos += size;
}

std::size_t CArchive::Read(void* data, std::size_t size) {
    RequireMode(load);
    Get(data, size);
    return size;
}

// Checks a length before anything is allocated for it. The product is checked for overflow first.
// Where the bytes left are known (a view, or a stream that reports Remaining), the length must fit
// them. Where they are not, lengths up to kMaxLookahead are proven by reading that far ahead, so
// the data is already buffered when Get runs.
void CArchive::RequireAvailable(std::uint64_t count, std::uint64_t elementSize) {
    RequireMode(load);
    if (elementSize != 0 && count > UINT64_MAX / elementSize)
        Fail(Cause::BadLength, "count " + std::to_string(count) + " is out of range");
    std::uint64_t needed = count * elementSize;
    if (needed <= Buffered())
        return;
    std::optional<std::uint64_t> left;
    if (!m_stream)
        left = Buffered();
    else if (auto remaining = m_stream->Remaining())
        left = Buffered() + *remaining;
    if (left ? needed > *left : needed > kMaxLookahead)
        Fail(Cause::BadLength,
             "count or length " + std::to_string(count) + " needs " + std::to_string(needed) +
                 " bytes, more than " +
                 (left ? std::to_string(*left) + " left" : std::string("an archive may hold")));
    if (!left)
        FillTo(std::size_t(needed));
}

CArchive& CArchive::operator<<(std::uint8_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::int8_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(char value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::uint16_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::int16_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::uint32_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::int32_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::uint64_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(std::int64_t value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(float value) {
    return Store(*this, value);
}
CArchive& CArchive::operator<<(double value) {
    return Store(*this, value);
}

CArchive& CArchive::operator>>(std::uint8_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::int8_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(char& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::uint16_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::int16_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::uint32_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::int32_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::uint64_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(std::int64_t& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(float& value) {
    return Load(*this, value);
}
CArchive& CArchive::operator>>(double& value) {
    return Load(*this, value);
}

// One byte below 255; 0xFF and 16 bits below 0xFFFE; 0xFF, 0xFFFF and 32 bits beyond.
CArchive& CArchive::operator<<(const std::string& value) {
    RequireMode(store);
    std::size_t length = value.size();
    // Example: 300 bytes go out as FF 2C 01 followed by the text. Lengths 0xFFFE and 0xFFFF take
    // the 32-bit form, because those 16-bit words are the marker and the escape.
    if (length < kByteLengthEscape) {
        *this << std::uint8_t(length);
    } else if (length < kUnicodeMarker) {
        *this << kByteLengthEscape << std::uint16_t(length);
    } else if (length <= 0xFFFFFFFEu) {
        *this << kByteLengthEscape << kWordEscape << std::uint32_t(length);
    } else {
        Fail(Cause::BadLength, "string of " + std::to_string(length) + " bytes is too long");
    }
    // Put, not Write, since the mode was checked above.
    Put(value.data(), length);
    return *this;
}

CArchive& CArchive::operator>>(std::string& value) {
    std::uint32_t length = GetLittle<std::uint8_t>(*this);
    if (length == kByteLengthEscape) {
        length = GetLittle<std::uint16_t>(*this);
        if (length == kUnicodeMarker)
            Fail(Cause::UnicodeString, "wide-character string where a byte string must stand");
        if (length == kWordEscape)
            length = GetLittle<std::uint32_t>(*this);
    }
    // Checked before the string is allocated, so a damaged length fails with BadLength instead of
    // allocating up to 4 GiB.
    RequireAvailable(length, 1);
    std::string text(length, '\0');
    Get(text.data(), length);
    value = std::move(text);
    return *this;
}

void CArchive::WriteCount(std::uint32_t count) {
    // Example: 70000 is written as FF FF, then 70 11 01 00.
    if (count < kWordEscape) {
        *this << std::uint16_t(count);
    } else {
        *this << kWordEscape << count;
    }
}

std::uint32_t CArchive::ReadCount() {
    std::uint32_t count = GetLittle<std::uint16_t>(*this);
    if (count == kWordEscape)
        count = GetLittle<std::uint32_t>(*this);
    // Each element is taken to need at least one byte, so a count above the bytes left fails here.
    RequireAvailable(count, 1);
    return count;
}

// Classes and objects draw from this one counter; after kMaxIndex, every further class or object
// fails.
std::uint32_t CArchive::NextIndex() {
    if (m_nextIndex > kMaxIndex)
        Fail(Cause::BadIndex, "too many classes and objects in one archive");
    return m_nextIndex++;
}

void CArchive::WriteClassOf(const CRuntimeClass* runtimeClass) {
    auto known = m_storedClasses.find(runtimeClass);
    if (known != m_storedClasses.end()) {
        // Example: class number 3 is written as the word 0x8003; a number of 0x7FFF or more is
        // written as 0x7FFF followed by 0x80000000 | number.
        if (known->second < kBigObjectTag) {
            *this << std::uint16_t(kClassTag | known->second);
        } else {
            *this << kBigObjectTag;
            *this << (kBigClassTag | known->second);
        }
        return;
    }
    std::string_view name = runtimeClass->name;
    if (name.size() > kMaxClassName)
        Fail(Cause::BadClass, "class name " + Quoted(name) + " is too long");
    // Numbered before its record is written, at the same point where ReadClassRecord takes its
    // number.
    m_storedClasses.emplace(runtimeClass, NextIndex());
    *this << kNewClassTag;
    *this << std::uint16_t(runtimeClass->schema) << std::uint16_t(name.size());
    Put(name.data(), name.size());
}

void CArchive::WriteObject(const CObject* object) {
    RequireMode(store);
    if (object == nullptr) {
        *this << kNullTag;
        return;
    }
    auto known = m_storedObjects.find(object);
    if (known != m_storedObjects.end()) {
        if (known->second < kBigObjectTag) {
            *this << std::uint16_t(known->second);
        } else {
            *this << kBigObjectTag;
            *this << known->second;
        }
        return;
    }
    const CRuntimeClass* runtimeClass = object->GetRuntimeClass();
    // A class without a run-time class of its own would be read back as its base.
    if (typeid(*object) != *runtimeClass->type)
        Fail(Cause::BadClass, std::string("an object of ") + typeid(*object).name() +
                                  " has no run-time class of its own (it reports " +
                                  Quoted(runtimeClass->name) + ")");
    if (!runtimeClass->IsSerializable())
        Fail(Cause::BadClass, "class " + Quoted(runtimeClass->name) + " cannot be archived");
    WriteClassOf(runtimeClass);
    // Numbered before its members, so that they can refer back to it.
    m_storedObjects.emplace(object, NextIndex());
    // Serialize is one non-const method for both directions, hence the cast.
    const_cast<CObject*>(object)->Serialize(*this);
}

// Index n is m_loaded[n - 1], and 0 is the null tag, never an entry. An entry of the other kind,
// or one marked Lost after its object failed to load, fails with BadIndex.
const CArchive::Loaded& CArchive::LoadedAt(std::uint32_t index, Entry entry) {
    const char* what = entry == Entry::Class ? "class" : "object";
    if (index == 0 || index > m_loaded.size())
        Fail(Cause::BadIndex, std::string("reference to ") + what + " number " +
                                  std::to_string(index) + ", which was not read before");
    const Loaded& loaded = m_loaded[index - 1];
    if (loaded.entry != entry)
        Fail(Cause::BadIndex, std::string("reference to ") + what + " number " +
                                  std::to_string(index) + ", which is not one");
    return loaded;
}

// After the new-class tag: schema, name length and name.
const CArchive::Loaded& CArchive::ReadClassRecord() {
    std::uint16_t schema = GetLittle<std::uint16_t>(*this);
    std::uint16_t length = GetLittle<std::uint16_t>(*this);
    if (length > kMaxClassName)
        Fail(Cause::BadClass, "class name of " + std::to_string(length) + " bytes");
    std::string name(length, '\0');
    Get(name.data(), length);
    const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
    if (runtimeClass == nullptr)
        Fail(Cause::BadClass, "unknown class " + Quoted(name));
    if (!runtimeClass->IsSerializable())
        Fail(Cause::BadClass, "class " + Quoted(name) + " cannot be read from an archive");
    // A class with VERSIONABLE_SCHEMA accepts any stored schema; the stored one is kept in the
    // entry and set in m_objectSchema while each object of the class reads itself.
    if (!(runtimeClass->schema & VERSIONABLE_SCHEMA) && schema != runtimeClass->schema)
        Fail(Cause::BadSchema, "class " + Quoted(name) + " stored with schema " +
                                   std::to_string(schema) + ", this program reads schema " +
                                   std::to_string(runtimeClass->schema));
    // Takes a number without using it, to stay in step with the writer's numbering and with
    // m_loaded.
    NextIndex();
    m_loaded.push_back({Entry::Class, schema, runtimeClass, nullptr});
    return m_loaded.back();
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected, Accept accept) {
    RequireMode(load);
    std::uint16_t word = GetLittle<std::uint16_t>(*this);
    // Example: the word 0x8003 becomes the tag 0x80000003, class number 3, and the word 5 stays
    // object number 5. The new-class word 0xFFFF becomes 0x80007FFF, which is told apart by the
    // word itself below.
    std::uint32_t tag = word == kBigObjectTag
                            ? GetLittle<std::uint32_t>(*this)
                            : (std::uint32_t(word & kClassTag) << 16) | (word & 0x7FFFu);
    auto wanted = [expected] {
        return expected ? "an object of class " + Quoted(expected->name) : "an object";
    };

    if (!(tag & kBigClassTag)) {
        // NewObjectOnly refuses both null and back references.
        if (accept == Accept::NewObjectOnly)
            Fail(Cause::BadReference,
                 std::string(tag == kNullTag ? "null object" : "reference to an earlier object") +
                     " where a new object must stand");
        if (tag == kNullTag)
            return nullptr;
        CObject* object = LoadedAt(tag, Entry::Object).object;
        if (expected && !object->IsKindOf(expected))
            Fail(Cause::BadClass, "reference to an object of " +
                                      Quoted(object->GetRuntimeClass()->name) + " where " +
                                      wanted() + " must stand");
        return object;
    }

    // Copied: reading the object's members may grow m_loaded.
    const Loaded loadedClass =
        word == kNewClassTag ? ReadClassRecord() : LoadedAt(tag & ~kBigClassTag, Entry::Class);
    const CRuntimeClass* runtimeClass = loadedClass.runtimeClass;
    if (expected && !runtimeClass->IsDerivedFrom(expected))
        Fail(Cause::BadClass,
             "class " + Quoted(runtimeClass->name) + " where " + wanted() + " must stand");

    // The unique_ptr deletes the object if Serialize throws.
    std::unique_ptr<CObject> object(runtimeClass->CreateObject());
    // Numbered before its members, so that they can refer back to it.
    std::uint32_t index = NextIndex();
    m_loaded.push_back({Entry::Object, loadedClass.schema, runtimeClass, object.get()});
    // Saved and restored, so a nested ReadObject inside Serialize does not leave its schema behind
    // for the outer object's remaining members.
    std::uint32_t outerSchema = m_objectSchema;
    m_objectSchema = loadedClass.schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // The object is deleted below; nothing may refer to it any more.
        m_loaded[index - 1] = {Entry::Lost, 0, nullptr, nullptr};
        m_objectSchema = outerSchema;
        throw;
    }
    m_objectSchema = outerSchema;
    // The caller owns the result; later references in the same archive return this same pointer.
    return object.release();
}

} // namespace platform
