#include "jobs/KX_TaggedFile.h"

#include "jobs/KX_BlobBytes.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Bytes a kept blob's buffer may hold beyond the blob before it is copied to its exact size.
constexpr size_t ShrinkSlack = 1 << 16;
// The buffer of an empty file, and of the reader between parses.
constexpr int64_t DefaultChunkBuffer = 1024;

const uint8_t* Find(const uint8_t* data, size_t length, char c) {
    return static_cast<const uint8_t*>(std::memchr(data, c, length));
}

// Binary-safe search of a tag: its first byte is looked for with memchr, which is fast over
// bitmap bytes where that byte is rare, and the rest compared where it is found.
const uint8_t* Find(const uint8_t* data, size_t length, const std::string& what) {
    const size_t n = what.size();
    const uint8_t* end = data + length;
    const uint8_t* p = data;
    while (static_cast<size_t>(end - p) >= n) {
        p = static_cast<const uint8_t*>(
            std::memchr(p, what[0], static_cast<size_t>(end - p) - n + 1));
        if (p == nullptr) {
            return nullptr;
        }
        if (std::memcmp(p + 1, what.data() + 1, n - 1) == 0) {
            return p;
        }
        ++p;
    }
    return nullptr;
}

} // namespace

void KX_TaggedFile::AddTagPair(const KX_TagPair& pair) {
    // A pair without an end tag could never close its blob.
    if (!pair.start.empty() && !pair.end.empty()) {
        m_tagPairs.push_back(pair);
    }
}

bool KX_TaggedFile::NextChunk(Chunk& chunk) {
    int64_t base = GetTotalRead();
    // Whole chunks after the first one, but no larger than what the file still holds.
    const int64_t want = std::min(m_chunkLimit, std::max<int64_t>(GetFileSize() - base, 1));
    if (GetBufferSize() < want) {
        SetBufferSize(want);
    }
    int64_t n = ReadNext();
    chunk = Chunk{GetBuffer(), static_cast<size_t>(n), base};
    if (m_chunkObserver && n > 0) {
        m_chunkObserver(GetTotalRead());
    }
    return n > 0;
}

KX_ParseStatus KX_TaggedFile::Parse() {
    m_pending.clear();
    m_between = 0;
    m_blobTail.clear();
    m_inBlob = false;
    m_stopped = false;
    if (!Open()) {
        m_status = KX_ParseStatus::NotOpened;
        return m_status;
    }
    m_status = KX_ParseStatus::Complete;
    try {
        ParseChunks();
    } catch (const std::bad_alloc&) {
        // A record or buffer too large for memory ends the parse; what was read stays.
        m_status = KX_ParseStatus::OutOfMemory;
    }

    if (m_status == KX_ParseStatus::Complete) {
        if (m_stopped) {
            m_status = KX_ParseStatus::Stopped;
        } else if (HasReadError()) {
            m_status = KX_ParseStatus::ReadError;
        } else if (m_inBlob) {
            m_status = KX_ParseStatus::NoEndTag;
        } else if (!m_pending.empty()) {
            m_status = KX_ParseStatus::Unterminated;
        }
    }
    // Records of a file written to while it was read may mix its old and new content.
    if ((m_status == KX_ParseStatus::Complete || m_status == KX_ParseStatus::Stopped) &&
        KX_StampOfFile(GetHandle()) != GetOpenStamp()) {
        m_status = KX_ParseStatus::Changed;
    }
    m_pending.clear();
    m_blobTail.clear();
    m_inBlob = false;
    m_blob = KX_TaggedRecord();
    // The chunk buffer (up to 5,120,000 bytes) is not needed once the records are read.
    SetBufferSize(DefaultChunkBuffer);
    return m_status;
}

void KX_TaggedFile::ParseChunks() {
    int64_t size = GetFileSize();
    SetBufferSize(size == 0 ? DefaultChunkBuffer : std::min({size, m_chunkLimit, FirstChunkSize}));

    Chunk chunk{GetBuffer(), static_cast<size_t>(ReadFirst()), 0};
    if (m_chunkObserver && chunk.length > 0) {
        m_chunkObserver(GetTotalRead());
    }
    while (chunk.length > 0 && !m_stopped && m_status == KX_ParseStatus::Complete) {
        const uint8_t* data = chunk.data;
        size_t pos = 0;
        while (pos < chunk.length && !m_stopped && m_status == KX_ParseStatus::Complete) {
            if (m_inBlob) {
                pos = ContinueBlob(chunk, pos);
                continue;
            }
            size_t open = pos;
            if (m_pending.empty()) {
                const uint8_t* lt = Find(data + pos, chunk.length - pos, '<');
                open = lt == nullptr ? chunk.length : static_cast<size_t>(lt - data);
                m_between += open - pos;
                if (m_between > MaxRecordBytes) {
                    m_status = KX_ParseStatus::TooLongRecord;
                    break;
                }
                if (lt == nullptr) {
                    break;
                }
            }
            const uint8_t* gt = Find(data + open, chunk.length - open, '>');
            const size_t end = gt == nullptr ? chunk.length : static_cast<size_t>(gt - data) + 1;
            // The record's text is not held beyond the limit: the rest is not even read.
            if (m_pending.size() + (end - open) > MaxRecordBytes) {
                m_status = KX_ParseStatus::TooLongRecord;
                break;
            }
            m_pending.append(reinterpret_cast<const char*>(data + open), end - open);
            if (gt == nullptr) {
                break;
            }
            pos = end;
            m_between = 0;
            std::string text;
            text.swap(m_pending);
            AddRecordText(text);
            for (const KX_TagPair& pair : m_tagPairs) {
                if (text.compare(0, pair.start.size(), pair.start) == 0) {
                    if (m_stopAtBlob) {
                        m_stopped = true;
                    } else if (m_countOnly) {
                        StartBlob(pair, chunk.base + static_cast<int64_t>(pos));
                    } else {
                        pos = ReadBlobInPlace(pair, chunk, pos);
                    }
                    break;
                }
            }
        }
        if (m_stopped || m_status != KX_ParseStatus::Complete || !NextChunk(chunk)) {
            break;
        }
    }
}

void KX_TaggedFile::AddRecordText(const std::string& text) {
    // text is "<...>": name up to the first ':', then values split at ';'.
    std::string inner = text.substr(1, text.size() - 2);
    KX_TaggedRecord record;
    size_t colon = inner.find(':');
    record.SetName(inner.substr(0, colon));
    if (colon != std::string::npos && colon + 1 < inner.size()) {
        size_t start = colon + 1;
        while (start < inner.size()) {
            size_t semi = inner.find(';', start);
            if (semi == std::string::npos) {
                record.AddValue(inner.substr(start));
                break;
            }
            record.AddValue(inner.substr(start, semi - start));
            start = semi + 1;
        }
    }
    m_records.push_back(std::move(record));
}

void KX_TaggedFile::FinishBlob() {
    if (m_blobOffset == 0) {
        m_blobOffset = m_blob.GetFileOffset();
        m_blobLength = m_blob.GetBlobLength();
    }
    m_records.push_back(std::move(m_blob));
    m_blob = KX_TaggedRecord();
    m_inBlob = false;
}

size_t KX_TaggedFile::ReadBlobInPlace(const KX_TagPair& pair, const Chunk& chunk, size_t pos) {
    const int64_t offset = chunk.base + static_cast<int64_t>(pos);
    if (offset > int64_t{UINT32_MAX}) {
        m_status = KX_ParseStatus::TooLarge;
        return chunk.length;
    }
    const std::string& tag = pair.end;
    // The blob and its end tag lie in what the file holds behind the start record; a blob
    // longer than its 32-bit length can count is not looked for further.
    const uint64_t rest = static_cast<uint64_t>(std::max<int64_t>(GetFileSize() - offset, 0));
    const uint64_t size = std::min<uint64_t>(rest, MaxBlobBytes + tag.size());
    KX_BlobBytes bytes;
    if (size <= m_blobMemoryLimit && size <= SIZE_MAX) {
        bytes = KX_AllocateBlobBytes(static_cast<size_t>(size));
    }
    if (!bytes) {
        m_status = KX_ParseStatus::OutOfMemory;
        return chunk.length;
    }
    // Declared after the bytes, so that on every way out it stops before they are freed.
    KX_BlobPrefault prefault(bytes, static_cast<size_t>(size));
    const size_t inChunk = static_cast<size_t>(std::min<uint64_t>(size, chunk.length - pos));
    std::memcpy(bytes.get(), chunk.data + pos, inChunk);
    size_t held = inChunk;
    const uint8_t* hit = Find(bytes.get(), held, tag);
    // The rest is read piece by piece and each piece searched for the end tag while it is still
    // in the processor's cache, not in a second pass over the whole blob; reading stops at the
    // piece that holds the tag.
    while (hit == nullptr && held < size) {
        const size_t piece = std::min<size_t>(BlobReadPiece, static_cast<size_t>(size) - held);
        ssize_t got = platform::ReadAt(GetHandle(), bytes.get() + held, piece,
                                       static_cast<uint64_t>(offset) + held);
        if (got < 0) {
            m_status = KX_ParseStatus::ReadError;
            return chunk.length;
        }
        // A tag may straddle two pieces.
        const size_t from = held >= tag.size() - 1 ? held - (tag.size() - 1) : 0;
        held += static_cast<size_t>(got);
        hit = Find(bytes.get() + from, held - from, tag);
        if (static_cast<size_t>(got) < piece) {
            break;
        }
    }
    prefault.Stop();
    if (hit == nullptr) {
        m_status = rest > size ? KX_ParseStatus::TooLarge : KX_ParseStatus::NoEndTag;
        return chunk.length;
    }
    const size_t length = static_cast<size_t>(hit - bytes.get());
    // A buffer much larger than its blob (many records behind the bitmap) is not kept whole.
    if (size - length > length / 8 + ShrinkSlack) {
        KX_BlobBytes exact = KX_AllocateBlobBytes(length);
        if (exact) {
            std::memcpy(exact.get(), bytes.get(), length);
            bytes = std::move(exact);
        }
    }
    m_blob = KX_TaggedRecord("BLOB_DATA");
    m_blob.SetSource(GetPath());
    m_blob.SetFileOffset(static_cast<uint32_t>(offset));
    m_blob.TakeBlob(std::move(bytes), static_cast<uint32_t>(length));
    FinishBlob();

    // Scanning goes on at the end tag, which is then read as a record: in this chunk, or from
    // the file behind the blob.
    const int64_t endTag = offset + static_cast<int64_t>(length);
    if (endTag < chunk.base + static_cast<int64_t>(chunk.length)) {
        return static_cast<size_t>(endTag - chunk.base);
    }
    if (!SeekTo(endTag)) {
        m_status = KX_ParseStatus::ReadError;
    }
    return chunk.length;
}

void KX_TaggedFile::StartBlob(const KX_TagPair& pair, int64_t offset) {
    if (offset > std::numeric_limits<uint32_t>::max()) {
        m_status = KX_ParseStatus::TooLarge;
        return;
    }
    m_blob = KX_TaggedRecord("BLOB_DATA");
    m_blob.SetSource(GetPath());
    m_blob.SetFileOffset(static_cast<uint32_t>(offset));
    m_blob.SetCountOnly(m_countOnly);
    m_endTag = pair.end;
    m_blobTail.clear();
    m_inBlob = true;
}

size_t KX_TaggedFile::ContinueBlob(const Chunk& chunk, size_t pos) {
    const std::string& tag = m_endTag;
    const uint8_t* data = chunk.data + pos;
    size_t length = chunk.length - pos;
    std::string tail;
    tail.swap(m_blobTail);

    // An end tag that began in an earlier chunk: its first bytes are the blob's last ones.
    if (!tail.empty()) {
        std::string window = tail;
        window.append(reinterpret_cast<const char*>(data), std::min(length, tag.size() - 1));
        size_t hit = window.find(tag);
        if (hit != std::string::npos && hit < tail.size()) {
            size_t before = tail.size() - hit;
            m_blob.AdjustBlobLength(-static_cast<int64_t>(before));
            FinishBlob();
            size_t next = pos + tag.size() - before;
            // The end tag is a record of its own, as if it had been read in one piece.
            AddRecordText(tag);
            return next;
        }
    }

    const uint8_t* hit = Find(data, length, tag);
    if (hit != nullptr) {
        m_blob.AppendBlob(data, static_cast<uint32_t>(hit - data));
        FinishBlob();
        // Scanning goes on at the end tag, which is then read as a record.
        return static_cast<size_t>(hit - chunk.data);
    }
    m_blob.AppendBlob(data, static_cast<uint32_t>(length));
    // Keep the blob's last bytes, enough to hold all but the last byte of an end tag.
    size_t keep = tag.size() - 1;
    if (length >= keep) {
        m_blobTail.assign(reinterpret_cast<const char*>(data + length - keep), keep);
    } else {
        tail.append(reinterpret_cast<const char*>(data), length);
        m_blobTail = tail.substr(tail.size() - std::min(tail.size(), keep));
    }
    return chunk.length;
}
