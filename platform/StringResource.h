#pragma once

#include <string>

// The program's string table: texts by numeric id (a command's string is its language key, such
// as ":New_"). The shell fills it when it builds its commands.
namespace platform {

void SetStringResource(unsigned id, std::string text);
// False when the table has no string of that id (the text is left as it was).
bool LoadStringResource(unsigned id, std::string& text);

} // namespace platform
