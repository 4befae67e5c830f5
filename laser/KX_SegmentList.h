#pragma once

#include "lists/KX_TypedList.h"

#include <cstdint>

// A run of pixels of one job on a raster line, from its start to its end pixel.
struct KX_Segment {
    int32_t start = 0;
    int32_t end = 0;
    friend bool operator==(const KX_Segment& a, const KX_Segment& b) {
        return a.start == b.start && a.end == b.end;
    }
};

// The segments of the jobs of a band, for the photo optimisation of the raster output.
class KX_SegmentList : public KX_TypedList<KX_Segment> {};
