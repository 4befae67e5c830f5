/*
 * Holds one opcode table per protocol type, each entry giving a command's name and operand layout.
 * FindSimOpcode scans the matching table in a straight line. SimOperandLength turns the opcode and
 * the bytes at hand into an operand length, and it uses SimRunBytes to count raster runs. When it
 * returns kSimNeedMore, the caller waits for more bytes; kSimNoCommand means the byte starts no
 * known command.
 */
#include "tests/sim/SimOpcodes.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimRuns.h"

#include <algorithm>
#include <iterator>

namespace kxsim {

namespace {

// 1 + 255 * 4 = 1021 operand bytes.
constexpr uint16_t kPulseTable = 1 + 255 * 4; // the table's id byte and 255 32-bit spacings

using O = SimOperands;

// Entries are matched with a straight scan, so their order does not matter; a repeated code would
// resolve to its first entry.
const SimOpcode kType2[] = {
    {0x01, "Begin", O::Fixed, 0},
    {0x05, "SetFrequency", O::Fixed, 2},
    {0x06, "PowerLevelTable", O::ByteList, 0},
    {0x07, "SelectPowerLevel", O::Fixed, 1},
    {0x0A, "EndGroup", O::Fixed, 0},
    {0x0B, "Stop", O::Fixed, 0},
    {0x0C, "EndConnection", O::Fixed, 0},
    {0x0E, "RasterLineA", O::Fixed, 0},
    {0x0F, "RasterLineB", O::Fixed, 0},
    {0x10, "RasterLineC", O::Fixed, 0},
    {0x11, "RasterLineD", O::Fixed, 0},
    {0x1A, "SetParam32", O::Fixed, 5},
    {0x1C, "SwitchOn", O::Fixed, 2},
    {0x1D, "SwitchOff", O::Fixed, 2},
    {0x1E, "CorrectionOn", O::Fixed, 0},
    {0x1F, "CorrectionOff", O::Fixed, 0},
    {0x20, "CorrectionLimit", O::Fixed, 1},
    {0x37, "TickleDelay", O::Fixed, 1},
    {0x38, "TickleParam", O::Fixed, 1},
    {0x39, "TickleLevel", O::Fixed, 1},
    {0x3A, "TestPulsePower", O::Fixed, 1},
    {0x3C, "AccelX", O::Fixed, 1},
    {0x3D, "AccelY", O::Fixed, 1},
    {0x3E, "AccelV", O::Fixed, 1},
    {0x3F, "AccelK", O::Fixed, 1},
    {0x43, "RotaryOn", O::Fixed, 0},
    {0x50, "LineTo", O::Fixed, 8},
    {0x52, "Arc", O::Fixed, 12},
    {0x54, "Velocity", O::Fixed, 4},
    {0x60, "FocusMove", O::Fixed, 4},
    {0x61, "MoveZ", O::Fixed, 4},
    {0x62, "ZVelocity", O::Fixed, 4},
    {0x70, "RasterLineData", O::CountedRuns, 0},
    {0x71, "PulseTable", O::Fixed, kPulseTable},
    {0x80, "PulseSpacing", O::Fixed, 2},
    {0x83, "MaxCutVelocity", O::Fixed, 4},
    {0x84, "RasterLineDataReverse", O::CountedRuns, 0},
    {0x86, "CheckStatus", O::Fixed, 4},
};

const SimOpcode kType4[] = {
    {0x02, "Stop", O::Fixed, 0},
    {0x04, "PauseKey", O::Fixed, 0},
    {0x06, "StartKey", O::Fixed, 0},
    {0x0A, "SwitchOn", O::Fixed, 1},
    {0x0C, "SwitchOff", O::Fixed, 1},
    {0x10, "ImmediateCommit", O::Fixed, 0},
    {0x1A, "SetParam32", O::Fixed, 5},
    {0x1C, "SetParam16", O::Fixed, 3},
    {0x1E, "SetParam8", O::Fixed, 2},
    {0x20, "RequestParam", O::Fixed, 1},
    {0x2C, "RequestStatusA", O::Fixed, 0},
    {0x2E, "RequestStatusB", O::Fixed, 0},
    {0x44, "PowerLevelTable", O::WordList, 0},
    {0x46, "SelectPowerLevel", O::Fixed, 1},
    {0x80, "SetFrequency", O::Fixed, 2},
    {0x85, "DownloadEnd", O::Fixed, 0},
    {0x86, "EndGroup", O::Fixed, 0},
    {0x88, "EndConnection", O::Fixed, 0},
    {0x8A, "RasterLineLengthA", O::Fixed, 4},
    {0x8C, "RasterLineLengthB", O::Fixed, 4},
    {0x8E, "RasterLineLengthC", O::Fixed, 4},
    {0x90, "RasterLineLengthD", O::Fixed, 4},
    {0x94, "CorrectionOn", O::Fixed, 0},
    {0x96, "CorrectionOff", O::Fixed, 0},
    {0x9E, "LineTo", O::Fixed, 8},
    {0x9F, "LineToLineStart", O::Fixed, 8},
    {0xA2, "Arc", O::Fixed, 12},
    {0xA6, "FocusMove", O::Fixed, 4},
    {0xA8, "MoveZ", O::Fixed, 4},
    {0xAA, "RasterLineData", O::SizedData, 0},
    {0xAB, "RasterLineDataReverse", O::SizedData, 0},
    {0xAC, "PulseTable", O::Fixed, kPulseTable},
    {0xAE, "PulseSpacing", O::Fixed, 2},
    {0xBC, "FirmwareStart", O::Fixed, 1},
    {0xBE, "FirmwareRecord", O::Record, 5}, // 32-bit address, length, data
    {0xC0, "FirmwareFinish", O::Fixed, 0},
};

} // namespace

const SimOpcode* FindSimOpcode(int protocolType, uint8_t code) {
    // Any protocol type other than 4 reads the type 2 table.
    const SimOpcode* begin = protocolType == 4 ? std::begin(kType4) : std::begin(kType2);
    const SimOpcode* end = protocolType == 4 ? std::end(kType4) : std::end(kType2);
    const SimOpcode* found =
        std::find_if(begin, end, [code](const SimOpcode& op) { return op.code == code; });
    return found == end ? nullptr : found;
}

long SimOperandLength(int protocolType, const unsigned char* p, size_t available) {
    // Reads p[0] before looking at `available`, so the caller must supply at least the opcode
    // byte.
    const SimOpcode* op = FindSimOpcode(protocolType, p[0]);
    if (!op)
        return kSimNoCommand;
    switch (op->form) {
    case SimOperands::Fixed:
        return op->fixed;
    case SimOperands::ByteList:
        // A count byte of 3 gives 1 + 3 = 4. The length is returned as soon as the count is
        // readable, even if the listed bytes have not all arrived; callers compare it with what
        // they hold.
        return available >= 2 ? 1 + long(p[1]) : kSimNeedMore;
    case SimOperands::WordList:
        // A count byte of 3 gives 1 + 2*3 = 7 operand bytes.
        return available >= 2 ? 1 + 2 * long(p[1]) : kSimNeedMore;
    case SimOperands::CountedRuns: {
        if (available < 5)
            return kSimNeedMore;
        // The runs start after the opcode and the 4-byte count, at p+5. With a count of 2 and runs
        // starting 0x40 (2 bytes) and 0x00 (1 byte), the runs take 3 bytes and the operands take 4
        // + 3 = 7.
        const long runs = SimRunBytes(p + 5, available - 5, GetBE32(p + 1));
        return runs < 0 ? kSimNeedMore : 4 + runs;
    }
    case SimOperands::SizedData:
        // A 32-bit length of 10 gives 4 + 10 = 14. Only the 4 length bytes need to be present.
        return available >= 5 ? 4 + long(GetBE32(p + 1)) : kSimNeedMore;
    case SimOperands::Record:
        // Operands begin at p[1], so the last fixed byte, the length, is p[fixed]. Reading it
        // takes fixed+1 available bytes. With fixed 5 and a length byte of 16, the result is 21.
        return available > op->fixed ? op->fixed + long(p[op->fixed]) : kSimNeedMore;
    }
    // Reached only by a form value outside the enumeration.
    return kSimNoCommand;
}

} // namespace kxsim
