#pragma once

#include <cstddef>
#include <cstdint>

namespace kxsim {

// How the operands of an engraver command are laid out after its opcode.
enum class SimOperands : uint8_t {
    Fixed,       // `fixed` bytes
    ByteList,    // a count byte, then that many bytes
    WordList,    // a count byte, then that many 16-bit words
    CountedRuns, // a 32-bit run count, then the runs (see SimRuns.h)
    SizedData,   // a 32-bit byte length, then that many bytes
    Record,      // `fixed` bytes, the last of them a length, then that many bytes
};

// One command of the engraver's job stream, as both of its interpreters read it.
struct SimOpcode {
    uint8_t code;
    const char* name;
    SimOperands form;
    uint16_t fixed; // operand bytes of a Fixed command; the bytes before a Record's data
};

// What SimOperandLength says instead of a length.
constexpr long kSimNeedMore = -1;  // the bytes at hand do not tell the length yet
constexpr long kSimNoCommand = -2; // the byte begins no command of the protocol type

// The command of protocol type 2 or 4 with that opcode; nullptr when there is none.
const SimOpcode* FindSimOpcode(int protocolType, uint8_t code);

// The operand bytes of the command at `p` (`available` bytes from its opcode on), or
// kSimNeedMore, or kSimNoCommand.
long SimOperandLength(int protocolType, const unsigned char* p, size_t available);

} // namespace kxsim
