#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxsim {

// Immediate commands of protocol type 4 as the engraver took them: they act on arrival, so
// they are kept with the count of job bytes delivered before them.
struct SimImmediateBlock {
    size_t at = 0;
    std::vector<unsigned char> bytes;
};

// A frame from the host as the engraver read it, whatever it then did with it: its id, its
// header flags (protocol type 2), its immediate part (protocol type 4), which the engraver
// executed, and whether it held the frame.
struct SimFrameRead {
    uint32_t id = 0;
    uint8_t flags = 0;
    std::vector<unsigned char> immediate;
    bool held = false;
};

// The commands of an immediate part (protocol type 4), each with its operands, in order. They
// end at a byte that begins no command or at a command cut short; `whole` (when given) tells
// whether the part held whole commands only.
std::vector<std::vector<unsigned char>> SimImmediateCommands(const std::vector<unsigned char>& part,
                                                             bool* whole = nullptr);

// Whether the command `newer` stayed in force once the engraver had read it: every frame it
// read from then on carries the command `older` only with `newer` behind it. False when no
// frame brought `newer`.
bool SimStaysInForce(const std::vector<SimFrameRead>& frames,
                     const std::vector<unsigned char>& older,
                     const std::vector<unsigned char>& newer);

} // namespace kxsim
