#pragma once

#include <cstdint>
#include <optional>

// Where a plate stands with the rotary fixture (CPlatteDoc): the workpiece it is turned for
// (none: flat), the height it gets back when it leaves the fixture (set only while it is on it),
// its stamps' orientation and its height.
struct KX_RotaryRecord {
    std::optional<float> workpieceMm;
    std::optional<float> flatHeightMm;
    int16_t stampOrientation = 0;
    float heightMm = 0;
};
