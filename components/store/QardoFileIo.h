#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Positioned file I/O that carries on after interrupted and partial transfers.

// Reads n bytes at byte offset `at`: the number read, fewer only where the file ends; -1 on an
// error.
ssize_t QardoReadAt(int fd, unsigned char* buffer, size_t n, uint64_t at);
// Writes n bytes at byte offset `at`: false when they could not all be written.
bool QardoWriteAt(int fd, const unsigned char* buffer, size_t n, uint64_t at);
