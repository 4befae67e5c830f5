#pragma once

#include <cstdint>

// The block cache inside the caller's state buffer: lookup through a sorted directory, a use list
// from most to least recent, write-back of changed slots. Slot index 0 means failure; the cause
// is left in the state's last error.

// Opens volume `volume` into the state: locates the database (banner, block-compressed volume or
// ISO 9660 image), registers with the CRC module, lays out the buffer and derives the scramble
// tables. `scrambledPassword` is the 32-byte scrambled copy, null for a database without
// password. 0 or a status code; on failure the
// state is left unattached.
int16_t QardoAttachVolume(uint16_t volume, const unsigned char* scrambledPassword, uint8_t flags,
                          uint16_t slots, void* state);
// Reads the blocks that a block-compressed overlay volume holds from it instead of the volume.
int16_t QardoAttachOverlay(uint16_t overlayVolume, const unsigned char* scrambledPassword,
                           void* state);
// Undoes an attach without writing anything (a failed open).
void QardoDetachVolume(void* state);

uint16_t QardoGetBlock(void* state, uint32_t block);
uint16_t QardoNewBlock(void* state, uint32_t block, uint8_t kind);
uint16_t QardoFindCachedBlock(void* state, uint32_t block);
void QardoTouchSlot(void* state, uint16_t slot);
int16_t QardoLoadBlock(void* state, uint32_t block, unsigned char* image);
int16_t QardoStoreBlock(void* state, uint16_t slot);
void QardoInitBlock(void* state, uint16_t slot, uint32_t block, uint8_t kind);

// Writes every changed slot and commits the file: 0, or the first error. After a write that
// failed nothing is committed; the slots not written stay changed for the next flush.
int16_t QardoFlushDatabase(void* state);
// At close: writes every changed slot and commits as a flush does; -1009 when one of them was
// still locked, else the flush's status. Then releases the compressed-volume reader and the CRC
// module.
int16_t QardoCloseCache(void* state);

// The cache slot that holds a pointer into a cached block; 0 when it points elsewhere.
uint16_t QardoSlotOf(void* state, const void* pointer);
uint32_t QardoBlockOf(const void* pointer, void* state);
// Raises the slot's lock count; lowers it, with `dirty` also marking the slot changed.
void QardoPinBlock(const void* pointer, void* state);
void QardoUnpinBlock(const void* pointer, uint8_t dirty, void* state);
// Marks the block under the pointer changed.
void QardoMarkChanged(const void* pointer, void* state);
// Number of cache slots in the buffer, and how many hold a block now.
uint16_t QardoCacheSlotCount(void* state);
uint16_t QardoCacheSlotsUsed(void* state);
