#pragma once

#include <sys/stat.h>

#include <string>

// Reading a file into memory in one go.
namespace platform {

enum class FileRead { Ok, Missing, Failed };

// Reads the whole regular file, to its end even where it grew since it was opened. Missing when
// nothing of that name exists; Failed when it cannot be opened or read, or is no regular file.
// `status`, when given, receives the status of the file that was opened.
FileRead ReadWholeFile(const std::string& path, std::string& bytes, struct stat* status = nullptr);

} // namespace platform
