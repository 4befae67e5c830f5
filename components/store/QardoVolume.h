#pragma once

#include <cstddef>
#include <cstdint>

// The module's table of open volume files (at most 10) and raw 2048-byte block I/O on them.

constexpr uint32_t kQardoBlockSize = 2048;
constexpr uint16_t kQardoMaxVolumes = 10;

// Opens (creating when missing) a volume file into a free slot and locks it: 0, or -1003 (no
// free slot, the file cannot be opened, it is open already in this or another process, a journal
// left by a crash cannot be rolled back). A file that can only be opened for reading is opened
// read-only; readers share their lock, a writer holds it alone until QardoCloseVolume.
int16_t QardoOpenVolume(const char* path, uint16_t* volume);
// Why the last QardoOpenVolume failed, as a sentence for the user; "" after a success. Valid
// until the next QardoOpenVolume.
const char* QardoGetVolumeOpenFailure();
// A clean close keeps what was written: it is committed and the journal deleted. -1003 when the
// slot is not open, the commit fails (the journal stays, and the next open takes the volume back
// to its last commit) or the close fails. A commit whose volume sync failed, now or before, is
// taken back: the file may read back what the disk does not hold.
int16_t QardoCloseVolume(uint16_t volume);
// Closes without a commit, as a crash would: the journal stays and the next open takes the volume
// back to its last commit (a commit whose volume sync failed taken back as at a close). 0, or
// -1003 when the slot is not open.
int16_t QardoDiscardVolume(uint16_t volume);

// Physical block I/O: -1003 for I/O errors and unopened slots, -1005 past the end of the file.
int16_t QardoReadVolumeBlock(uint16_t volume, uint32_t block, unsigned char* buffer);
// Extends the volume's block count when it writes at or past its end; -1013 on a read-only file.
int16_t QardoWriteVolumeBlock(uint16_t volume, uint32_t block, const unsigned char* buffer);
// Reads n bytes at a byte offset; -1005 when the file ends first.
int16_t QardoReadVolumeBytes(uint16_t volume, uint64_t offset, unsigned char* buffer, uint32_t n);
// Makes what is written so far survive a crash: the old bytes of the blocks it overwrites and a
// commit entry reach the journal with one sync, then the volume is synced. Writes between
// commits are rolled back by the next open after a crash. A commit never takes part of what was
// written: while a block whose write failed has not been written since, it is refused. After a
// failure once the commit entry is on the disk, writes and commits fail until the volume is
// opened again.
int16_t QardoCommitVolume(uint16_t volume);
// Journals the old bytes of blocks about to be overwritten, with one sync for all of them; the
// volume otherwise holds overwrites back until the commit (or until many wait).
int16_t QardoProtectVolumeBlocks(uint16_t volume, const uint32_t* blocks, size_t count);
// Number of whole blocks; -1 when the slot is not open.
int32_t QardoGetVolumeBlockCount(uint16_t volume);
int16_t QardoSetVolumeBlockCount(uint16_t volume, uint32_t count);
// File size in bytes; 0 when the slot is not open.
uint64_t QardoGetVolumeSize(uint16_t volume);
bool QardoIsVolumeOpen(uint16_t volume);
bool QardoIsVolumeReadOnly(uint16_t volume);
