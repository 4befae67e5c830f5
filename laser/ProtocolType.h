#pragma once

#include <cstdint>

// The process-wide protocol type of the engraver link: 0 until an engraver has identified
// itself, then 2 or 4; it keeps its value after the connection closes.
int16_t GetProtocolType();
void SetProtocolType(int16_t type);

// The second number of the identification, beside the protocol type: with type 4 it selects
// the working speed. 0 until the first identification; kept after the connection closes.
int16_t GetSecondNumber();
void SetSecondNumber(int16_t number);
