/*
 * Counts the room left in an open database, each part as its limit minus what is held now.
 */
#include "components/store/QardoLockRoom.h"

#include "components/store/QardoDb.h"
#include "components/store/QardoQuery.h"

namespace qardo {

LockRoom FreeLockRoom(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return LockRoom{0, 0, 0};
    uint32_t freeSlots = 0;
    // Slots below firstCache are never counted as free.
    for (uint32_t s = db->firstCache; s < db->totalSlots; ++s)
        freeSlots += db->info[s].locks == 0 ? 1 : 0;
    const uint32_t objects = kMaxLockedObjects - db->lockedCount;
    return LockRoom{freeSlots, objects, uint32_t(kQardoNodeSlots - QardoNodesInUse(state))};
}

} // namespace qardo
