#pragma once

#include <cstdint>
#include <string>

// Little-endian pieces of an archive, written out by hand in the tests.
namespace kxbytes {

inline std::string U8(uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
inline std::string U16(uint16_t v) {
    return U8(static_cast<uint8_t>(v)) + U8(static_cast<uint8_t>(v >> 8));
}
inline std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}
// A string shorter than 255 characters: its length in one byte, then the characters.
inline std::string Str(const std::string& s) {
    return U8(static_cast<uint8_t>(s.size())) + s;
}

} // namespace kxbytes
