#include "jobs/KX_TaggedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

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
    int64_t n = ReadNext();
    chunk = Chunk{GetBuffer(), static_cast<size_t>(n), base};
    return n > 0;
}

KX_ParseStatus KX_TaggedFile::Parse() {
    m_pending.clear();
    m_blobTail.clear();
    m_inBlob = false;
    m_stopped = false;
    if (!Open()) {
        m_status = KX_ParseStatus::NotOpened;
        return m_status;
    }
    int64_t size = GetFileSize();
    SetBufferSize(size == 0 ? 1024 : std::min(size, m_chunkLimit));
    m_status = KX_ParseStatus::Complete;

    Chunk chunk{GetBuffer(), static_cast<size_t>(ReadFirst()), 0};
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
                if (lt == nullptr) {
                    break;
                }
                open = static_cast<size_t>(lt - data);
            }
            const uint8_t* gt = Find(data + open, chunk.length - open, '>');
            if (gt == nullptr) {
                m_pending.append(reinterpret_cast<const char*>(data + open), chunk.length - open);
                break;
            }
            size_t close = static_cast<size_t>(gt - data);
            m_pending.append(reinterpret_cast<const char*>(data + open), close + 1 - open);
            pos = close + 1;
            std::string text;
            text.swap(m_pending);
            AddRecordText(text);
            for (const KX_TagPair& pair : m_tagPairs) {
                if (text.compare(0, pair.start.size(), pair.start) == 0) {
                    if (m_stopAtBlob) {
                        m_stopped = true;
                    } else {
                        StartBlob(pair, chunk.base + static_cast<int64_t>(pos));
                    }
                    break;
                }
            }
        }
        if (m_stopped || m_status != KX_ParseStatus::Complete || !NextChunk(chunk)) {
            break;
        }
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
    m_pending.clear();
    m_blobTail.clear();
    m_inBlob = false;
    m_blob = KX_TaggedRecord();
    return m_status;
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

void KX_TaggedFile::StartBlob(const KX_TagPair& pair, int64_t offset) {
    if (offset > std::numeric_limits<uint32_t>::max()) {
        m_status = KX_ParseStatus::TooLarge;
        return;
    }
    m_blob = KX_TaggedRecord("BLOB_DATA");
    m_blob.SetSource(GetPath());
    m_blob.SetFileOffset(static_cast<uint32_t>(offset));
    m_blob.SetCountOnly(m_countOnly);
    if (!m_countOnly) {
        // One allocation for the bytes to come instead of a growing copy of a large bitmap.
        m_blob.ReserveBlob(static_cast<size_t>(
            std::min<int64_t>(GetFileSize() - offset, std::numeric_limits<uint32_t>::max())));
    }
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

    auto finish = [this]() {
        if (m_blobOffset == 0) {
            m_blobOffset = m_blob.GetFileOffset();
            m_blobLength = m_blob.GetBlobLength();
        }
        m_records.push_back(std::move(m_blob));
        m_blob = KX_TaggedRecord();
        m_inBlob = false;
    };

    // An end tag that began in an earlier chunk: its first bytes are the blob's last ones.
    if (!tail.empty()) {
        std::string window = tail;
        window.append(reinterpret_cast<const char*>(data), std::min(length, tag.size() - 1));
        size_t hit = window.find(tag);
        if (hit != std::string::npos && hit < tail.size()) {
            size_t before = tail.size() - hit;
            m_blob.AdjustBlobLength(-static_cast<int64_t>(before));
            finish();
            size_t next = pos + tag.size() - before;
            // The end tag is a record of its own, as if it had been read in one piece.
            AddRecordText(tag);
            return next;
        }
    }

    const uint8_t* hit = Find(data, length, tag);
    if (hit != nullptr) {
        m_blob.AppendBlob(data, static_cast<uint32_t>(hit - data));
        finish();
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
