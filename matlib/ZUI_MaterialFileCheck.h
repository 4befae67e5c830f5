#pragma once

#include "matlib/ZUI_MaterialTexts.h"

#include <array>
#include <string>

// Checks of a material file picked by the user, before the dialog opens it.

// A regular file whose length is a multiple of the record size (an empty file too).
bool ZUI_IsMaterialFile(const std::string& path);

inline constexpr int ZUI_KindFlagCount = 5;
// The lasers of a file from the process kinds 1 to 5 found in it: CO2 when 1, 2 and 3 are there
// and neither 4 nor 5; YAG when 3, 4 and 5 are there and neither 1 nor 2; both otherwise.
ZUI_MaterialTexts::Lasers ZUI_InferLasers(const std::array<bool, ZUI_KindFlagCount>& found);
