#pragma once

#include "platform/Archive.h"
#include "platform/Object.h"

#include <cstdint>

// A point of two 32-bit integers in the caller's units (micrometres on the plate). It is part of
// the plate file: archived as x then y, little-endian.
class KX_COORD : public platform::CObject {
    DECLARE_SERIAL(KX_COORD)
public:
    KX_COORD() = default;
    KX_COORD(std::int32_t x, std::int32_t y) : x(x), y(y) {}
    KX_COORD(const KX_COORD&) = default;
    KX_COORD& operator=(const KX_COORD&) = default;

    void Serialize(platform::CArchive& ar) override;

    friend bool operator==(const KX_COORD& a, const KX_COORD& b) {
        return a.x == b.x && a.y == b.y;
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
};
