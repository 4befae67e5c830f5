/*
 * Builds the engraver's command bytes for protocol types 2 and 4 and appends them to the job
 * buffer m_job or the immediate buffer m_immediate. Small commands are assembled in a Cmd and
 * handed to Put with an immediate flag. Variable-length commands (tables, raster data, firmware
 * records) build a vector and write it to m_job or to Buffer(immediate). Most command methods
 * check IsType2 or IsType4 and write nothing when the type has no such command. The power-level
 * count of the last table sent is process-wide, so LaserOnOff uses it on any stream.
 */
#include "laser/KX_LaserStreamBase.h"

#include "laser/KX_BurnTrace.h"
#include "laser/KX_LaserOpcodes.h"
#include "link/KX_ProtocolType.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Shared by every stream of the process: LaserOnOff selects the highest level of the last table.
uint8_t g_lastPowerLevelCount = 0;

// A value the protocol type 2 sends as one byte: larger values saturate instead of wrapping.
uint8_t SaturatedByte(int32_t value) {
    // E.g. 300 gives 255 and -5 gives 0.
    return static_cast<uint8_t>(std::clamp<int32_t>(value, 0, 255));
}
} // namespace

// Appends at m_size, so chained calls lay out a command in call order; Cmd().u8(op).u32(x) is 5
// bytes.
KX_LaserStreamBase::Cmd& KX_LaserStreamBase::Cmd::u8(uint8_t v) {
    m_bytes[m_size++] = v;
    return *this;
}
KX_LaserStreamBase::Cmd& KX_LaserStreamBase::Cmd::u16(uint16_t v) {
    // Two bytes in PutBE16's byte order; u32 below writes four with PutBE32.
    PutBE16(m_bytes + m_size, v);
    m_size += 2;
    return *this;
}
KX_LaserStreamBase::Cmd& KX_LaserStreamBase::Cmd::u32(uint32_t v) {
    PutBE32(m_bytes + m_size, v);
    m_size += 4;
    return *this;
}

// Neither holds for any other protocol type, and most commands then write nothing.
bool KX_LaserStreamBase::IsType2() {
    return GetProtocolType() == KX_ProtocolType::Type2;
}
bool KX_LaserStreamBase::IsType4() {
    return GetProtocolType() == KX_ProtocolType::Type4;
}

uint8_t KX_LaserStreamBase::GetLastPowerLevelCount() {
    return g_lastPowerLevelCount;
}
void KX_LaserStreamBase::SetLastPowerLevelCount(uint8_t count) {
    g_lastPowerLevelCount = count;
}

// Maps 0–100 percent onto 0–255 with integer division: 100 gives 255, 50 gives 127.
uint8_t KX_LaserStreamBase::PercentByte(int32_t percent) {
    return static_cast<uint8_t>(percent * 255 / 100);
}

uint8_t KX_LaserStreamBase::GetOutputCode(int output) {
    // The laser is 4 and the exhaust 3 on both types; outputs two and three have codes only on
    // type 4 (13 and 14). A 0 means no code, and the switch methods then write nothing.
    switch (output) {
    case OutputLaser:
        return 4;
    case kOutputTwo:
        return IsType4() ? 13 : 0;
    case kOutputThree:
        return IsType4() ? 14 : 0;
    case OutputExhaust:
        return 3;
    default:
        return 0;
    }
}

void KX_LaserStreamBase::WriteOpId32(uint8_t opcode, uint8_t id, uint32_t value, bool immediate) {
    Put(immediate, Cmd().u8(opcode).u8(id).u32(value));
}
void KX_LaserStreamBase::WriteOpId16(uint8_t opcode, uint8_t id, uint16_t value, bool immediate) {
    Put(immediate, Cmd().u8(opcode).u8(id).u16(value));
}
void KX_LaserStreamBase::WriteOpId8(uint8_t opcode, uint8_t id, uint8_t value, bool immediate) {
    Put(immediate, Cmd().u8(opcode).u8(id).u8(value));
}
void KX_LaserStreamBase::WriteOp8(uint8_t opcode, uint8_t value, bool immediate) {
    Put(immediate, Cmd().u8(opcode).u8(value));
}
void KX_LaserStreamBase::WriteBytes(const unsigned char* data, size_t length, bool immediate) {
    // Raw bytes go in unchanged, with no protocol-type check.
    Buffer(immediate).Write(data, length);
}

void KX_LaserStreamBase::Reset() {
    // Empties both buffers; ResetImmediate alone leaves the job intact.
    m_job.Empty();
    ResetImmediate();
}

void KX_LaserStreamBase::ResetImmediate() {
    m_immediate.Empty();
}

const unsigned char* KX_LaserStreamBase::GetJobData(size_t& length) const {
    // length is set to the byte count of the job buffer.
    length = m_job.Length();
    return m_job.Data();
}

const unsigned char* KX_LaserStreamBase::GetImmediateData(size_t& length) const {
    length = m_immediate.Length();
    return m_immediate.Data();
}

// Accepts only digits and upper-case A–F and ignores spaces, so "0A 1B" writes 0x0A 0x1B. Any
// other character, or an odd number of digits, returns 0 and writes nothing. A good text returns 1
// and goes to the job buffer.
int KX_LaserStreamBase::WriteHexText(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::vector<unsigned char> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ')
            continue;
        // strchr would match the string's own terminator for '\0', so that character is rejected
        // before the search.
        const char* at = c != '\0' ? std::strchr(kDigits, c) : nullptr;
        if (at == nullptr)
            return 0;
        const int digit = static_cast<int>(at - kDigits);
        if (high < 0) {
            high = digit;
            continue;
        }
        // Digits past kMaxHexBytes bytes are still checked, but their bytes are dropped.
        if (static_cast<int>(bytes.size()) < kMaxHexBytes)
            bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
        high = -1;
    }
    if (high >= 0)
        return 0;
    m_job.Write(bytes.data(), bytes.size());
    return 1;
}

void KX_LaserStreamBase::Begin() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::Begin));
}

void KX_LaserStreamBase::SetFrequency(uint16_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::SetFrequency).u16(value));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::SetFrequency).u16(value));
}

// The count is recorded for LaserOnOff whatever the protocol type. Type 2 writes opcode, count and
// the raw levels to the job buffer whatever immediate says. Type 4 writes each level scaled to
// 0–10000 as two bytes into the buffer that immediate picks.
void KX_LaserStreamBase::SendPowerLevelTable(uint8_t count, const uint8_t* levels, bool immediate) {
    g_lastPowerLevelCount = count;
    std::vector<unsigned char> bytes;
    if (IsType2()) {
        bytes.push_back(kx_op2::PowerLevelTable);
        bytes.push_back(count);
        bytes.insert(bytes.end(), levels, levels + count);
        m_job.Write(bytes.data(), bytes.size());
    } else if (IsType4()) {
        bytes.push_back(kx_op4::PowerLevelTable);
        bytes.push_back(count);
        for (int i = 0; i < count; ++i) {
            unsigned char v[2];
            // E.g. 255 becomes 10000 and 128 becomes 5019.
            PutBE16(v, static_cast<uint16_t>(levels[i] * 10000 / 255));
            bytes.insert(bytes.end(), v, v + 2);
        }
        Buffer(immediate).Write(bytes.data(), bytes.size());
    }
}

void KX_LaserStreamBase::LaserOnOff(int on) {
    // Only on == 1 selects the last table's highest level (count − 1); any other value selects
    // level 0.
    SelectPowerLevel(on == 1 ? static_cast<uint8_t>(g_lastPowerLevelCount - 1) : 0);
}

void KX_LaserStreamBase::SelectPowerLevel(uint8_t index) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::SelectPowerLevel).u8(index));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::SelectPowerLevel).u8(index));
}

void KX_LaserStreamBase::EndGroup() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::EndGroup));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::EndGroup));
}

void KX_LaserStreamBase::StopNow() {
    // Type 2 queues the stop in the job. Type 4 first empties the immediate buffer, so the stop
    // and its commit byte are all it holds afterwards.
    if (IsType2()) {
        Put(false, Cmd().u8(kx_op2::Stop));
    } else if (IsType4()) {
        m_immediate.Empty();
        Put(true, Cmd().u8(kx_op4::Stop).u8(kx_op4::ImmediateCommit));
    }
}

void KX_LaserStreamBase::EndConnection() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::EndConnection));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::EndConnection));
}

// Type 2's four raster-line opcodes follow each other from RasterLineA; type 4 has none and writes
// nothing.
void KX_LaserStreamBase::RasterLineA() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::RasterLineA));
}
void KX_LaserStreamBase::RasterLineB() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::RasterLineA + 1));
}
void KX_LaserStreamBase::RasterLineC() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::RasterLineA + 2));
}
void KX_LaserStreamBase::RasterLineD() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::RasterLineA + 3));
}

// Type 4 only. The length in micrometres goes out in steps, and a burn trace, when set, gets the
// same step count.
void KX_LaserStreamBase::RasterLineLength(uint8_t opcode, int32_t lengthUm) {
    if (!IsType4())
        return;
    const int32_t steps = ToSteps(lengthUm);
    Put(false, Cmd().u8(opcode).u32(static_cast<uint32_t>(steps)));
    // The head travels the line from where it stands.
    if (m_trace) {
        constexpr KX_BurnTrace::Travel kTravel[] = {
            KX_BurnTrace::Travel::A, KX_BurnTrace::Travel::B, KX_BurnTrace::Travel::C,
            KX_BurnTrace::Travel::D};
        // The type-4 length opcodes are two apart, so (opcode − 0x8A) / 2 maps A 0x8A, B 0x8C, C
        // 0x8E and D 0x90 to 0–3.
        m_trace->LineTravel(kTravel[(opcode - kx_op4::RasterLineLengthA) / 2], steps);
    }
}
void KX_LaserStreamBase::RasterLineLengthA(int32_t lengthUm) {
    RasterLineLength(kx_op4::RasterLineLengthA, lengthUm);
}
void KX_LaserStreamBase::RasterLineLengthB(int32_t lengthUm) {
    RasterLineLength(kx_op4::RasterLineLengthA + 2, lengthUm);
}
void KX_LaserStreamBase::RasterLineLengthC(int32_t lengthUm) {
    RasterLineLength(kx_op4::RasterLineLengthA + 4, lengthUm);
}
void KX_LaserStreamBase::RasterLineLengthD(int32_t lengthUm) {
    RasterLineLength(kx_op4::RasterLineLengthA + 6, lengthUm);
}

// Type 2 sends the output code as 16 bits, type 4 as one byte; an output without a code writes
// nothing.
void KX_LaserStreamBase::SwitchOn(int output) {
    const uint8_t code = GetOutputCode(output);
    if (code == 0)
        return;
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::SwitchOn).u16(code));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::SwitchOn).u8(code));
}

void KX_LaserStreamBase::SwitchOff(int output) {
    const uint8_t code = GetOutputCode(output);
    if (code == 0)
        return;
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::SwitchOff).u16(code));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::SwitchOff).u8(code));
}

// Type 2 has consecutive opcodes X, Y, V, K from AccelX. Type 4 sets parameters instead and has no
// K.
void KX_LaserStreamBase::SetAccelX(uint8_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::AccelX).u8(value));
    else if (IsType4())
        SetParam8(kx_param::AccelX, value, false);
}
void KX_LaserStreamBase::SetAccelY(uint8_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::AccelX + 1).u8(value));
    else if (IsType4())
        SetParam8(kx_param::AccelY, value, false);
}
void KX_LaserStreamBase::SetAccelV(uint8_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::AccelX + 2).u8(value));
    else if (IsType4())
        SetParam8(kx_param::AccelV, value, false);
}
void KX_LaserStreamBase::SetAccelK(uint8_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::AccelX + 3).u8(value));
}

// Only on == 1 switches correction on; any other value switches it off.
void KX_LaserStreamBase::SetCorrection(int on) {
    if (IsType2())
        Put(false, Cmd().u8(on == 1 ? kx_op2::CorrectionOn : kx_op2::CorrectionOff));
    else if (IsType4())
        Put(false, Cmd().u8(on == 1 ? kx_op4::CorrectionOn : kx_op4::CorrectionOff));
}

// Type 2 sends a 0–255 byte (50 % gives 127); type 4 sends hundredths of a percent (50 % gives
// 5000).
void KX_LaserStreamBase::SetCorrectionLimit(int32_t percent) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::CorrectionLimit).u8(PercentByte(percent)));
    else if (IsType4())
        SetParam16(kx_param::CorrectionLimit, static_cast<uint16_t>(percent * 100), false);
}

// Writes delay, then the fixed parameter, then level; type 4 has no parameter command, so only two
// are written.
void KX_LaserStreamBase::SetTickle(int32_t tickle, int32_t delay) {
    SetTickleDelay(delay);
    SetTickleParam(kTickleParam);
    SetTickleLevel(tickle);
}

void KX_LaserStreamBase::SetTickleParam(uint8_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::TickleParam).u8(value));
}

// Type 2 saturates to one byte. Type 4 writes the same 16-bit value to both ids A and B in one
// Put.
void KX_LaserStreamBase::SetTickleLevel(int32_t tickle) {
    if (IsType2()) {
        Put(false, Cmd().u8(kx_op2::TickleLevel).u8(SaturatedByte(tickle)));
    } else if (IsType4()) {
        const auto v = static_cast<uint16_t>(tickle);
        Put(false, Cmd()
                       .u8(kx_param::Set16)
                       .u8(kx_param::TickleLevelA)
                       .u16(v)
                       .u8(kx_param::Set16)
                       .u8(kx_param::TickleLevelB)
                       .u16(v));
    }
}

void KX_LaserStreamBase::SetTickleDelay(int32_t delay) {
    if (IsType2()) {
        Put(false, Cmd().u8(kx_op2::TickleDelay).u8(SaturatedByte(delay)));
    } else if (IsType4()) {
        const auto v = static_cast<uint16_t>(delay);
        Put(false, Cmd()
                       .u8(kx_param::Set16)
                       .u8(kx_param::TickleDelayA)
                       .u16(v)
                       .u8(kx_param::Set16)
                       .u8(kx_param::TickleDelayB)
                       .u16(v));
    }
}

// Type 4 only, in hundredths of a percent: 75 % gives 7500.
void KX_LaserStreamBase::SetDiodeCurrent(int32_t percent) {
    if (IsType4())
        SetParam16(kx_param::DiodeCurrent, static_cast<uint16_t>(percent * 100), false);
}

// Same scaling as the correction limit, with type 4 again setting both ids A and B.
void KX_LaserStreamBase::SetTestPulsePower(int32_t percent) {
    if (IsType2()) {
        Put(false, Cmd().u8(kx_op2::TestPulsePower).u8(PercentByte(percent)));
    } else if (IsType4()) {
        const auto v = static_cast<uint16_t>(percent * 100);
        Put(false, Cmd()
                       .u8(kx_param::Set16)
                       .u8(kx_param::TestPulseA)
                       .u16(v)
                       .u8(kx_param::Set16)
                       .u8(kx_param::TestPulseB)
                       .u16(v));
    }
}

void KX_LaserStreamBase::RotaryOn() {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::RotaryOn));
}

void KX_LaserStreamBase::CheckStatus(uint32_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::CheckStatus).u32(value));
    else if (IsType4())
        SetParam32(kx_param::CheckStatus, value, false);
}

// The Now variants go to the immediate side and the InJob variants to the job; all four are type 4
// only.
void KX_LaserStreamBase::SwitchOffNow(int output) {
    const uint8_t code = GetOutputCode(output);
    if (IsType4() && code != 0)
        Put(true, Cmd().u8(kx_op4::SwitchOff).u8(code));
}
void KX_LaserStreamBase::SwitchOnNow(int output) {
    const uint8_t code = GetOutputCode(output);
    if (IsType4() && code != 0)
        Put(true, Cmd().u8(kx_op4::SwitchOn).u8(code));
}
void KX_LaserStreamBase::SwitchOnInJob(int output) {
    const uint8_t code = GetOutputCode(output);
    if (IsType4() && code != 0)
        Put(false, Cmd().u8(kx_op4::SwitchOn).u8(code));
}
void KX_LaserStreamBase::SwitchOffInJob(int output) {
    const uint8_t code = GetOutputCode(output);
    if (IsType4() && code != 0)
        Put(false, Cmd().u8(kx_op4::SwitchOff).u8(code));
}

void KX_LaserStreamBase::ImmediateCommit() {
    if (IsType4())
        Put(true, Cmd().u8(kx_op4::ImmediateCommit));
}
void KX_LaserStreamBase::RequestStatusA() {
    if (IsType4())
        Put(true, Cmd().u8(kx_op4::RequestStatusA));
}
void KX_LaserStreamBase::RequestStatusB() {
    if (IsType4())
        Put(true, Cmd().u8(kx_op4::RequestStatusB));
}
// The key commands carry their own commit byte.
void KX_LaserStreamBase::PauseKey() {
    if (IsType4())
        Put(true, Cmd().u8(kx_op4::PauseKey).u8(kx_op4::ImmediateCommit));
}
void KX_LaserStreamBase::StartKey() {
    if (IsType4())
        Put(true, Cmd().u8(kx_op4::StartKey).u8(kx_op4::ImmediateCommit));
}

void KX_LaserStreamBase::SetFrequencyMode(uint8_t flag) {
    if (IsType4())
        SetParam8(kx_param::FrequencyMode, flag, false);
}

void KX_LaserStreamBase::WriteLineData(uint8_t opcode2, uint8_t opcode4, int32_t length,
                                       int32_t count, const unsigned char* data) {
    // n is the data length only when both length and count are positive; otherwise no data bytes
    // are copied.
    const size_t n = count > 0 && length > 0 ? static_cast<size_t>(length) : 0;
    std::vector<unsigned char> bytes;
    bytes.reserve(n + 16);
    auto put32 = [&bytes](uint32_t v) {
        unsigned char b[4];
        PutBE32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    };
    // Type 2 writes opcode, count, data; type 4 writes opcode, length + 4, count, data. E.g. type
    // 4 with length 10 and count 3 gives 1 + 4 + 4 + 10 = 19 bytes, with 14 in the first field.
    if (IsType2()) {
        bytes.push_back(opcode2);
        put32(static_cast<uint32_t>(count));
    } else if (IsType4()) {
        bytes.push_back(opcode4);
        put32(static_cast<uint32_t>(length + 4));
        put32(static_cast<uint32_t>(count));
    } else {
        return;
    }
    bytes.insert(bytes.end(), data, data + n);
    m_job.Write(bytes.data(), bytes.size());
}

void KX_LaserStreamBase::RasterLineData(int32_t length, int32_t count, const unsigned char* data) {
    WriteLineData(kx_op2::RasterLineData, kx_op4::RasterLineData, length, count, data);
}

void KX_LaserStreamBase::RasterLineDataReverse(int32_t length, int32_t count,
                                               const unsigned char* data) {
    WriteLineData(kx_op2::RasterLineDataReverse, kx_op4::RasterLineDataReverse, length, count,
                  data);
}

void KX_LaserStreamBase::SendPulseTable(int32_t spacing) {
    uint8_t opcode = 0;
    if (IsType2())
        opcode = kx_op2::PulseTable;
    else if (IsType4())
        opcode = kx_op4::PulseTable;
    else
        return;
    // Entries are spacing, 2 × spacing … kPulseTableSize × spacing, each product formed in 64 bits
    // and then cut to 32; spacing 50 gives 50, 100, 150 … The table always goes to the job.
    std::vector<unsigned char> bytes(2 + 4 * kPulseTableSize);
    bytes[0] = opcode;
    bytes[1] = kPulseTableSize;
    for (int k = 1; k <= kPulseTableSize; ++k)
        PutBE32(&bytes[static_cast<size_t>(2 + 4 * (k - 1))],
                static_cast<uint32_t>(static_cast<int64_t>(k) * spacing));
    m_job.Write(bytes.data(), bytes.size());
}

void KX_LaserStreamBase::SetPulseSpacing(uint16_t value) {
    if (IsType2())
        Put(false, Cmd().u8(kx_op2::PulseSpacing).u16(value));
    else if (IsType4())
        Put(false, Cmd().u8(kx_op4::PulseSpacing).u16(value));
}

void KX_LaserStreamBase::FirmwareStart(uint8_t target) {
    if (IsType4())
        Put(false, Cmd().u8(kx_op4::FirmwareStart).u8(target));
}

// record is 4 address bytes and then data, as KX_HexRecord::Bytes gives it. The command inserts
// the data length (length − 4, one byte) between the address and the data, so length 20 becomes 1
// + 4 + 1 + 16 = 22 bytes. Fewer than 4 bytes writes nothing.
void KX_LaserStreamBase::FirmwareRecord(int32_t length, const unsigned char* record) {
    if (!IsType4() || length < 4)
        return;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) + 2);
    bytes.push_back(kx_op4::FirmwareRecord);
    bytes.insert(bytes.end(), record, record + 4);
    bytes.push_back(static_cast<unsigned char>(length - 4));
    bytes.insert(bytes.end(), record + 4, record + length);
    m_job.Write(bytes.data(), bytes.size());
}

void KX_LaserStreamBase::FirmwareFinish() {
    if (IsType4())
        Put(false, Cmd().u8(kx_op4::FirmwareFinish));
}

// Parameter commands have no protocol-type check: opcode, id and value are written as they come.
void KX_LaserStreamBase::SetParam32(uint8_t id, uint32_t value, bool immediate) {
    WriteOpId32(kx_param::Set32, id, value, immediate);
}
void KX_LaserStreamBase::SetParam16(uint8_t id, uint16_t value, bool immediate) {
    WriteOpId16(kx_param::Set16, id, value, immediate);
}
void KX_LaserStreamBase::SetParam8(uint8_t id, uint8_t value, bool immediate) {
    WriteOpId8(kx_param::Set8, id, value, immediate);
}
void KX_LaserStreamBase::RequestParam(uint8_t id, bool immediate) {
    WriteOp8(kx_param::Request, id, immediate);
}
