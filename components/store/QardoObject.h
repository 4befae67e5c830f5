#pragma once

#include <cstdint>

// Objects inside cached blocks: an object id is block × 8192 + the offset of its 2-byte header
// in the block's data area. Locked objects are registered beside the blocks, so a lock never
// reaches the file. Functions returning data return null on failure with the state's last error
// set.

// 0 and the id where an object of `size` bytes of `kind` will go; -1013 read-only, -1001 no root.
int16_t QardoFindSpace(uint32_t* id, uint32_t size, uint8_t kind, uint8_t newBlock, void* state);
// The new object's data, zeroed and locked.
unsigned char* QardoAllocObject(uint32_t id, uint32_t size, uint8_t kind, void* state);
// The object's data, locked; null for a bad offset, an unobtainable block, a size that runs past
// its block or an object already locked (-1016).
unsigned char* QardoLockObject(uint32_t id, void* state);
// As QardoLockObject, but an object already locked is returned with *alreadyLocked set (and its
// block not pinned again).
unsigned char* QardoLockObjectForWrite(uint32_t id, uint8_t* alreadyLocked, void* state);
// 0; -1015 when not locked. `dirty` marks the block changed.
int16_t QardoReleaseObject(unsigned char* data, uint8_t dirty, void* state);
// 0; -1015 when not locked.
int16_t QardoFreeObject(unsigned char* data, void* state);
uint16_t QardoGetObjectSize(const unsigned char* data);
bool QardoIsObjectLocked(const unsigned char* data, void* state);
uint32_t QardoObjectIdOf(const unsigned char* data, void* state);
