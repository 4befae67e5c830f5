#pragma once

#include "components/store/QardoCollation.h"

#include <cstdint>

// The process-wide registry of per-index replacements of the collation table or the key compare
// function, remembered across a close and reopen of the index and forgotten when the database
// closes. At most 50 entries, packed in creation order.

using QardoKeyCompare = QardoCompareFn;

struct QardoIndexOverride {
    const void* database;
    uint32_t indexId;
    const unsigned char* collation;
    QardoKeyCompare compare;
};

constexpr uint16_t kQardoMaxIndexOverrides = 50;

struct QardoIndexOverrides {
    QardoIndexOverride entries[kQardoMaxIndexOverrides];
    uint16_t count;
};

// The registry of the process.
QardoIndexOverrides& QardoGetIndexOverrides();
// Stores a collation table and/or compare function (null leaves that value as it is) for an
// index of a database: into its entry, or a new one while fewer than 50 exist. False when full.
bool QardoSetIndexOverride(const void* database, uint32_t indexId, const unsigned char* collation,
                           QardoKeyCompare compare);
// The entry of an index, or null.
const QardoIndexOverride* QardoFindIndexOverride(const void* database, uint32_t indexId);
// Removes every entry of the database.
void QardoDropIndexOverrides(const void* database);
