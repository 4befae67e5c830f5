#pragma once

#include <cstdint>
#include <span>

// The line rates of the engraver link, in one table for the port and the link above it.
namespace platform {

// Every rate a serial line is opened at, in ascending order.
std::span<const uint32_t> SerialRates();
// Whether the rate is in the table.
bool IsSerialRate(uint32_t baud);
// Sets an open terminal to a rate by its number rather than by a termios speed code, for the
// rates that have none; false (errno set) when the driver refuses.
bool SetSerialRateByNumber(int fd, uint32_t baud);
// The rate an open terminal runs at, as its driver reports it; 0 when it cannot tell.
uint32_t SerialRateOf(int fd);

} // namespace platform
