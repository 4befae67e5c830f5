/*
 * Encodes each controller command as bytes in whichever protocol type is set process-wide,
 * choosing per call between the Type4 encoding and the other one. The bytes go either to a
 * growable job buffer or to an immediate buffer that stores whole commands. Lengths and velocities
 * pass through Steps, which divides micrometres by the step size given to SetStepSize. Several
 * commands exist in only one encoding and write nothing in the other. The job bytes can be read
 * back and fed to the simulated burner, which is how the fixture builds its reference run.
 */
#include "TestStream.h"

#include "link/KX_ProtocolType.h"

namespace kxtest {

namespace {
// The exhaust and laser outputs as the switch commands code them.
uint8_t OutputCode(int output) {
    // Any other output gives 0, which the Switch methods treat as having no code, so they write
    // nothing.
    return output == KX_TransStream::OutputExhaust ? 3
           : output == KX_TransStream::OutputLaser ? 4
                                                   : 0;
}
} // namespace

// Read on every call, so if the process-wide type changes between two commands, the second one is
// encoded in the new type.
bool TestStream::Type4() {
    return GetProtocolType() == KX_ProtocolType::Type4;
}

// Clears both buffers; ResetImmediate alone leaves the job bytes in place.
void TestStream::Reset() {
    m_job.clear();
    ResetImmediate();
}

void TestStream::ResetImmediate() {
    m_immediate.Empty();
}

const unsigned char* TestStream::GetJobData(size_t& length) const {
    length = m_job.size();
    return m_job.data();
}

const unsigned char* TestStream::GetImmediateData(size_t& length) const {
    length = m_immediate.Length();
    return m_immediate.Data();
}

// The immediate buffer takes each call as one Write, so a caller sending an immediate command with
// operands builds all of its bytes first (see With32); the job buffer may be filled piece by
// piece.
void TestStream::Put(bool immediate, const std::vector<unsigned char>& bytes) {
    if (immediate)
        m_immediate.Write(bytes.data(), bytes.size());
    else
        m_job.insert(m_job.end(), bytes.begin(), bytes.end());
}

// Appends the value big-endian after the head: With32({0x1A, 0xDA}, 0x01020304) gives 1A DA 01 02
// 03 04.
std::vector<unsigned char> TestStream::With32(std::initializer_list<unsigned char> head,
                                              uint32_t v) {
    std::vector<unsigned char> bytes(head);
    bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    return bytes;
}

void TestStream::Put32(uint32_t v) {
    Put(false, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void TestStream::Put16(uint16_t v) {
    Put(false, {uint8_t(v >> 8), uint8_t(v)});
}

// Truncates toward zero: with the default 25.4 µm per step, 254 gives 10 and 30 gives 1.
int32_t TestStream::Steps(double micrometres) const {
    return int32_t(micrometres / m_step);
}

void TestStream::Begin() {
    if (!Type4())
        Put(false, {0x01});
}

void TestStream::EndGroup() {
    Put(false, {uint8_t(Type4() ? 0x86 : 0x0A)});
}

void TestStream::LaserOnOff(int on) {
    // Only on == 1 switches on, at the top index of the last power table sent (a 16-level table
    // gives 15); any other value writes level 0.
    uint8_t level = on == 1 ? uint8_t(m_levels - 1) : 0;
    Put(false, {uint8_t(Type4() ? 0x46 : 0x07), level});
}

void TestStream::SetVelocity(int32_t velocity, bool immediate) {
    if (Type4()) {
        // Only the Type4 form honours immediate; the other encoding always lands in the job
        // buffer.
        Put(immediate, With32({0x1A, 0xDA}, uint32_t(Steps(velocity))));
    } else {
        Put(false, {0x54});
        Put32(uint32_t(Steps(velocity)));
    }
}

void TestStream::MoveToXY(int32_t x, int32_t y) {
    Put(false, {uint8_t(Type4() ? 0x9E : 0x50)});
    // Negative coordinates are clamped to step 0 before the unsigned conversion.
    Put32(uint32_t(std::max(0, Steps(x))));
    Put32(uint32_t(std::max(0, Steps(y))));
}

void TestStream::FocusMove(int32_t thicknessUm, bool lensFlag) {
    // Goes straight to the confirmed form, since this stream's ConfirmFocusLens always answers
    // true.
    FocusMoveConfirmed(thicknessUm, lensFlag);
}

void TestStream::FocusMoveConfirmed(int32_t thicknessUm, bool lensFlag) {
    (void)lensFlag;
    Put(false, {uint8_t(Type4() ? 0xA6 : 0x60)});
    // The thickness goes out unconverted, in micrometres, and the tracked height takes the same
    // value after it is written.
    Put32(uint32_t(thicknessUm));
    if (m_height)
        m_height->Set(thicknessUm);
}

void TestStream::SetZVelocity(int32_t value) {
    if (Type4())
        Put(false, {0x1A, 0xDB});
    else
        Put(false, {0x62});
    // Written raw, not converted to steps.
    Put32(uint32_t(value));
}

void TestStream::CheckStatus(uint32_t value) {
    if (Type4())
        Put(false, {0x1A, 0x4E});
    else
        Put(false, {0x86});
    Put32(value);
}

void TestStream::RequestParam(uint8_t id, bool immediate) {
    Put(immediate, {0x20, id});
}

void TestStream::ImmediateCommit() {
    if (Type4())
        Put(true, {0x10});
}

void TestStream::RequestStatusA() {
    if (Type4())
        Put(true, {0x2C});
}

void TestStream::RequestStatusB() {
    if (Type4())
        Put(true, {0x2E});
}

void TestStream::StopNow() {
    if (Type4()) {
        // Drops any immediate commands still queued, so the stop is the only immediate command
        // waiting; on other types the stop is queued behind the job bytes instead.
        m_immediate.Empty();
        Put(true, {0x02, 0x10});
    } else {
        Put(false, {0x0B});
    }
}

void TestStream::EndConnection() {
    Put(false, {uint8_t(Type4() ? 0x88 : 0x0C)});
}

void TestStream::SwitchOnInJob(int output) {
    if (Type4() && OutputCode(output))
        Put(false, {0x0A, OutputCode(output)});
}

void TestStream::SwitchOnNow(int output) {
    if (Type4() && OutputCode(output))
        Put(true, {0x0A, OutputCode(output)});
}

void TestStream::SwitchOffNow(int output) {
    if (Type4() && OutputCode(output))
        Put(true, {0x0C, OutputCode(output)});
}

void TestStream::PauseKey() {
    if (Type4())
        Put(true, {0x04, 0x10});
}

void TestStream::StartKey() {
    if (Type4())
        Put(true, {0x06, 0x10});
}

void TestStream::SetTickle(int32_t tickle, int32_t delay) {
    if (Type4()) {
        // Type4 sends each value under two ids, delay first, each as a 16-bit big-endian operand.
        for (uint8_t id : {0x4A, 0xD4}) {
            Put(false, {0x1C, id});
            Put16(uint16_t(delay));
        }
        for (uint8_t id : {0x4C, 0xD6}) {
            Put(false, {0x1C, id});
            Put16(uint16_t(tickle));
        }
    } else {
        // Delay and tickle are cut to single bytes here.
        Put(false, {0x37, uint8_t(delay), 0x38, 20, 0x39, uint8_t(tickle)});
    }
}

void TestStream::SetTestPulsePower(int32_t percent) {
    if (Type4()) {
        for (uint8_t id : {0x4D, 0xD7}) {
            Put(false, {0x1C, id});
            // Type4 scales percent by 100 (50 gives 5000); the other encoding maps it onto 0..255
            // by integer division (50 gives 127).
            Put16(uint16_t(percent * 100));
        }
    } else {
        Put(false, {0x3A, uint8_t(percent * 255 / 100)});
    }
}

void TestStream::SetDiodeCurrent(int32_t percent) {
    if (Type4()) {
        Put(false, {0x1C, 0xDE});
        Put16(uint16_t(percent * 100));
    }
}

void TestStream::RotaryOn() {
    if (!Type4())
        Put(false, {0x43});
}

void TestStream::SetAccelX(uint8_t value) {
    // The three-byte Type4 form and the two-byte form differ only in their head bytes; SetAccelK
    // has no Type4 form.
    Put(false, Type4() ? std::initializer_list<unsigned char>{0x1E, 0xC5, value}
                       : std::initializer_list<unsigned char>{0x3C, value});
}

void TestStream::SetAccelY(uint8_t value) {
    Put(false, Type4() ? std::initializer_list<unsigned char>{0x1E, 0xC8, value}
                       : std::initializer_list<unsigned char>{0x3D, value});
}

void TestStream::SetAccelV(uint8_t value) {
    Put(false, Type4() ? std::initializer_list<unsigned char>{0x1E, 0xCF, value}
                       : std::initializer_list<unsigned char>{0x3E, value});
}

void TestStream::SetAccelK(uint8_t value) {
    if (!Type4())
        Put(false, {0x3F, value});
}

void TestStream::SetMaxCutVelocity(int32_t velocity) {
    if (!Type4()) {
        Put(false, {0x83});
        Put32(uint32_t(Steps(velocity)));
    }
}

void TestStream::SetEngraveSpeedLimit(int32_t velocity) {
    // Only Type4 has these limits, and each goes to the immediate buffer as one whole command.
    if (Type4())
        Put(true, With32({0x1A, 0x0C}, uint32_t(Steps(velocity))));
}

void TestStream::SetCutSpeedLimit(int32_t velocity) {
    if (Type4())
        Put(true, With32({0x1A, 0x0D}, uint32_t(Steps(velocity))));
}

void TestStream::SetThirdSpeedLimit(int32_t velocity) {
    if (Type4())
        Put(true, With32({0x1A, 0x0B}, uint32_t(Steps(velocity))));
}

// Accepts only uppercase hex digit pairs, with spaces allowed between pairs, so "1A 2B" gives 0x1A
// 0x2B. A lowercase digit, a space inside a pair or an odd last digit returns 0; because bytes are
// gathered first, a rejected text adds nothing to the job.
int TestStream::WriteHexText(const std::string& text) {
    std::vector<unsigned char> bytes;
    const std::string digits = "0123456789ABCDEF";
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return 0;
        size_t hi = digits.find(text[i]), lo = digits.find(text[i + 1]);
        if (hi == std::string::npos || lo == std::string::npos)
            return 0;
        bytes.push_back(uint8_t(hi * 16 + lo));
        i += 2;
    }
    m_job.insert(m_job.end(), bytes.begin(), bytes.end());
    return 1;
}

void TestStream::SendPowerLevelTable(uint8_t count, const uint8_t* levels, bool immediate) {
    // Stored before encoding so that LaserOnOff knows the table's top index in either encoding.
    m_levels = count;
    if (Type4()) {
        std::vector<unsigned char> table = {0x44, count};
        for (int i = 0; i < count; ++i) {
            // Type4 rescales each 0..255 level to 0..10000: 255 gives 10000 and 128 gives 5019.
            const uint16_t v = uint16_t(levels[i] * 10000 / 255);
            table.insert(table.end(), {uint8_t(v >> 8), uint8_t(v)});
        }
        Put(immediate, table);
    } else {
        Put(false, {0x06, count});
        for (int i = 0; i < count; ++i)
            Put(false, {levels[i]});
    }
}

void TestStream::RasterLine(const std::vector<unsigned char>& data, bool reverse) {
    if (Type4()) {
        // The Type4 length also counts the 4-byte data length that follows: 40 data bytes give 44,
        // then 40.
        Put(false, {uint8_t(reverse ? 0xAB : 0xAA)});
        Put32(uint32_t(data.size() + 4));
    } else {
        Put(false, {uint8_t(reverse ? 0x84 : 0x70)});
    }
    Put32(uint32_t(data.size()));
    m_job.insert(m_job.end(), data.begin(), data.end());
}

void TestStream::FirmwareStart(uint8_t target) {
    if (Type4())
        Put(false, {0xBC, target});
}

void TestStream::FirmwareRecord(int32_t length, const unsigned char* record) {
    // Records shorter than their 4 leading bytes are skipped; those 4 bytes go out as operands,
    // followed by the count of the remaining bytes and then the bytes themselves.
    if (!Type4() || length < 4)
        return;
    Put(false, {0xBE, record[0], record[1], record[2], record[3], uint8_t(length - 4)});
    m_job.insert(m_job.end(), record + 4, record + length);
}

void TestStream::FirmwareFinish() {
    if (Type4())
        Put(false, {0xC0});
}

void TestStream::DownloadEnd(bool immediate) {
    if (Type4())
        Put(immediate, {0x85});
}

// Always uses the 0x1A head, whatever the protocol type.
void TestStream::SetParam32(uint8_t id, uint32_t value, bool immediate) {
    Put(immediate, With32({0x1A, id}, value));
}

} // namespace kxtest
