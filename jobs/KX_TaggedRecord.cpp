/*
 * Implements value access, blob storage, copying and text formatting of a tagged record. Values
 * stay text and are converted only when asked for. Blob bytes live in a KX_BlobBytes buffer with a
 * held count and a capacity, while a separate 32-bit length counts every blob byte seen, so a
 * count-only record has a length but no bytes. AppendBlob grows the buffer piece by piece,
 * TakeBlob adopts a buffer filled elsewhere, and AdjustBlobLength trims both counts afterwards.
 * Copies duplicate only the held bytes, and Format writes held bytes back verbatim instead of the
 * record's text.
 */
#include "jobs/KX_TaggedRecord.h"

#include "platform/NumericLocale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

long KX_TaggedRecord::GetValueAsInt(int i) const {
    // strtol skips leading white space and stops at the first non-digit, giving 0 for none.
    return std::strtol(GetValue(i).c_str(), nullptr, 10);
}

double KX_TaggedRecord::GetValueAsDouble(int i) const {
    return platform::ParseDecimal(GetValue(i).c_str());
}

// A copy gets a buffer exactly as large as the bytes held, not the source's capacity. Without held
// bytes no buffer is allocated, and the copy holds none. A failed allocation throws std::bad_alloc
// before any byte is copied.
KX_TaggedRecord::KX_TaggedRecord(const KX_TaggedRecord& other)
    : m_name(other.m_name), m_values(other.m_values), m_blobLength(other.m_blobLength),
      m_countOnly(other.m_countOnly), m_source(other.m_source), m_fileOffset(other.m_fileOffset) {
    if (other.m_blobHeld > 0) {
        m_blob = KX_AllocateBlobBytes(other.m_blobHeld);
        if (!m_blob) {
            throw std::bad_alloc();
        }
        std::memcpy(m_blob.get(), other.m_blob.get(), other.m_blobHeld);
        m_blobHeld = m_blobCapacity = other.m_blobHeld;
    }
}

KX_TaggedRecord& KX_TaggedRecord::operator=(const KX_TaggedRecord& other) {
    if (this != &other) {
        // Copying first and moving in afterwards leaves this record unchanged when the copy throws
        // std::bad_alloc.
        KX_TaggedRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void KX_TaggedRecord::AppendBlob(const uint8_t* bytes, uint32_t n) {
    if (!m_countOnly && n > 0) {
        // Capacity at least doubles, so appending many small pieces does not reallocate each time:
        // 3 bytes held in a capacity of 4, plus 2 more, gives max(5, 8) = 8.
        if (m_blobHeld + n > m_blobCapacity) {
            size_t capacity = std::max(m_blobHeld + n, m_blobCapacity * 2);
            KX_BlobBytes grown = KX_AllocateBlobBytes(capacity);
            if (!grown) {
                throw std::bad_alloc();
            }
            if (m_blobHeld > 0) {
                std::memcpy(grown.get(), m_blob.get(), m_blobHeld);
            }
            m_blob = std::move(grown);
            m_blobCapacity = capacity;
        }
        std::memcpy(m_blob.get() + m_blobHeld, bytes, n);
        m_blobHeld += n;
    }
    // The length grows even in count-only mode, where no byte is stored.
    m_blobLength += n;
}

void KX_TaggedRecord::TakeBlob(KX_BlobBytes bytes, uint32_t length) {
    m_blob = std::move(bytes);
    // A null buffer leaves no held bytes but still records the length, as a counted blob would.
    m_blobHeld = m_blob ? length : 0;
    m_blobCapacity = m_blobHeld;
    m_blobLength = length;
}

void KX_TaggedRecord::AdjustBlobLength(int64_t delta) {
    // Computed in 64 bits, so a negative delta larger than the length clamps to 0 instead of
    // wrapping. Length 10 with delta -3 gives 7 and trims held bytes to 7; delta -15 gives 0.
    int64_t length = static_cast<int64_t>(m_blobLength) + delta;
    m_blobLength = length < 0 ? 0 : static_cast<uint32_t>(length);
    // Kept bytes follow the length so that a taken-back end tag is not written as blob data.
    m_blobHeld = std::min<size_t>(m_blobHeld, m_blobLength);
}

std::string KX_TaggedRecord::Format(const std::string& open, const std::string& close,
                                    const std::string& separator,
                                    const std::string& valueSeparator) const {
    // Both counts must be non-zero: a record whose blob length was adjusted to 0 has its held
    // bytes trimmed to 0 too, and falls through to the text form.
    if (m_blobHeld > 0 && m_blobLength > 0) {
        return std::string(reinterpret_cast<const char*>(m_blob.get()), m_blobHeld);
    }
    std::string text = open + m_name;
    if (!m_values.empty()) {
        text += separator;
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (i > 0) {
                text += valueSeparator;
            }
            text += m_values[i];
        }
        // The reader takes a separator in front of the close as the end of the values, not as
        // an empty one: a last empty value needs one more to read back.
        if (m_values.back().empty()) {
            // With name "N", values "a" and "", open "<", close ">", separator ":" and value
            // separator ";", the result is "<N:a;;>"; the doubled ";" keeps the empty value.
            text += valueSeparator;
        }
    }
    text += close;
    return text;
}

KX_TaggedRecord KX_TaggedRecord::CountedCopy() const {
    // Built from the name alone, so the copy starts with no blob buffer. Setting m_countOnly makes
    // any later AppendBlob on it only count.
    KX_TaggedRecord copy(m_name);
    copy.m_values = m_values;
    copy.m_blobLength = m_blobLength;
    copy.m_countOnly = true;
    copy.m_source = m_source;
    copy.m_fileOffset = m_fileOffset;
    return copy;
}
