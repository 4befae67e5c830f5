#pragma once

#include <cstdint>

// The engraver's opcodes of the two protocol types. Only the command stream writes them.
namespace kx_op2 {
enum : uint8_t {
    Begin = 0x01,
    SetFrequency = 0x05,
    PowerLevelTable = 0x06,
    SelectPowerLevel = 0x07,
    EndGroup = 0x0A,
    Stop = 0x0B,
    EndConnection = 0x0C,
    RasterLineA = 0x0E, // B, C, D follow
    SwitchOn = 0x1C,
    SwitchOff = 0x1D,
    CorrectionOn = 0x1E,
    CorrectionOff = 0x1F,
    CorrectionLimit = 0x20,
    TickleDelay = 0x37,
    TickleParam = 0x38,
    TickleLevel = 0x39,
    TestPulsePower = 0x3A,
    AccelX = 0x3C, // Y, V, K follow
    RotaryOn = 0x43,
    LineTo = 0x50,
    Arc = 0x52,
    Velocity = 0x54,
    FocusMove = 0x60,
    MoveZ = 0x61,
    ZVelocity = 0x62,
    RasterLineData = 0x70,
    PulseTable = 0x71,
    PulseSpacing = 0x80,
    MaxCutVelocity = 0x83,
    RasterLineDataReverse = 0x84,
    CheckStatus = 0x86,
};
} // namespace kx_op2

namespace kx_op4 {
enum : uint8_t {
    Stop = 0x02,
    PauseKey = 0x04,
    StartKey = 0x06,
    SwitchOn = 0x0A,
    SwitchOff = 0x0C,
    ImmediateCommit = 0x10,
    RequestStatusA = 0x2C,
    RequestStatusB = 0x2E,
    PowerLevelTable = 0x44,
    SelectPowerLevel = 0x46,
    SetFrequency = 0x80,
    DownloadEnd = 0x85,
    EndGroup = 0x86,
    EndConnection = 0x88,
    RasterLineLengthA = 0x8A, // B 0x8C, C 0x8E, D 0x90
    CorrectionOn = 0x94,
    CorrectionOff = 0x96,
    LineTo = 0x9E,
    LineToLineStart = 0x9F,
    Arc = 0xA2,
    FocusMove = 0xA6,
    MoveZ = 0xA8,
    RasterLineData = 0xAA,
    RasterLineDataReverse = 0xAB,
    PulseTable = 0xAC,
    PulseSpacing = 0xAE,
    FirmwareStart = 0xBC,
    FirmwareRecord = 0xBE,
    FirmwareFinish = 0xC0,
};
} // namespace kx_op4

// Parameter commands, the same for both protocol types: opcode, parameter id, value.
namespace kx_param {
enum : uint8_t {
    Set32 = 0x1A,
    Set16 = 0x1C,
    Set8 = 0x1E,
    Request = 0x20,
};
// Parameter ids the stream writes.
enum : uint8_t {
    ThirdSpeedLimit = 11,
    EngraveSpeedLimit = 12,
    CutSpeedLimit = 13,
    TickleDelayA = 74,
    TickleLevelA = 76,
    TestPulseA = 77,
    CheckStatus = 78,
    AccelX = 197,
    AccelY = 200,
    AccelV = 207,
    TickleDelayB = 212,
    TickleLevelB = 214,
    TestPulseB = 215,
    CorrectionLimit = 216,
    Velocity = 218,
    ZVelocity = 219,
    LineVelocity = 221,
    DiodeCurrent = 222,
    FrequencyMode = 223,
};
} // namespace kx_param
