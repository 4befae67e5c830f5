/*
 * Reads a regular file through a resizable buffer, one full chunk per call, and stamps files by
 * size, inode, device and nanosecond modification time. Open measures the size by seeking to the
 * end and takes the stamp. ReadFirst rewinds and ReadNext continues, both through Fill, which
 * loops over short reads so that a chunk falls short only at end of file. m_total counts the bytes
 * consumed, and SeekTo sets it to the new offset.
 */
#include "jobs/KX_BufferedFileReader.h"

#include "platform/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int64_t DefaultBufferSize = 1024;

KX_FileStamp StampOf(const struct stat& info) {
    // Example: 2 s and 5 ns give 2000000005.
    return {true, static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino),
            static_cast<uint64_t>(info.st_dev),
            int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}
} // namespace

KX_FileStamp KX_StampOfPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? StampOf(info) : KX_FileStamp{};
}

KX_FileStamp KX_StampOfFile(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 ? StampOf(info) : KX_FileStamp{};
}

KX_BufferedFileReader::KX_BufferedFileReader() : m_buffer(DefaultBufferSize) {}

KX_BufferedFileReader::~KX_BufferedFileReader() {
    Close();
}

bool KX_BufferedFileReader::Open() {
    if (m_path.empty()) {
        return false;
    }
    // Closing first releases any earlier handle and zeroes the counters.
    Close();
    // A FIFO or device under a job file's name is refused at once, not waited on.
    int fd = platform::OpenRegularForReading(m_path);
    if (fd < 0) {
        return false;
    }
    // This leaves the position at the end, so ReadFirst must come before ReadNext.
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    m_fileSize = end;
    m_readError = false;
    m_openStamp = KX_StampOfFile(fd);
    return true;
}

bool KX_BufferedFileReader::Close() {
    if (m_handle >= 0) {
        ::close(m_handle);
    }
    m_handle = -1;
    m_total = 0;
    m_lastCount = 0;
    m_fileSize = 0;
    return true;
}

int64_t KX_BufferedFileReader::ReadFirst() {
    if (m_handle < 0 || ::lseek(m_handle, 0, SEEK_SET) < 0) {
        m_lastCount = 0;
        // A failed rewind counts as a read error. With no handle open it does not.
        m_readError = m_handle >= 0;
        return 0;
    }
    return Fill();
}

int64_t KX_BufferedFileReader::ReadNext() {
    if (m_handle < 0) {
        m_lastCount = 0;
        return 0;
    }
    return Fill();
}

// Fills the buffer as far as the file allows: a read may return fewer bytes than asked for
// before the end of the file.
int64_t KX_BufferedFileReader::Fill() {
    size_t want = m_buffer.size();
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(m_handle, m_buffer.data() + got, want - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_readError = true;
            // Bytes read before the error are discarded, so the caller sees 0 together with the
            // error flag.
            got = 0;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    m_lastCount = static_cast<int64_t>(got);
    m_total += m_lastCount;
    return m_lastCount;
}

bool KX_BufferedFileReader::SeekTo(int64_t offset) {
    if (m_handle < 0 || ::lseek(m_handle, offset, SEEK_SET) < 0) {
        return false;
    }
    m_total = offset;
    m_lastCount = 0;
    return true;
}

void KX_BufferedFileReader::SetBufferSize(int64_t n) {
    if (n > 0) {
        // The new buffer is zero-filled and the old contents are lost.
        m_buffer.assign(static_cast<size_t>(n), 0);
    }
}
