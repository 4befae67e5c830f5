#pragma once

#include <string>

// Where the system's files lie. Both folders are returned with a trailing '/', the way the
// system keeps its directory strings, so that a file name can be appended directly.
namespace platform {

// The Windows directory (settings file, driver ini, registry.ini): $KORVEX_WINDIR, else
// $XDG_CONFIG_HOME/korvex, else .config/korvex in HomeFolder() (PrivateFolder.h). Created on
// first use.
std::string WindowsDirectory();
// The same path without creating the folder: cheap enough for every profile read.
std::string WindowsDirectoryPath();

// The program directory: the folder of the running executable. Builds with tests take
// $KORVEX_PROGDIR instead when it is set.
std::string ProgramDirectory();

// The path of the file `name` in `dir`, matched without letter case when a file of that name
// exists ("KORVEX5.INI" finds "Korvex5.ini"); otherwise dir + name as written, for creation.
// An exact match wins over a case-folded one.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

// Appends '/' unless the string is empty or ends in one already.
std::string WithTrailingSlash(std::string dir);

// Whether a new file can be made in the folder `dir`: tried with a probe file that is removed
// again, so that permissions, access lists and read-only mounts all count. False, with errno
// set, for a folder that is missing, no folder or closed to writing.
bool CanCreateFilesIn(const std::string& dir);

// The folder that holds `path`, without a trailing '/': "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);

} // namespace platform
