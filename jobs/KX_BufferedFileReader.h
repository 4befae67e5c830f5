#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What identifies a file's content on disk: a file replaced (another inode) or written to (size,
// modification time) since the stamp was taken has another one.
struct KX_FileStamp {
    bool exists = false;
    int64_t size = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    int64_t modifiedNs = 0;
    bool operator==(const KX_FileStamp&) const = default;
};

// The stamp of the file a path names now (exists false when there is none), or of an open file.
KX_FileStamp KX_StampOfPath(const std::string& path);
KX_FileStamp KX_StampOfFile(int fd);

// Reads a file in chunks of the buffer size: raw bytes, read-only.
class KX_BufferedFileReader {
public:
    KX_BufferedFileReader();
    virtual ~KX_BufferedFileReader();
    KX_BufferedFileReader(const KX_BufferedFileReader&) = delete;
    KX_BufferedFileReader& operator=(const KX_BufferedFileReader&) = delete;

    // False when the path is empty or the file cannot be opened. The open file's stamp is taken
    // at once, before anything is read.
    bool Open();
    bool Close();
    // Reads from the start, or the next chunk; the number of bytes read (0 at the end or after
    // a read error, which HasReadError then reports).
    int64_t ReadFirst();
    int64_t ReadNext();
    bool HasData() const { return m_handle >= 0 && m_lastCount > 0; }
    bool HasReadError() const { return m_readError; }
    bool IsOpen() const { return m_handle >= 0; }

    // n > 0 replaces the buffer by one of n bytes.
    void SetBufferSize(int64_t n);
    int64_t GetBufferSize() const { return static_cast<int64_t>(m_buffer.size()); }
    const uint8_t* GetBuffer() const { return m_buffer.data(); }
    int64_t GetLastCount() const { return m_lastCount; }
    int64_t GetTotalRead() const { return m_total; }
    int64_t GetFileSize() const { return m_fileSize; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    // The stamp of the file as Open found it; kept after Close.
    const KX_FileStamp& GetOpenStamp() const { return m_openStamp; }

protected:
    // The open file's handle (-1 when closed).
    int GetHandle() const { return m_handle; }
    // The next ReadNext reads from this file offset on.
    bool SeekTo(int64_t offset);

private:
    int64_t Fill();

    std::string m_path;
    std::vector<uint8_t> m_buffer;
    int64_t m_total = 0;
    int64_t m_lastCount = 0;
    int64_t m_fileSize = 0;
    int m_handle = -1;
    bool m_readError = false;
    KX_FileStamp m_openStamp;
};
