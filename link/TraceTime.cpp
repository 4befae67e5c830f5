/*
 * Formats the link's diagnostic lines: a UTC time-of-day stamp, and printf-style trace lines sent
 * to the link host or, when the environment asks for them, to standard output. LinkTrace formats
 * nothing when neither wants the line.
 */
#include "link/TraceTime.h"

#include "link/KX_LinkHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

const char* GetTraceTime() {
    static char text[32];
    timeval now{};
    gettimeofday(&now, nullptr);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // Microseconds become milliseconds by integer division: 123456 µs prints as 123.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                  int(now.tv_usec / 1000));
    return text;
}

bool LinkTraceWanted() {
    const char* value = std::getenv(kLinkTraceVariable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void LinkTrace(const char* format, ...) {
    KX_LinkHost* host = GetLinkHost();
    // Several lines a frame: without a host they cost nothing unless asked for.
    if (host == nullptr && !LinkTraceWanted())
        return;
    // vsnprintf cuts longer lines at 511 characters and still ends them with a terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (host != nullptr)
        host->TraceLine(line);
    else
        std::fputs(line, stdout);
}
