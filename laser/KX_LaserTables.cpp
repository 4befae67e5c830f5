/*
 * Builds the power tables sent with each pass. Each function returns one byte per level, scaled
 * from the power byte P with integer truncation.
 */
#include "laser/KX_LaserTables.h"

namespace {
constexpr int kGrayLevels = 64;
constexpr int kStampLevels = 20;
constexpr int kStampOffLevels = 2;
constexpr int kShoulderLevels = 10;
// The shoulder ends at this share of P.
constexpr int32_t kShoulderTop = 80;
} // namespace

uint8_t KX_PowerByte(float percent) {
    // The constants are single precision (0.01f is 0.0099999998), the product is not: 100 %
    // stays just below 255.
    double scaled = double(percent) * double(255.0f) * double(0.01f);
    return uint8_t(int32_t(scaled));
}

std::vector<uint8_t> KX_SingleLevelTable(uint8_t power) {
    return {0, power};
}

std::vector<uint8_t> KX_GrayLaserTable(uint8_t power) {
    std::vector<uint8_t> table(kGrayLevels);
    for (int i = 0; i < kGrayLevels; ++i)
        table[size_t(i)] = uint8_t((i * power) / (kGrayLevels - 1));
    return table;
}

std::vector<uint8_t> KX_StampLaserTable(uint8_t power, int32_t rubberLevel1, int32_t rubberLevel2) {
    std::vector<uint8_t> table(kStampLevels, power);
    table[0] = table[1] = 0;
    int32_t e = (rubberLevel1 * kShoulderTop) / 100;
    int32_t c = (rubberLevel2 * kShoulderLevels) / 100;
    // A step of 0 when every shoulder level is in the first run avoids dividing by zero. When c is
    // 0, the first branch never runs, so nothing divides by c either.
    int32_t step = c != kShoulderLevels ? (kShoulderTop - e) / (kShoulderLevels - c) : 0;
    // Example with P = 200 and rubber levels 50 and 50: e = 40, c = 5, step = 8. The shoulder
    // values are 8, 16, 24, 32, 40, then 48 up to 80, giving bytes 16 up to 160 at entries 2 to
    // 11.
    for (int32_t k = 0; k < kShoulderLevels; ++k) {
        int32_t v = k < c ? (e * (k + 1)) / c : e + (k - c + 1) * step;
        table[size_t(kStampOffLevels + k)] = uint8_t((power * v) / 100);
    }
    return table;
}
