#pragma once

#include <sys/stat.h>

#include <string>

// Reading a file into memory in one go.
namespace platform {

enum class FileRead { Ok, Missing, Failed, NotRegular };

// Reads the whole regular file, to its end even where it grew since it was opened. Missing when
// nothing of that name exists; NotRegular, at once and without waiting for a writer, when a
// directory, FIFO, socket or device stands there; Failed when it cannot be opened or read.
// `status`, when given, receives the status of the file that was opened.
FileRead ReadWholeFile(const std::string& path, std::string& bytes, struct stat* status = nullptr);

// Opens a file for reading without ever waiting: a FIFO without a writer or a device opens at
// once, and anything but a regular file is closed again and refused with errno EISDIR (a
// directory) or ENODEV (a FIFO, socket or device). With noFollow a symbolic link is refused too
// (ELOOP). The descriptor reads as a regular file's does; -1 on failure.
int OpenRegularForReading(const std::string& path, bool noFollow = false);

// What stands at `path` when it is no regular file, for messages: "is a directory" or
// "is no regular file"; empty when it is a regular file or nothing is there.
std::string DescribeNonRegular(const std::string& path);

} // namespace platform
