#pragma once

// The program's own profile in the Windows directory: the recent-file list and the bar layout.
inline constexpr const char* kProgramProfile = "MANAGER.INI";
