#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Replacing a file so that a reader, or a crash at any moment, sees the old content or the new
// one and never a mix.
namespace platform {

// Writes `bytes` to a temporary file in the same folder, syncs it, renames it over `path` and
// syncs the folder. An existing file keeps its permissions; a symbolic link keeps pointing at
// the replaced file. A directory, FIFO or device under the name is not replaced (EISDIR,
// ENODEV). A file the user may not write, or that grants writing to nobody, is not
// replaced (EACCES). On failure the old file is untouched, no temporary file stays behind, and
// errno tells why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same with the content written by `write` into the open temporary file, for content too
// large to hold in memory at once; false from `write` fails the whole replacement.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write);

// Whether a symbolic link under the name is followed (its target replaced) or refused.
enum class LinkUse { Follow, Refuse };
// The same for a file in a folder of the system's own (the spool), where a link under the name is
// never written through: it is refused (ELOOP), and one that appears while the file is written is
// replaced by the rename itself, so nothing lands outside the folder.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                         LinkUse links);

// Writes every byte to `fd`, going on after interruptions and partial writes; false when the file
// takes no more (errno tells why). The writer that a `write` function above wants.
bool WriteAll(int fd, const void* data, std::size_t size);

} // namespace platform
