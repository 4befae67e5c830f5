/*
 * Adapts a stdio stream or a raw file descriptor to the ArchiveStream interface that CArchive
 * reads and writes through. Each adapter turns a failing call into an ArchiveException with cause
 * Io and the system's error text, and neither closes the handle it was given. Remaining reports
 * the bytes left only for a regular file, so the archive can refuse a count or length before
 * allocating for it. Unread moves the position back by seeking, which only works where the file
 * can seek.
 */
#include "platform/ArchiveStream.h"

#include "platform/Archive.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void ThrowIo(const char* what, int error) {
    throw ArchiveException(ArchiveException::Cause::Io,
                           std::string("archive: ") + what + " failed: " + std::strerror(error));
}

// Size of a regular file minus the position; unknown for anything else.
std::optional<std::uint64_t> RemainingOf(int fd, off_t position) {
    struct stat st;
    // A pipe or device passes fstat but fails S_ISREG and gives nullopt; a negative position is
    // how ftello and lseek report failure.
    if (fd < 0 || position < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // A 100-byte file read up to position 120 gives 0 here, not a wrapped-around huge count.
    return st.st_size > position ? std::uint64_t(st.st_size - position) : 0;
}

class FileStream final : public ArchiveStream {
public:
    explicit FileStream(std::FILE* file) : m_file(file) {}

    std::size_t ReadSome(void* data, std::size_t size) override {
        std::size_t got = std::fread(data, 1, size, m_file);
        // A zero count without the error flag is the end of the data. A short count with the flag
        // set is still returned, and because the flag stays set, the next call throws.
        if (got == 0 && std::ferror(m_file))
            ThrowIo("reading", errno);
        return got;
    }
    void WriteAll(const void* data, std::size_t size) override {
        if (std::fwrite(data, 1, size, m_file) != size)
            ThrowIo("writing", errno);
    }
    void Flush() override {
        if (std::fflush(m_file) != 0)
            ThrowIo("writing", errno);
    }
    std::optional<std::uint64_t> Remaining() override {
        // ftello counts the bytes that stdio has buffered as already read, so the position is the
        // logical one.
        return RemainingOf(fileno(m_file), ftello(m_file));
    }
    void Unread(std::size_t size) override { fseeko(m_file, -off_t(size), SEEK_CUR); }

private:
    std::FILE* m_file;
};

class DescriptorStream final : public ArchiveStream {
public:
    explicit DescriptorStream(int fd) : m_fd(fd) {}

    std::size_t ReadSome(void* data, std::size_t size) override {
        // Retries reads that a signal interrupts; 0 from read is the end of the data and is
        // returned as is.
        for (;;) {
            ssize_t got = ::read(m_fd, data, size);
            if (got >= 0)
                return std::size_t(got);
            if (errno != EINTR)
                ThrowIo("reading", errno);
        }
    }
    void WriteAll(const void* data, std::size_t size) override {
        if (!platform::WriteAll(m_fd, data, size))
            ThrowIo("writing", errno);
    }
    // Writes go straight to the descriptor through WriteAll, so no user-space buffer is left to
    // flush.
    void Flush() override {}
    std::optional<std::uint64_t> Remaining() override {
        return RemainingOf(m_fd, lseek(m_fd, 0, SEEK_CUR));
    }
    void Unread(std::size_t size) override { lseek(m_fd, -off_t(size), SEEK_CUR); }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<ArchiveStream> ArchiveStream::OverFile(std::FILE* file) {
    return std::make_unique<FileStream>(file);
}

std::unique_ptr<ArchiveStream> ArchiveStream::OverDescriptor(int fd) {
    return std::make_unique<DescriptorStream>(fd);
}

} // namespace platform
