#pragma once

#include "foundation/KX_COORD.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Rectangles of the plate and of a job's image, and positions along a raster line.

// A rectangle with exclusive right and bottom edges.
struct KX_JobRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const KX_JobRect&, const KX_JobRect&) = default;
};

// x + 0.5 truncated toward zero; it turns micrometres into positions along a raster line.
// Values beyond the 32-bit range are held at its ends.
inline int32_t RoundToInt(double x) {
    double v = std::trunc(x + 0.5);
    if (!(v > std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (v >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(v);
}
