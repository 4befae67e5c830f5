#include "link/TraceTime.h"

#include "link/KX_LinkHost.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

const char* GetTraceTime() {
    static char text[32];
    timeval now{};
    gettimeofday(&now, nullptr);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                  int(now.tv_usec / 1000));
    return text;
}

void LinkTrace(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (KX_LinkHost* host = GetLinkHost())
        host->TraceLine(line);
    else
        std::fputs(line, stdout);
}
