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
// header flags (protocol type 2), its immediate part (protocol type 4), whether the engraver
// held it, and whether it executed the immediate part (a repeat of the copy before is not).
struct SimFrameRead {
    uint32_t id = 0;
    uint8_t flags = 0;
    std::vector<unsigned char> immediate;
    bool held = false;
    bool executed = false;
};

} // namespace kxsim
