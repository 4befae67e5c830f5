#pragma once

#include <string>

// A laser parameter as the print driver reads it from KORVEX95.INI: the value times 100,
// truncated toward zero after rounding the value at 7 decimal places, in decimal digits without
// sign or leading zeros. 0 is "00"; a value that is not 0 but below 0.01 in size is empty, as is
// one that is not a number or infinite. The sign is dropped (-12.345 gives "1234").
std::string MR_FormatValue(double value);
