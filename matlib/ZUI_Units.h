#pragma once

#include <QRect>

// Display units and dialog geometry of the library's dialogs. Lengths are kept in millimetres and
// shown in millimetres with 2 decimals or in inches with 3.

// v rounded to `decimals` decimals; ties go to the even neighbour.
double ZUI_RoundTo(double value, int decimals);

// Millimetres to the display unit and back.
double ZUI_ToDisplayUnit(double millimetres, bool inch);
double ZUI_FromDisplayUnit(double value, bool inch);

// A length read back from the display unit: the stored millimetres when the shown value was not
// changed, so that showing a value in inches and reading it back does not move it.
double ZUI_KeepOrFromDisplayUnit(double shown, double storedMillimetres, bool inch);

// One click of an up-down: value + delta x step (single precision) rounded to 3 decimals; below
// the minimum it wraps to the maximum, then above the maximum to the minimum.
float ZUI_StepWrapped(float value, int delta, float step, float minimum, float maximum);

// A rectangle given in dialog units (about 1.5 pixels across and 1.625 down) in pixels.
QRect ZUI_DialogRect(int x, int y, int width, int height);
int ZUI_DialogX(int x);
int ZUI_DialogY(int y);
