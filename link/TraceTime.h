#pragma once

// The current UTC time of day as "hh:mm:ss.mmm", in one buffer that every call overwrites.
const char* GetTraceTime();

// The environment variable that asks for the link's trace lines on standard output when no
// link host takes them (set, not empty and not "0"); without it they are dropped.
inline constexpr const char* kLinkTraceVariable = "KORVEX_LINK_TRACE";
bool LinkTraceWanted();

// Formats one diagnostic line (printf style) and hands it to the link host, or else writes it
// to standard output when LinkTraceWanted.
void LinkTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
