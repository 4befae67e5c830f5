#include "jobs/KX_NamedTaggedFile.h"

#include "platform/MessageBox.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

KX_NamedTaggedFile::KX_NamedTaggedFile(const std::string& directory, const std::string& fileName)
    : m_fileName(fileName), m_directory(directory) {
    SetPath(directory + fileName);
}

bool KX_NamedTaggedFile::Load() {
    KX_ParseStatus status = Parse();
    Close();
    m_writeRecords = GetRecords();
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

bool KX_NamedTaggedFile::Save() {
    if (m_loaded && !m_loadedWhole) {
        return false;
    }
    for (const KX_TaggedRecord& record : m_writeRecords) {
        // A counted blob has no bytes to write: saving would drop the bitmap.
        if (record.GetBlobLength() > 0 && record.GetBlob().size() != record.GetBlobLength()) {
            return false;
        }
    }
    const std::string path = GetPath();
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".kx" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        platform::MessageBox("Can't open file " + m_directory + m_fileName);
        return false;
    }
    bool ok = true;
    for (const KX_TaggedRecord& record : m_writeRecords) {
        // Blob bytes go out as they are held, without a copy of a large bitmap.
        bool written;
        if (record.HasBlobBytes()) {
            written = WriteAll(fd, record.GetBlob().data(), record.GetBlob().size());
        } else {
            std::string text = record.Format("<", ">", ":", ";");
            written = WriteAll(fd, text.data(), text.size());
        }
        if (!written) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        platform::MessageBox("Can't open file " + m_directory + m_fileName);
    }
    return ok;
}
