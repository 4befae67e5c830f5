#pragma once

#include "jobs/KX_BlobBytes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// One record of a tagged job file: "<" name [":" value {";" value}] ">", or the raw bytes of an
// embedded blob (name "BLOB_DATA"). Value semantics.
class KX_TaggedRecord {
public:
    KX_TaggedRecord() = default;
    explicit KX_TaggedRecord(std::string name) : m_name(std::move(name)) {}
    virtual ~KX_TaggedRecord() = default;
    // Copies hold their own blob bytes.
    KX_TaggedRecord(const KX_TaggedRecord& other);
    KX_TaggedRecord& operator=(const KX_TaggedRecord& other);
    KX_TaggedRecord(KX_TaggedRecord&&) noexcept = default;
    KX_TaggedRecord& operator=(KX_TaggedRecord&&) noexcept = default;

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }

    void AddValue(const std::string& value) { m_values.push_back(value); }
    int GetValueCount() const { return static_cast<int>(m_values.size()); }
    // 1-based; the caller keeps 1 <= i <= GetValueCount.
    const std::string& GetValue(int i) const { return m_values[static_cast<size_t>(i - 1)]; }
    // The value as a decimal number (leading white space skipped); 0 when it is none.
    long GetValueAsInt(int i) const;
    double GetValueAsDouble(int i) const;
    const std::vector<std::string>& GetValues() const { return m_values; }

    // Adds n bytes to the blob; with count only set only the length grows. Throws
    // std::bad_alloc when the bytes cannot be held.
    void AppendBlob(const uint8_t* bytes, uint32_t n);
    // Takes over `bytes`, of which the first `length` are the blob (the parser reads a blob
    // straight into such a buffer); the record's length becomes `length`.
    void TakeBlob(KX_BlobBytes bytes, uint32_t length);
    // Takes back bytes at the end (negative delta) or counts more; only the length and, for
    // bytes that were kept, their tail change.
    void AdjustBlobLength(int64_t delta);
    // The same record with its blob only counted: length, source and offset, no bytes.
    KX_TaggedRecord CountedCopy() const;
    uint32_t GetBlobLength() const { return m_blobLength; }
    std::span<const uint8_t> GetBlob() const { return {m_blob.get(), m_blobHeld}; }
    bool HasBlobBytes() const { return m_blobHeld > 0; }

    void SetCountOnly(bool countOnly) { m_countOnly = countOnly; }
    bool IsCountOnly() const { return m_countOnly; }
    void SetSource(const std::string& path) { m_source = path; }
    const std::string& GetSource() const { return m_source; }
    void SetFileOffset(uint32_t offset) { m_fileOffset = offset; }
    uint32_t GetFileOffset() const { return m_fileOffset; }

    // A record with blob bytes formats as exactly those bytes; any other as
    // open + name [+ separator + values joined by valueSeparator] + close.
    std::string Format(const std::string& open, const std::string& close,
                       const std::string& separator, const std::string& valueSeparator) const;

private:
    std::string m_name;
    std::vector<std::string> m_values;
    uint32_t m_blobLength = 0;
    // Blob bytes: m_blobHeld of them in a buffer of m_blobCapacity, never zero-filled first.
    KX_BlobBytes m_blob;
    size_t m_blobHeld = 0;
    size_t m_blobCapacity = 0;
    bool m_countOnly = false;
    std::string m_source;
    uint32_t m_fileOffset = 0;
};
