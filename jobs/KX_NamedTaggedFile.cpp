#include "jobs/KX_NamedTaggedFile.h"

#include "platform/AtomicFile.h"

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

KX_NamedTaggedFile::FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino),
            int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// Writes a counted blob's bytes from the file it was read from, piece by piece.
bool CopyFromSource(int fd, const KX_TaggedRecord& record) {
    int source = ::open(record.GetSource().c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    std::vector<char> piece(1 << 20);
    int64_t offset = record.GetFileOffset();
    int64_t left = record.GetBlobLength();
    bool ok = true;
    while (ok && left > 0) {
        ssize_t n = ::pread(
            source, piece.data(),
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece.size()))),
            offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0 && platform::WriteAll(fd, piece.data(), static_cast<size_t>(n));
        offset += n;
        left -= n;
    }
    ::close(source);
    return ok;
}

} // namespace

KX_NamedTaggedFile::KX_NamedTaggedFile(const std::string& directory, const std::string& fileName)
    : m_fileName(fileName), m_directory(directory) {
    SetPath(directory + fileName);
}

bool KX_NamedTaggedFile::Load() {
    KX_ParseStatus status = Parse();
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
    m_loadedStamp = StampOf(GetPath());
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
    const FileStamp now = StampOf(record.GetSource());
    return m_loaded && record.GetSource() == GetPath() && now.exists && now == m_loadedStamp &&
           now.size >= int64_t{record.GetFileOffset()} + record.GetBlobLength();
}

bool KX_NamedTaggedFile::Save() {
    if (m_loaded && !m_loadedWhole) {
        return false;
    }
    for (const KX_TaggedRecord& record : m_writeRecords) {
        // Blob bytes that are neither held nor still in their source file would be lost.
        if (record.GetBlobLength() > 0 && !record.HasBlobBytes() && !SourceHolds(record)) {
            return false;
        }
    }
    // Blob bytes go out as they are held, or straight from their file, never copied whole.
    bool ok = platform::WriteFileAtomically(GetPath(), [this](int fd) {
        for (const KX_TaggedRecord& record : m_writeRecords) {
            bool written;
            if (record.HasBlobBytes()) {
                written = platform::WriteAll(fd, record.GetBlob().data(), record.GetBlob().size());
            } else if (record.GetBlobLength() > 0) {
                written = CopyFromSource(fd, record);
            } else {
                std::string text = record.Format("<", ">", ":", ";");
                written = platform::WriteAll(fd, text.data(), text.size());
            }
            if (!written) {
                return false;
            }
        }
        return true;
    });
    m_errorText = ok ? std::string() : "Can't open file " + m_directory + m_fileName;
    return ok;
}
