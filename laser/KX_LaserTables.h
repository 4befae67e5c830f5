#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The laser tables that map a fired pixel's grey value or stamp level to a laser power on the
// scale 0 to 255, sent at the start of every pass. Pure functions of the process's power.

// The power byte of a percentage with single-precision constants, as the engraver's tables
// always were: 100 % gives 254, not 255.
uint8_t KX_PowerByte(float percent);
// Standard and Layer: laser off, laser at P.
std::vector<uint8_t> KX_SingleLevelTable(uint8_t power);
// Relief: 64 grey levels rising evenly to P.
std::vector<uint8_t> KX_GrayLaserTable(uint8_t power);
// Stamp: two levels off, ten shoulder levels from the rubber levels (percent), eight at P.
std::vector<uint8_t> KX_StampLaserTable(uint8_t power, int32_t rubberLevel1, int32_t rubberLevel2);
