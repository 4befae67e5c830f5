#pragma once

#include <string>
#include <string_view>

// Replacing a file so that a reader, or a crash at any moment, sees the old content or the new
// one and never a mix.
namespace platform {

// Writes `bytes` to a temporary file in the same folder, syncs it, renames it over `path` and
// syncs the folder. An existing file keeps its permissions; a symbolic link keeps pointing at
// the replaced file. On failure the old file is untouched, no temporary file stays behind, and
// errno tells why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace platform
