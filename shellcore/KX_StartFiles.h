#pragma once

#include <string>
#include <vector>

// The files the manager reads at its start that must be regular files. Something else under
// such a name (a directory, a FIFO, a device) is not read, so that the start never waits on it,
// and not replaced, since it is someone else's: the operator is told what stands there and what
// that means instead.
namespace KX_StartFiles {

struct File {
    std::string path;
    // What the program cannot do without it, to follow "cannot be used: ".
    std::string consequence;
};

// One line per file that is there but no regular file, saying what it is and its consequence;
// empty when every file is a regular file or missing.
std::vector<std::string> Unusable(const std::vector<File>& files);

// The text of the box that ends the start when the settings file is no regular file: what
// stands there, and why neither it nor an import can be used.
std::string SettingsFileUnusable(const std::string& path, const std::string& what);

} // namespace KX_StartFiles
