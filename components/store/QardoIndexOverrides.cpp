/*
 * Keeps one process-wide fixed array of per-index collation and compare overrides, found by a
 * linear scan on the database pointer and index id. Setting either updates the matching entry or
 * appends one, and dropping a database removes its entries while keeping the others packed in
 * their order.
 */
#include "components/store/QardoIndexOverrides.h"

namespace {
QardoIndexOverrides g_overrides{};
}

QardoIndexOverrides& QardoGetIndexOverrides() {
    return g_overrides;
}

const QardoIndexOverride* QardoFindIndexOverride(const void* database, uint32_t indexId) {
    for (uint16_t i = 0; i < g_overrides.count; ++i) {
        const QardoIndexOverride& e = g_overrides.entries[i];
        if (e.database == database && e.indexId == indexId)
            return &e;
    }
    return nullptr;
}

bool QardoSetIndexOverride(const void* database, uint32_t indexId, const unsigned char* collation,
                           QardoKeyCompare compare) {
    // The entry is found through the const lookup, so the cast is needed before changing its
    // fields.
    auto* entry = const_cast<QardoIndexOverride*>(QardoFindIndexOverride(database, indexId));
    if (!entry) {
        if (g_overrides.count >= kQardoMaxIndexOverrides)
            return false;
        // A new entry starts with both values null, so a null argument leaves that value null.
        entry = &g_overrides.entries[g_overrides.count++];
        *entry = QardoIndexOverride{database, indexId, nullptr, nullptr};
    }
    if (collation)
        entry->collation = collation;
    if (compare)
        entry->compare = compare;
    return true;
}

void QardoDropIndexOverrides(const void* database) {
    uint16_t i = 0;
    while (i < g_overrides.count) {
        if (g_overrides.entries[i].database != database) {
            // `i` moves on only past kept entries, so after a removal the entry shifted into slot
            // `i` is checked next.
            ++i;
            continue;
        }
        for (uint16_t k = i; k + 1 < g_overrides.count; ++k)
            g_overrides.entries[k] = g_overrides.entries[k + 1];
        --g_overrides.count;
    }
}
