#pragma once

#include <cstddef>

namespace platform {

// Grows the heap by `bytes` in one step and brings the memory in at once, in huge pages where
// the system hands them out on request, so that the allocations that follow (a program's start)
// do not fault it in page by page: a page fault costs a microsecond or more, ten in a virtual
// machine, against a fraction of that per page for a huge page. The heap then keeps large blocks
// and free memory at its top as the allocator would once it has adapted to a program that
// frees large blocks. Does nothing where the allocator is not glibc's.
void ReserveHeap(std::size_t bytes);

} // namespace platform
