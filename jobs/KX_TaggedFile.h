#pragma once

#include "jobs/KX_BufferedFileReader.h"
#include "jobs/KX_TaggedRecord.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The start and end tag of a blob: a record whose text begins with the start tag is followed
// by raw bytes up to the first occurrence of the end tag.
struct KX_TagPair {
    std::string start;
    std::string end;
};

using KX_TagPairList = std::vector<KX_TagPair>;
using KX_TaggedRecordList = std::vector<KX_TaggedRecord>;

// How a parse ended. Only Complete means that every byte of the file was read as records and
// blobs; a caller that rewrites the file must have it.
enum class KX_ParseStatus {
    Complete,
    NotOpened,     // the file cannot be opened; the record list is unchanged
    Stopped,       // stop at blob: the records in front of the first blob were read
    ReadError,     // the file could not be read to its end
    NoEndTag,      // a blob without end tag; it was dropped, the records in front of it stay
    Unterminated,  // the file ends inside a record; the partial record was dropped
    TooLarge,      // a blob starts or ends beyond what a 32-bit offset reaches
    OutOfMemory,   // the bytes of a kept blob could not be held; the records in front stay
    Changed,       // the file was written to while it was read
    TooLongRecord, // a record, or the text between two, longer than MaxRecordBytes: damaged
};

// Parser of tagged files: records "<name:v1;v2>" with raw blobs between a start record and an
// end tag. The file is read in chunks of at most 5,120,000 bytes; records and end tags that
// straddle two chunks are read as if they lay in one. A blob that is kept is read from the
// file straight into its record's buffer, once, not through the chunks, and searched for its
// end tag piece by piece as it arrives.
class KX_TaggedFile : public KX_BufferedFileReader {
public:
    static constexpr int64_t ChunkSize = 5120000;
    // The first read: the header records of a job file lie in its first kilobytes, and a kept
    // bitmap behind them is read into its own buffer, so a whole chunk buffer (filled, and
    // zeroed when made) would mostly go unused. Later reads take whole chunks.
    static constexpr int64_t FirstChunkSize = 64 * 1024;
    // Most bytes of one record's text from "<" to ">", and of the text between two records (line
    // breaks in a job file). No job file comes near it: a value holds at most 49 characters, and
    // the longest records, an outline's polygons, hold some thousand points. Past it the file is
    // damaged, and the parse stops there instead of holding or reading on through a file of
    // gigabytes without a record's end.
    static constexpr size_t MaxRecordBytes = size_t{16} << 20;
    // Most bytes a kept blob may take: its length is a 32-bit count.
    static constexpr uint64_t MaxBlobBytes = UINT32_MAX;
    // Bytes of a kept blob read from the file at once behind its first chunk: small enough to
    // be searched for the end tag while still in the processor's cache.
    static constexpr size_t BlobReadPiece = size_t{1} << 20;

    KX_TaggedFile() = default;
    ~KX_TaggedFile() override = default;

    void AddTagPair(const KX_TagPair& pair);
    KX_TaggedRecordList& GetRecords() { return m_records; }
    const KX_TaggedRecordList& GetRecords() const { return m_records; }
    // Count only: blob bytes are counted, not kept.
    void SetCountOnly(bool countOnly) { m_countOnly = countOnly; }
    // Stop at blob: parsing ends behind the first blob's start record.
    void SetStopAtBlob(bool stop) { m_stopAtBlob = stop; }
    // File offset of the first blob's first byte; 0 until a blob was read.
    uint32_t GetBlobOffset() const { return m_blobOffset; }
    // Length of that blob (bytes up to its end tag).
    uint32_t GetBlobLength() const { return m_blobLength; }

    // Reads the whole file, appending its records to the list. The file stays open. Never
    // throws for the file's content or size: a blob whose bytes cannot be held ends the parse
    // with OutOfMemory, a file that changes while it is read with Changed.
    KX_ParseStatus Parse();
    KX_ParseStatus GetParseStatus() const { return m_status; }

    // Largest chunk read at once; tests lower it to put chunk boundaries anywhere.
    void SetChunkLimit(int64_t bytes) { m_chunkLimit = bytes > 0 ? bytes : ChunkSize; }
    // Most bytes of memory a kept blob's buffer may take (by default only memory limits it); a
    // larger one ends the parse as an allocation failure would.
    void SetBlobMemoryLimit(uint64_t bytes) { m_blobMemoryLimit = bytes; }
    // Called behind every chunk read, with the bytes read so far (tests change the file there).
    void SetChunkObserver(std::function<void(int64_t)> observer) {
        m_chunkObserver = std::move(observer);
    }

private:
    struct Chunk {
        const uint8_t* data;
        size_t length;
        int64_t base; // file offset of data[0]
    };

    void ParseChunks();
    bool NextChunk(Chunk& chunk);
    // Reads a kept blob that starts at chunk position pos straight from the file and adds it.
    // The position to scan on in this chunk (at the end tag), or the chunk's length when the
    // file position was moved behind the blob and the next chunk must be read.
    size_t ReadBlobInPlace(const KX_TagPair& pair, const Chunk& chunk, size_t pos);
    void FinishBlob();
    void AddRecordText(const std::string& text);
    // Continues a blob in the chunk from pos; returns the position behind the blob's bytes,
    // or the chunk length when the end tag was not in it.
    size_t ContinueBlob(const Chunk& chunk, size_t pos);
    void StartBlob(const KX_TagPair& pair, int64_t offset);

    KX_TagPairList m_tagPairs;
    KX_TaggedRecordList m_records;
    bool m_countOnly = false;
    bool m_stopAtBlob = false;
    bool m_stopped = false;
    uint32_t m_blobOffset = 0;
    uint32_t m_blobLength = 0;
    int64_t m_chunkLimit = ChunkSize;
    uint64_t m_blobMemoryLimit = UINT64_MAX;
    std::function<void(int64_t)> m_chunkObserver;
    KX_ParseStatus m_status = KX_ParseStatus::NotOpened;

    // Parse state across chunks.
    std::string m_pending;  // text of a record not yet closed
    size_t m_between = 0;   // bytes read since the last record or blob ended, outside both
    bool m_inBlob = false;  // bytes belong to the current blob
    KX_TaggedRecord m_blob; // the blob being read
    std::string m_endTag;   // its end tag
    std::string m_blobTail; // last bytes of the blob, for an end tag split between chunks
};
