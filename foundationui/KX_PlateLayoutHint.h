#pragma once

#include "platform/DocTemplate.h"

// After a setting that changes the plate layout (engraver type, unit, offsets), every open plate
// document of the template tells its views to lay the plate out anew for the current working
// area.
inline constexpr long KX_HINT_PLATE_LAYOUT = 1205;

void KX_SendPlateLayoutHint(const platform::CDocTemplate& plateTemplate, platform::CObject* page);
