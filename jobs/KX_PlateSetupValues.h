#pragma once

#include <cstdint>
#include <string>

// What the plate setup edits: sizes in millimetres, the layout switches and the material's
// name (empty when none was chosen). The name, not the catalogue's record: the catalogue may
// read its materials again while the dialog is open, and the plate looks the name up on OK.
struct KX_PlateSetupValues {
    static constexpr float kDefaultHeight = 297.0f;
    static constexpr float kDefaultWidth = 210.0f;

    float height = kDefaultHeight;
    float width = kDefaultWidth;
    int32_t orientation = 0;       // 0 portrait, 1 landscape
    int32_t graveDirection = 0;    // 0 along y, 1 along x
    int32_t use2Plates = 0;        // two plates side by side
    int32_t stampOrientation = -1; // 0 or 1; -1 until set
    std::string material;
    // After OK: the height is no longer the one the dialog showed when it opened.
    bool heightChanged = false;
};
