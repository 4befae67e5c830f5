#pragma once

#include <cstddef>

namespace platform {

// True when no value of `values` occurs twice; for static_assert over a table of numbers.
template <class T, std::size_t N> constexpr bool AllDistinct(const T (&values)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (values[i] == values[j])
                return false;
    return true;
}

} // namespace platform
