#pragma once

#include <cstdint>

// How much more an open database can hold at once beside what it holds now: cache slots that no
// lock keeps, object locks and query-node slots. An answer that keeps record lists open for
// reading later asks it, so that it never takes more than can be had while it is read.

namespace qardo {

struct LockRoom {
    uint32_t slots;
    uint32_t objects;
    uint32_t nodes;
};

// All zero for a state without an open database.
LockRoom FreeLockRoom(void* state);

} // namespace qardo
