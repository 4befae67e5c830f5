/*
 * Converts lengths between stored millimetres and the display unit, steps up-down values with
 * wrap-around, and maps dialog units to pixels; every conversion rounds through ZUI_RoundTo, to 3
 * decimals for inches and 2 for millimetres.
 */
#include "matlib/ZUI_Units.h"

#include <cmath>

namespace {

constexpr float kInchPerMillimetre = 0.03937008f;
constexpr float kMillimetrePerInch = 25.4f;
constexpr double kUnitX = 1.5;
constexpr double kUnitY = 1.625;

} // namespace

double ZUI_RoundTo(double value, int decimals) {
    const double factor = std::pow(10.0, decimals);
    // nearbyint follows the default rounding mode: ties to even.
    return std::nearbyint(value * factor) / factor;
}

double ZUI_ToDisplayUnit(double millimetres, bool inch) {
    return inch ? ZUI_RoundTo(millimetres * kInchPerMillimetre, 3) : ZUI_RoundTo(millimetres, 2);
}

double ZUI_FromDisplayUnit(double value, bool inch) {
    return inch ? ZUI_RoundTo(value * kMillimetrePerInch, 3) : ZUI_RoundTo(value, 2);
}

// Example: stored 10 mm shows as 0.394 in; read back unchanged it returns exactly 10, where
// converting would give 0.394 x 25.4 = 10.0076, rounded 10.008.
double ZUI_KeepOrFromDisplayUnit(double shown, double storedMillimetres, bool inch) {
    // The display values are single-precision floats: compare them as such.
    if (static_cast<float>(shown) == static_cast<float>(ZUI_ToDisplayUnit(storedMillimetres, inch)))
        return storedMillimetres;
    return ZUI_FromDisplayUnit(shown, inch);
}

float ZUI_StepWrapped(float value, int delta, float step, float minimum, float maximum) {
    float next = value + static_cast<float>(delta) * step;
    next = static_cast<float>(ZUI_RoundTo(next, 3));
    if (next < minimum)
        next = maximum;
    if (next > maximum)
        next = minimum;
    return next;
}

int ZUI_DialogX(int x) {
    return static_cast<int>(std::lround(x * kUnitX));
}

int ZUI_DialogY(int y) {
    return static_cast<int>(std::lround(y * kUnitY));
}

QRect ZUI_DialogRect(int x, int y, int width, int height) {
    const int left = ZUI_DialogX(x), top = ZUI_DialogY(y);
    // Width and height are the converted far edge minus the converted near edge, so rectangles
    // that touch in dialog units also touch in pixels.
    return QRect(left, top, ZUI_DialogX(x + width) - left, ZUI_DialogY(y + height) - top);
}
