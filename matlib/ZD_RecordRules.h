#pragma once

#include <cstdint>

// Which program's rules a material or process record follows; whoever makes a record chooses,
// and a copy keeps the rules of the record it was made from.
//
// Manager: kinds without power and speed keys store 0 for both, a frequency unit other than PPI
// or frequency leaves the stored frequency alone, any unit is accepted, the kind does not move
// the limits, copies leave the limits alone, GetFrequency reads the stored value, and copies of
// a material take its texts whatever their length.
// Library: the material library's own records, which clamp, refuse and copy as the material
// dialog and the material database expect.
enum class ZD_RecordRules : uint8_t { Manager, Library };
