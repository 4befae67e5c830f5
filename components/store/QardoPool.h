#pragma once

#include <cstddef>
#include <cstdint>

// The store's allocator: eight reusable 16 KB buffers serve small blocks, so that writing and
// reading job-log records does not touch the heap after first use; larger blocks come from the
// heap. Sized blocks carry their size in the 4 bytes before the address handed out.

void* QardoAllocSized(uint32_t n);
void* QardoAllocHeapSized(uint32_t n);
void* QardoReallocSized(void* block, uint32_t n);
int16_t QardoFreeSized(void* block); // -1023 for null, else 0
uint32_t QardoSizeOf(const void* block);

void* QardoAlloc(uint32_t n);
void QardoFree(void* p);
uint32_t QardoMemCopy(void* destination, const void* source, uint32_t n);
// Locks a range in memory; -1002 when that is refused.
int16_t QardoLockMemory(void* address, uint32_t n);

// Gives the eight pool buffers back to the heap (at QardoExit).
void QardoFreePool();
// Number of pool buffers currently handed out (for checks).
int QardoPoolInUse();
