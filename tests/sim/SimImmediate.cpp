/*
 * Splits a protocol type 4 immediate part into whole commands by reading operand lengths from the
 * opcode table. It also checks across a sequence of read frames that a newer command, once it has
 * arrived, is never followed later in the same frame by an older one.
 */
#include "tests/sim/SimImmediate.h"

#include "tests/sim/SimOpcodes.h"

#include <algorithm>

namespace kxsim {

std::vector<std::vector<unsigned char>> SimImmediateCommands(const std::vector<unsigned char>& part,
                                                             bool* whole) {
    std::vector<std::vector<unsigned char>> commands;
    bool complete = true;
    for (size_t at = 0; at < part.size();) {
        // A command is its opcode byte plus the operands. For the part {0x1E, a, b, 0x10},
        // SetParam8 takes 2 operands and gives a 3-byte command, then 0x10 takes none and gives a
        // 1-byte one. A negative length, or a command that runs past the end, stops the split and
        // marks the part incomplete.
        const long operands = SimOperandLength(4, part.data() + at, part.size() - at);
        if (operands < 0 || at + 1 + size_t(operands) > part.size()) {
            complete = false;
            break;
        }
        const size_t end = at + 1 + size_t(operands);
        commands.emplace_back(part.begin() + std::ptrdiff_t(at),
                              part.begin() + std::ptrdiff_t(end));
        at = end;
    }
    if (whole)
        *whole = complete;
    return commands;
}

bool SimStaysInForce(const std::vector<SimFrameRead>& frames,
                     const std::vector<unsigned char>& older,
                     const std::vector<unsigned char>& newer) {
    bool brought = false;
    for (const SimFrameRead& frame : frames) {
        const auto commands = SimImmediateCommands(frame.immediate);
        const auto last = [&](const std::vector<unsigned char>& command) {
            // Searches from the back so the last copy counts, then turns the reverse position into
            // a forward index. With 3 commands and a match at index 1, `at` is rbegin()+1,
            // rend()-at is 2, and the result is 1.
            const auto at = std::find(commands.rbegin(), commands.rend(), command);
            return at == commands.rend() ? -1 : commands.rend() - at - 1;
        };
        // Frames before the first one that carries `newer` are not checked. From that frame on, an
        // `older` with no `newer` in the same frame gives 0 or more against -1 and fails, and an
        // `older` after the last `newer` also fails.
        brought = brought || last(newer) >= 0;
        if (brought && last(older) > last(newer))
            return false;
    }
    return brought;
}

} // namespace kxsim
