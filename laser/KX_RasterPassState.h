#pragma once

#include "jobs/KX_JobGeometry.h"

#include <cstdint>

// What the raster output engine shares with the raster lines for the whole process: the output
// rectangle of the plate being sent (high-quality lines span it), the speed and power of the
// current pass (the ramp is computed for them), and the line length in steps of the last ramp
// computation (the ramp is computed again only when it changes).
struct KX_RasterPassState {
    KX_JobRect outputRect;
    int32_t speed = 0; // 1/10000 cm/s
    int32_t power = 0; // 0..255
    int32_t lastRampLength = -1;
};

KX_RasterPassState& TheRasterPassState();
