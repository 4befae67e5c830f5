#pragma once

#include <cstdint>

// The engraver's protocol type: it selects the frame format of the link, the command set of the
// stream and the layout of the information replies. Unknown until an engraver has identified
// itself; a reply may name a type of neither kind, which then speaks neither form.
enum class KX_ProtocolType : int16_t {
    Unknown = 0,
    Type2 = 2,
    Type4 = 4,
};

// Whether frames and commands exist for the type: 2 and 4 do, any other value speaks nothing.
constexpr bool KX_IsKnownProtocolType(KX_ProtocolType type) {
    return type == KX_ProtocolType::Type2 || type == KX_ProtocolType::Type4;
}

// The type whose engravers report the Z axis's position and take a height in a head move.
constexpr KX_ProtocolType kProtocolWithZ = KX_ProtocolType::Type4;

// The protocol type the link speaks: set by the identification and by the download mode; it
// keeps its value after the connection closes.
KX_ProtocolType GetProtocolType();
void SetProtocolType(KX_ProtocolType type);

// The second number of the identification, beside the protocol type: with type 4 it selects
// the working speed. 0 until the first identification; kept after the connection closes.
int16_t GetSecondNumber();
void SetSecondNumber(int16_t number);
