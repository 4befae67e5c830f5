#pragma once

#include "platform/WholeFile.h"

#include <string>

// The ini engine's access to files on disk. A name is tried as given (letter case aside); a bare
// name (no '/') that is not found there is looked for in the Windows directory.

// The path of the existing file that a name stands for; empty when there is none.
std::string IniFindExisting(const std::string& name);

// Where a file of that name is written: the existing file, else a bare name goes to the Windows
// directory, any other name stays as given.
std::string IniWritePath(const std::string& name);

using IniReadResult = platform::FileRead;

// The whole file; Missing when it does not exist, Failed when it exists but cannot be read in
// full (no permission, not a regular file, short read).
IniReadResult IniReadFile(const std::string& name, std::string& bytes);
