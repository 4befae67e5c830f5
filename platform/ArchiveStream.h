#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

// The file under an archive: a stdio stream or a file descriptor, neither owned. Failures
// throw ArchiveException (Io).
namespace platform {

class ArchiveStream {
public:
    virtual ~ArchiveStream() = default;
    // Up to `size` bytes; 0 only at the end of the data.
    virtual std::size_t ReadSome(void* data, std::size_t size) = 0;
    virtual void WriteAll(const void* data, std::size_t size) = 0;
    virtual void Flush() = 0;
    // Bytes from the current position to the end; unknown for pipes and devices.
    virtual std::optional<std::uint64_t> Remaining() = 0;
    // Steps back over bytes read but not used, where the file can seek.
    virtual void Unread(std::size_t size) = 0;

    static std::unique_ptr<ArchiveStream> OverFile(std::FILE* file);
    static std::unique_ptr<ArchiveStream> OverDescriptor(int fd);
};

} // namespace platform
