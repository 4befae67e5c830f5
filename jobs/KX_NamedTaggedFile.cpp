#include "jobs/KX_NamedTaggedFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The bytes of a blob, as the parser made them: they came from a file, even when there are none.
bool IsBlob(const KX_TaggedRecord& record) {
    return !record.GetSource().empty();
}

} // namespace

KX_NamedTaggedFile::KX_NamedTaggedFile(const std::string& directory, const std::string& fileName)
    : m_fileName(fileName), m_directory(directory) {
    SetPath(directory + fileName);
}

bool KX_NamedTaggedFile::Load() {
    KX_ParseStatus status = Parse();
    m_loadedStamp = status == KX_ParseStatus::NotOpened ? KX_FileStamp{} : GetOpenStamp();
    Close();
    // The write list takes over the blob bytes; the parsed list keeps the blob counted, so
    // that a large bitmap is not held twice.
    KX_TaggedRecordList& parsed = GetRecords();
    m_writeRecords.clear();
    m_writeRecords.reserve(parsed.size());
    for (KX_TaggedRecord& record : parsed) {
        if (record.HasBlobBytes()) {
            KX_TaggedRecord counted = record.CountedCopy();
            m_writeRecords.push_back(std::move(record));
            record = std::move(counted);
        } else {
            m_writeRecords.push_back(record);
        }
    }
    m_loaded = true;
    m_loadedWhole = status == KX_ParseStatus::Complete;
    return m_loadedWhole;
}

void KX_NamedTaggedFile::PutRecord(const KX_TaggedRecord& record, bool replace, bool intoHeader) {
    if (replace) {
        for (KX_TaggedRecord& existing : m_writeRecords) {
            if (existing.GetName() == record.GetName()) {
                existing = record;
                return;
            }
        }
    }
    if (!intoHeader) {
        m_writeRecords.push_back(record);
        return;
    }
    for (auto it = m_writeRecords.begin(); it != m_writeRecords.end(); ++it) {
        if (Trimmed(it->GetName()) == "BegGroup" && it->GetValueCount() >= 1 &&
            Trimmed(it->GetValue(1)) == "Header") {
            m_writeRecords.insert(it + 1, record);
            return;
        }
    }
}

void KX_NamedTaggedFile::PutRecordValue(const std::string& name, const std::string& value,
                                        bool replace, bool intoHeader) {
    KX_TaggedRecord record(name);
    record.AddValue(value);
    PutRecord(record, replace, intoHeader);
}

bool KX_NamedTaggedFile::RemoveRecord(const std::string& name) {
    for (auto it = m_writeRecords.begin(); it != m_writeRecords.end(); ++it) {
        if (it->GetName() == name) {
            m_writeRecords.erase(it);
            return true;
        }
    }
    return false;
}

// A counted blob is copied from the file it was read from: that file must be the one loaded,
// unchanged since, or the offset would point at other bytes.
bool KX_NamedTaggedFile::SourceHolds(const KX_TaggedRecord& record) const {
    return m_loaded && record.GetSource() == GetPath() &&
           m_loadedStamp.size >= int64_t{record.GetFileOffset()} + record.GetBlobLength();
}

// Writes a counted blob's bytes from the file it was read from, piece by piece; the file opened
// must still be the one loaded.
bool KX_NamedTaggedFile::CopyFromSource(int fd, const KX_TaggedRecord& record) const {
    int source = ::open(record.GetSource().c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    bool ok = KX_StampOfFile(source) == m_loadedStamp;
    std::vector<char> piece(1 << 20);
    uint64_t offset = record.GetFileOffset();
    uint64_t left = record.GetBlobLength();
    while (ok && left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        ok = platform::ReadAt(source, piece.data(), n, offset) == static_cast<ssize_t>(n) &&
             platform::WriteAll(fd, piece.data(), n);
        offset += n;
        left -= n;
    }
    ::close(source);
    return ok;
}

bool KX_NamedTaggedFile::Save() {
    if (m_loaded && !m_loadedWhole) {
        return false;
    }
    // The file must still be the one read: a file replaced or written to since would lose what
    // the other writer put there (and a counted blob would be copied from the wrong bytes).
    if (m_loaded && KX_StampOfPath(GetPath()) != m_loadedStamp) {
        return false;
    }
    for (const KX_TaggedRecord& record : m_writeRecords) {
        // Blob bytes that are neither held nor still in their source file would be lost.
        if (record.GetBlobLength() > 0 && !record.HasBlobBytes() && !SourceHolds(record)) {
            return false;
        }
    }
    // Blob bytes go out as they are held, or straight from their file, never copied whole. The
    // new offsets of counted blobs and the new file's stamp are taken as it is written. The job
    // folders hold the driver's and the program's own files: a link under a job's name points
    // elsewhere, and is refused rather than written through.
    std::vector<uint32_t> offsets;
    KX_FileStamp written;
    bool ok = platform::WriteFileAtomically(
        GetPath(),
        [&](int fd) {
            uint64_t at = 0;
            offsets.clear();
            for (size_t i = 0; i < m_writeRecords.size(); ++i) {
                const KX_TaggedRecord& record = m_writeRecords[i];
                bool done = true;
                offsets.push_back(static_cast<uint32_t>(std::min<uint64_t>(at, UINT32_MAX)));
                if (record.HasBlobBytes()) {
                    done = platform::WriteAll(fd, record.GetBlob().data(), record.GetBlob().size());
                    at += record.GetBlob().size();
                } else if (record.GetBlobLength() > 0) {
                    done = at <= UINT32_MAX && CopyFromSource(fd, record);
                    at += record.GetBlobLength();
                } else if (!IsBlob(record)) {
                    std::string text = record.Format("<", ">", ":", ";");
                    // The record in front of a blob opens it only with its separator ("<STBmp:>";
                    // "<STBmp>" is a plain record and its blob would be read as records).
                    if (i + 1 < m_writeRecords.size() && IsBlob(m_writeRecords[i + 1]) &&
                        record.GetValueCount() == 0) {
                        text = "<" + record.GetName() + ":>";
                    }
                    done = platform::WriteAll(fd, text.data(), text.size());
                    at += text.size();
                }
                if (!done) {
                    return false;
                }
            }
            written = KX_StampOfFile(fd);
            return true;
        },
        platform::LinkUse::Refuse);
    m_errorText = ok ? std::string() : "Can't open file " + m_directory + m_fileName;
    if (!ok) {
        return false;
    }
    if (m_loaded) {
        for (size_t i = 0; i < m_writeRecords.size(); ++i) {
            KX_TaggedRecord& record = m_writeRecords[i];
            if (record.GetBlobLength() > 0 && !record.HasBlobBytes()) {
                record.SetFileOffset(offsets[i]);
            }
        }
        m_loadedStamp = written;
    }
    return true;
}
