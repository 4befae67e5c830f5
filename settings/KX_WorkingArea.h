#pragma once

#include <cstdint>

class KX_EngraverType;

// The working area of the current engraver type, one set for the whole program: the plate, its
// views, the main frame and the laser output read it; only applying an engraver type writes it.
struct KX_WorkingArea {
    std::uint16_t plateWidth = 759;  // mm
    std::uint16_t plateHeight = 444; // mm
    std::int32_t zTravel = 200000;   // micrometres
    // Divisor from micrometres to the Z steps of the laser commands.
    double zUnitFactor = 0.75;
    std::int32_t plateWidthUm = 759000;
    std::int32_t plateHeightUm = 444000;
    std::int32_t plateWidthMil = 29881; // thousandths of an inch
    std::int32_t plateHeightMil = 17480;

    // The values of the type's working area; generation 2 has the finer Z steps.
    static void Apply(const KX_EngraverType& type);
    // Back to the values before any type was applied.
    static void Reset();
    // An engraver that identifies itself with the finer Z steps sets them whatever the type.
    static void SetZUnitFactor(double factor);
};

const KX_WorkingArea& TheWorkingArea();
