#pragma once

#include <cstdint>

// Status codes of the record store: 0 success, negative failures.
enum : int16_t {
    QARDO_OK = 0,
    QARDO_READ_ONLY_OPEN = -2,       // opened, but only for reading
    QARDO_E_MEMORY = -1001,          // out of memory, bad argument, no root, every slot locked
    QARDO_E_NO_STATE = -1002,        // no database state given
    QARDO_E_IO = -1003,              // volume not open, no free slot, I/O failed
    QARDO_E_PAST_END = -1005,        // block beyond the end of the volume
    QARDO_E_CANCELLED = -1006,       // cancelled by the cancel flag
    QARDO_E_PASSWORD = -1007,        // wrong or malformed password, bad scramble mode
    QARDO_E_LOCKED_AT_CLOSE = -1009, // a changed block was still locked at close
    QARDO_E_CHECKSUM = -1010,        // checksum wrong after 3 reads, or damaged structure
    QARDO_E_NOT_VOLUME = -1011,      // not a volume, or no database in it
    QARDO_E_NAME = -1012,            // the database name differs
    QARDO_E_READ_ONLY = -1013,       // the database is read-only
    QARDO_E_FIELD_TYPE = -1014,      // the field type differs
    QARDO_E_NOT_LOCKED = -1015,      // the object is not locked
    QARDO_E_ALREADY_LOCKED = -1016,  // the object is already locked
    QARDO_E_END = -1018,             // no further run, record or entry
    QARDO_E_QUERY = -1019,           // operator not evaluable, no sort order, no earlier run
    QARDO_E_NO_ENTRY = -1020,        // no index entry could be made for the key
    QARDO_E_ORDER = -1021,           // record number below the highest one of the list
    QARDO_E_NULL = -1023,            // null object or field
    QARDO_E_TOO_MANY = -1024,        // more than 1000 matches, or no free query node
    QARDO_E_TOO_DEEP = -1025,        // query nested deeper than 65535
    QARDO_E_VERSION = -1026,         // database version above 300
    QARDO_E_TOO_FEW_SLOTS = -1027,   // fewer than 20 cache slots
};
