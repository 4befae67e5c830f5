#pragma once

// The current UTC time of day as "hh:mm:ss.mmm", in one buffer that every call overwrites.
const char* GetTraceTime();

// Formats one diagnostic line (printf style) and hands it to the link host.
void LinkTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
