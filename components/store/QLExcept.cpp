/*
 * Builds the store's error messages from a status code, a line and a file name, formatting them
 * into one shared static buffer.
 */
#include "components/store/QLExcept.h"

#include <cstdio>
#include <cstring>

namespace {
char g_message[512];
}

QLExcept::QLExcept(int32_t code, int32_t line, const char* path)
    : m_code(code), m_line(line), m_file(path ? path : "") {
    // Only the part after the last backslash is kept, as a pointer into the caller's string.
    if (const char* slash = std::strrchr(m_file, '\\'))
        m_file = slash + 1;
}

const char* QLExcept::GetMessage(bool withLocation) const {
    if (withLocation)
        std::snprintf(g_message, sizeof g_message,
                      "An error has occurred in line %ld of file \"%s\". (%ld)", long(m_line),
                      m_file, long(m_code));
    else
        std::snprintf(g_message, sizeof g_message, "An error has occurred. (%ld)", long(m_code));
    // The next GetMessage call on any exception overwrites this buffer.
    return g_message;
}
