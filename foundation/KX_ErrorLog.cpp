#include "foundation/KX_ErrorLog.h"

#include "platform/Directories.h"

#include <cstdio>

namespace KX_ErrorLog {

std::string Path() {
    return platform::ProgramDirectory() + kFileName;
}

void Append(const std::string& stamp, const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (std::FILE* log = std::fopen(Path().c_str(), "ab")) {
        std::fprintf(log, "%s\t%s\r\n", stamp.c_str(), line.c_str());
        std::fclose(log);
    }
}

} // namespace KX_ErrorLog
