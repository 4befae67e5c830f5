#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// The binary archive of the system's records (plate files, archived jobs and materials), in the
// layout that the files already on disk use, whatever machine reads them: little-endian
// integers, IEEE floats, length-prefixed strings, counts, and objects introduced by class records
// with schema numbers and numbered per archive so that a second mention of an object is a
// back-reference.
//
// Reading trusts nothing: a class, schema, reference, count or length that cannot stand where it
// is read throws ArchiveException, before anything is allocated for it.
namespace platform {

class ArchiveStream;

class ArchiveException : public std::runtime_error {
public:
    enum class Cause {
        EndOfFile,     // the data ends inside a value
        BadClass,      // unknown, unexpected or not archivable class
        BadSchema,     // a schema that the class does not read
        BadIndex,      // a class or object reference to nothing read before
        BadReference,  // null or back-reference where a new object must stand
        BadLength,     // a count or length larger than the data left
        UnicodeString, // a string stored in the wide form
        WrongMode,     // reading a storing archive, writing a loading one, using a closed one
        Io,            // the file could not be read or written
    };
    ArchiveException(Cause cause, const std::string& message);
    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    // What ReadObject accepts besides a new object.
    enum class Accept {
        Any,          // also null and back-references to objects read before
        NewObjectOnly // an object that the caller will own: no null, no back-reference
    };
    static constexpr std::uint32_t kNoSchema = 0xFFFFFFFFu;

    // Over a stdio stream or a file descriptor, from their current position. Neither is closed
    // by the archive; after Close (or Flush) the position is right behind what was archived.
    CArchive(std::FILE* file, Mode mode);
    CArchive(int fd, Mode mode);
    // Over memory: storing appends to `buffer`; loading reads it (kept alive by the caller).
    CArchive(std::string& buffer, Mode mode);
    explicit CArchive(std::string_view bytes);
    // Flushes unless an exception is passing; errors are lost here, so writers call Close.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // Storing: hands the buffered bytes to the file. Loading: gives back to the file what was
    // read ahead (where the file can seek).
    void Flush();
    // Flushes and detaches from the file; the archive cannot be used afterwards.
    void Close();

    // Raw bytes. Read throws when fewer than `size` bytes are left and returns `size`.
    void Write(const void* data, std::size_t size);
    std::size_t Read(void* data, std::size_t size);

    CArchive& operator<<(std::uint8_t value);
    CArchive& operator<<(std::int8_t value);
    CArchive& operator<<(char value);
    CArchive& operator<<(std::uint16_t value);
    CArchive& operator<<(std::int16_t value);
    CArchive& operator<<(std::uint32_t value);
    CArchive& operator<<(std::int32_t value);
    CArchive& operator<<(std::uint64_t value);
    CArchive& operator<<(std::int64_t value);
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    CArchive& operator<<(const std::string& value);
    CArchive& operator<<(const char* text) { return *this << std::string(text); }
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }
    // The width of a flag is the format's business: say it with an integer type.
    CArchive& operator<<(bool) = delete;

    CArchive& operator>>(std::uint8_t& value);
    CArchive& operator>>(std::int8_t& value);
    CArchive& operator>>(char& value);
    CArchive& operator>>(std::uint16_t& value);
    CArchive& operator>>(std::int16_t& value);
    CArchive& operator>>(std::uint32_t& value);
    CArchive& operator>>(std::int32_t& value);
    CArchive& operator>>(std::uint64_t& value);
    CArchive& operator>>(std::int64_t& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator>>(std::string& value);
    CArchive& operator>>(bool&) = delete;

    // An element count: 16 bits below 0xFFFF, else 0xFFFF and 32 bits. ReadCount refuses a count
    // larger than the bytes left, since every element takes at least one byte.
    void WriteCount(std::uint32_t count);
    std::uint32_t ReadCount();

    // Null, a back-reference to an object archived before, or the object's class record (or a
    // reference to it) followed by what the object's Serialize writes.
    void WriteObject(const CObject* object);
    // The object of `expected` (or a class derived from it; null: any class). A new object is
    // the caller's; a back-reference returns the object read before, owned elsewhere.
    CObject* ReadObject(const CRuntimeClass* expected, Accept accept = Accept::Any);
    // Inside Serialize while loading: the schema that the object is read with (useful for
    // classes with VERSIONABLE_SCHEMA); kNoSchema outside ReadObject.
    std::uint32_t GetObjectSchema() const { return m_objectSchema; }

    // Refuses (BadLength) unless count elements of elementSize bytes can still be read; call it
    // before allocating for a count read from the archive.
    void RequireAvailable(std::uint64_t count, std::uint64_t elementSize);

private:
    enum class Entry : std::uint8_t { Class, Object, Lost };
    struct Loaded {
        Entry entry;
        std::uint32_t schema;
        const CRuntimeClass* runtimeClass;
        CObject* object;
    };

    void RequireMode(Mode mode) const;
    void Put(const void* data, std::size_t size);
    void Get(void* data, std::size_t size);
    std::size_t Buffered() const { return m_view.size() - m_pos; }
    void FillTo(std::size_t size);
    void FlushWrites();
    std::uint32_t NextIndex();
    void WriteClassOf(const CRuntimeClass* runtimeClass);
    const Loaded& ReadClassRecord();
    const Loaded& LoadedAt(std::uint32_t index, Entry entry);

    Mode m_mode;
    bool m_closed = false;
    int m_uncaught;
    std::unique_ptr<ArchiveStream> m_stream; // null over memory
    std::string* m_sink = nullptr;           // storing into memory
    std::string m_buffer;                    // file: bytes to write or bytes read ahead
    std::string_view m_view;                 // loading: the bytes at hand
    std::size_t m_pos = 0;                   // loading: next byte of m_view

    // One number per class and object, counted from 1 in order of first appearance.
    std::uint32_t m_nextIndex = 1;
    std::unordered_map<const CObject*, std::uint32_t> m_storedObjects;
    std::unordered_map<const CRuntimeClass*, std::uint32_t> m_storedClasses;
    std::vector<Loaded> m_loaded; // loading: index - 1
    std::uint32_t m_objectSchema = kNoSchema;
};

// ReadObject typed: the object of class T or one derived from it.
template <class T> T* ReadObjectAs(CArchive& ar, CArchive::Accept accept = CArchive::Accept::Any) {
    // Without a run-time class of its own, T's base would be checked and a sibling let through.
    if (*RUNTIME_CLASS(T)->type != typeid(T))
        throw ArchiveException(ArchiveException::Cause::BadClass,
                               std::string("archive: ") + typeid(T).name() +
                                   " has no run-time class of its own");
    return static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T), accept));
}

// A new object of class T (or derived) that the caller owns.
template <class T> std::unique_ptr<T> ReadNewObject(CArchive& ar) {
    return std::unique_ptr<T>(ReadObjectAs<T>(ar, CArchive::Accept::NewObjectOnly));
}

// `ar >> pointer` reads an object of the pointer's class (null and back-references allowed).
template <class T>
requires std::is_base_of_v<CObject, T> CArchive& operator>>(CArchive& ar, T*& object) {
    object = ReadObjectAs<T>(ar);
    return ar;
}

} // namespace platform
