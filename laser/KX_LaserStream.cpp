/*
 * Turns engraver moves and settings into protocol commands in motor steps, on top of the byte
 * writer in KX_LaserStreamBase. The public methods check the protocol type and write nothing for a
 * type that has no such command. Positions are clamped to the working area after the settings'
 * offsets for the current rotary fixture, then converted with ToSteps. Z values go through the
 * working area's zUnitFactor instead. When a KX_TableHeight is tracked, focus and Z moves update
 * it after their command is written.
 */
#include "laser/KX_LaserStream.h"

#include "foundation/QLLangIni.h"
#include "laser/KX_BurnTrace.h"
#include "laser/KX_LaserOpcodes.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Focal length of the standard lens in micrometres; the focus offset is measured from it.
constexpr double kStandardFocalLengthUm = 38100.0;
// Protocol type 4 counts the focus offset from a lens half an inch longer.
constexpr int32_t kType4FocusShiftUm = 12700;
} // namespace

KX_LaserStream::KX_LaserStream(const KX_Settings& settings)
    : m_settings(settings), m_stepSize(settings.GetStepSize()) {}

// A plain division by the step size before KX_TruncateTo; e.g. 1000 µm at 6.35 µm per step is
// 157.48.
int32_t KX_LaserStream::ToSteps(double micrometres) const {
    return KX_TruncateTo<int32_t>(micrometres / m_stepSize);
}

// Velocities are in 1/10000 cm/s, that is micrometres per second, so the same division gives steps
// per second.
uint32_t KX_LaserStream::VelocitySteps(int32_t velocity) const {
    return static_cast<uint32_t>(ToSteps(velocity));
}

// Z values use the working area's zUnitFactor, not the motor step size.
uint32_t KX_LaserStream::ZUnits(double micrometres) const {
    return static_cast<uint32_t>(
        KX_TruncateTo<int32_t>(micrometres / TheWorkingArea().zUnitFactor));
}

void KX_LaserStream::SetLineVelocity(int32_t velocity, bool immediate) {
    // Type 2 has no separate line velocity: the plain velocity goes into the job whatever
    // immediate says.
    if (IsType2())
        SetVelocity(velocity, false);
    else if (IsType4())
        SetParam32(kx_param::LineVelocity, VelocitySteps(velocity), immediate);
}

void KX_LaserStream::SetVelocity(int32_t velocity, bool immediate) {
    // Type 2 always queues the velocity in the job; only type 4 honours immediate.
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::Velocity).u32(VelocitySteps(velocity)));
    else if (IsType4())
        SetParam32(kx_param::Velocity, VelocitySteps(velocity), immediate);
}

void KX_LaserStream::SetMaxCutVelocity(int32_t velocity) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::MaxCutVelocity).u32(VelocitySteps(velocity)));
}

// Clamps so that the point plus the offset lies in 0 … plate size: with ox 5000 and a 600000 µm
// wide plate, x stays in -5000 … 595000. With a rotary fixture in use the Y offset is 0. std::max
// keeps clamp's upper bound no lower than its lower bound.
void KX_LaserStream::LimitToWorkingArea(KX_COORD& point) const {
    int32_t ox = 0, oy = 0;
    m_settings.GetOffsetsUm(ox, oy, GetRotaryFixture());
    if (GetRotaryFixture().inUse)
        oy = 0;
    const KX_WorkingArea& area = TheWorkingArea();
    point.x = std::clamp(point.x, -ox, std::max(-ox, area.plateWidthUm - ox));
    point.y = std::clamp(point.y, -oy, std::max(-oy, area.plateHeightUm - oy));
}

void KX_LaserStream::LineTo(KX_COORD& point, bool lineStart) {
    if (!IsType2() && !IsType4())
        return;
    int32_t ox = 0, oy = 0;
    m_settings.GetOffsetsUm(ox, oy, GetRotaryFixture());
    if (GetRotaryFixture().inUse)
        oy = 0;
    LimitToWorkingArea(point);
    // max(0) keeps step coordinates from going negative before the unsigned casts below.
    const int32_t x = std::max(0, ToSteps(double(point.x) + ox));
    const int32_t y = std::max(0, ToSteps(double(point.y) + oy));
    // Type 4 has a separate line-start opcode; type 2 sends LineTo for both.
    const uint8_t opcode = IsType2()   ? uint8_t(kx_op2::LineTo)
                           : lineStart ? uint8_t(kx_op4::LineToLineStart)
                                       : uint8_t(kx_op4::LineTo);
    Put(false, Cmd().u8(opcode).u32(uint32_t(x)).u32(uint32_t(y)));
    if (KX_BurnTrace* trace = GetBurnTrace())
        trace->MoveTo(x, y);
}

void KX_LaserStream::MoveToXY(int32_t x, int32_t y) {
    KX_COORD p(x, y);
    LineTo(p, false);
}

void KX_LaserStream::MoveToLineStart(int32_t x, int32_t y) {
    KX_COORD p(x, y);
    LineTo(p, true);
}

// Each change ends its group before the next. Afterwards only the V acceleration is set back; the
// velocity stays at the maximum cut velocity. The caller's point is copied, so it is not limited
// in place.
void KX_LaserStream::RapidMove(const KX_COORD& point) {
    // The V acceleration takes the Y setting during the move and is set back afterwards.
    SetAccelV(m_settings.GetAccelSettingY());
    SetVelocity(m_settings.GetMaxCutVelocity(), false);
    EndGroup();
    KX_COORD p = point;
    LineTo(p, false);
    EndGroup();
    SetAccelV(m_settings.GetAccelSettingV());
    EndGroup();
}

void KX_LaserStream::FocusMove(int32_t thicknessUm, bool lensFlag) {
    if (ConfirmFocusLens())
        FocusMoveConfirmed(thicknessUm, lensFlag);
}

// The offset's whole millimetres plus the 38.1 mm standard lens, shown in inches to one decimal:
// an offset of 12700 µm gives (12 + 38.1) / 25.4 = 1.97, shown as "2.0". The second button (No) is
// the default, and only Yes returns true.
bool KX_LaserStream::ConfirmFocusLens() {
    const int32_t f = m_settings.GetFocusOffsetUm();
    char inches[32];
    std::snprintf(inches, sizeof inches, "%.1f",
                  (std::trunc(f / 1000.0) + kStandardFocalLengthUm / 1000.0) / 25.4);
    const QLLangIni& texts = TheLangIni();
    const std::string text = texts.GetText("WARNINGS", "W_FOCAL_LENS_WARNING_1") + inches + " " +
                             texts.GetText("WARNINGS", "W_FOCAL_LENS_WARNING_2");
    return platform::MessageBox(text, "",
                                platform::MB_YESNO | platform::MB_ICONEXCLAMATION |
                                    platform::MB_DEFBUTTON2) == platform::IDYES;
}

// z = travel − focus offset (left out when lensFlag) − Z offset − thickness, clamped to 0 …
// travel. E.g. travel 100000, offset 0, Z offset 2000 and thickness 3000 give 95000 µm.
void KX_LaserStream::FocusMoveConfirmed(int32_t thicknessUm, bool lensFlag) {
    const int32_t z0 = m_settings.GetOffsetZUm();
    int32_t f = m_settings.GetFocusOffsetUm();
    double t = thicknessUm;
    if (m_settings.GetUseHoneycombTable() != 0)
        t += std::trunc(double(m_settings.GetHoneycombThickness()) * 1000.0);
    // A zero offset stays zero on type 4; any other offset is counted from the lens half an inch
    // longer.
    if (IsType4() && f != 0)
        f -= kType4FocusShiftUm;
    const double travel = TheWorkingArea().zTravel;
    double z = travel - (lensFlag ? 0 : f) - z0 - t;
    z = std::clamp(z, 0.0, travel);
    PutFocusMove(ZUnits(z));
}

void KX_LaserStream::MoveZTo(int32_t units) {
    // units are already Z units, so the upper bound is the travel converted to Z units.
    const auto top = int32_t(ZUnits(TheWorkingArea().zTravel));
    PutFocusMove(uint32_t(std::clamp(units, 0, top)));
}

void KX_LaserStream::PutFocusMove(uint32_t units) {
    // The tracked height is set only when the protocol type actually wrote a command.
    if (PutZCommand(kx_op2::FocusMove, kx_op4::FocusMove, units) && m_height)
        m_height->Set(int32_t(units));
}

bool KX_LaserStream::PutZCommand(uint8_t type2, uint8_t type4, uint32_t units) {
    if (IsType2())
        Put(false, Cmd().u8(type2).u32(units));
    else if (IsType4())
        Put(false, Cmd().u8(type4).u32(units));
    else
        return false;
    return true;
}

void KX_LaserStream::SetZVelocity(int32_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::ZVelocity).u32(ZUnits(value)));
    else if (IsType4())
        SetParam32(kx_param::ZVelocity, ZUnits(value), false);
}

// Unlike LineTo, the upper bound here subtracts the offset twice, the Y offset is kept with a
// rotary fixture in use, and the steps are not held at 0 or above.
void KX_LaserStream::Arc(KX_COORD& centre, int32_t angle) {
    if (!IsType2() && !IsType4())
        return;
    int32_t ox = 0, oy = 0;
    m_settings.GetOffsetsUm(ox, oy, GetRotaryFixture());
    const KX_WorkingArea& area = TheWorkingArea();
    centre.x = std::clamp(centre.x, -ox, std::max(-ox, area.plateWidthUm - 2 * ox));
    centre.y = std::clamp(centre.y, -oy, std::max(-oy, area.plateHeightUm - 2 * oy));
    const int32_t x = ToSteps(double(centre.x) + ox);
    const int32_t y = ToSteps(double(centre.y) + oy);
    // The angle is in 1/100 degree and limited to one turn either way; a negative angle goes out
    // as its 32-bit two's-complement pattern.
    angle = std::clamp(angle, -kMaxArcAngle, kMaxArcAngle);
    const uint8_t opcode = IsType2() ? uint8_t(kx_op2::Arc) : uint8_t(kx_op4::Arc);
    Put(false, Cmd().u8(opcode).u32(uint32_t(x)).u32(uint32_t(y)).u32(uint32_t(angle)));
    if (KX_BurnTrace* trace = GetBurnTrace())
        trace->ArcAbout(x, y, angle);
}

void KX_LaserStream::DownloadEnd(bool immediate) {
    if (IsType4())
        Put(immediate, Cmd().u8(kx_op4::DownloadEnd));
}

void KX_LaserStream::MoveZ(int32_t z) {
    // z is clamped in micrometres before conversion, and the tracked height is stepped down by the
    // units rather than set.
    const uint32_t units = ZUnits(std::clamp(z, 0, TheWorkingArea().zTravel));
    if (PutZCommand(kx_op2::MoveZ, kx_op4::MoveZ, units) && m_height)
        m_height->StepDown(int32_t(units));
}

// Speed limits exist only as type-4 parameters and always go out immediate.
void KX_LaserStream::SetEngraveSpeedLimit(int32_t velocity) {
    if (IsType4())
        SetParam32(kx_param::EngraveSpeedLimit, VelocitySteps(velocity), true);
}
void KX_LaserStream::SetCutSpeedLimit(int32_t velocity) {
    if (IsType4())
        SetParam32(kx_param::CutSpeedLimit, VelocitySteps(velocity), true);
}
void KX_LaserStream::SetThirdSpeedLimit(int32_t velocity) {
    if (IsType4())
        SetParam32(kx_param::ThirdSpeedLimit, VelocitySteps(velocity), true);
}
