#pragma once

#include <cstddef>
#include <vector>

namespace kxsim {

// Immediate commands of protocol type 4 as the engraver took them: they act on arrival, so
// they are kept with the count of job bytes delivered before them.
struct SimImmediateBlock {
    size_t at = 0;
    std::vector<unsigned char> bytes;
};

} // namespace kxsim
