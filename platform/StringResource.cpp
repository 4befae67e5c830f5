/*
 * Keeps the string table in a function-local static map, built on first use; setting an id again
 * replaces its text.
 */
#include "platform/StringResource.h"

#include <map>

namespace platform {

namespace {

std::map<unsigned, std::string>& Table() {
    static std::map<unsigned, std::string> table;
    return table;
}

} // namespace

void SetStringResource(unsigned id, std::string text) {
    Table()[id] = std::move(text);
}

bool LoadStringResource(unsigned id, std::string& text) {
    auto it = Table().find(id);
    if (it == Table().end())
        return false;
    text = it->second;
    return true;
}

} // namespace platform
