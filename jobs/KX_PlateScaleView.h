#pragma once

#include <cstdint>

// A view of a plate document that draws the plate at a scale of its own. The document gives such
// views a new plate size when it changes the size itself (the rotary fixture's circumference),
// where the settings' usable size would be wrong.
class KX_PlateScaleView {
public:
    virtual ~KX_PlateScaleView() = default;
    // A new scale for a plate of that size, in micrometres.
    virtual void RecalcScale(int32_t widthUm, int32_t heightUm) = 0;
};
