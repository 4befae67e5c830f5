#pragma once

#include <string>

// The settings import: the machine and user sections of an installation settings file replace
// those of "KORVEX5.INI".
namespace KX_SettingsImport {

// The sections copied, in order.
inline constexpr const char* kSections[] = {"UserSetup", "AdvancedSetup", "LaserLimits",
                                            "LensTypes", "EngraverTypes"};

// Replaces each of the sections in `target` (a profile file name) with the whole section of
// `source`, however long (a section the source lacks ends up empty); every other section of
// `target` stays. The target file is replaced once, with all five sections, or not at all.
// Throws KX_Exception kx_code::kImportFailed with the file in its detail when the source cannot be
// read, holds none of the sections, or the target cannot be written.
void CopySections(const std::string& source, const char* target);

} // namespace KX_SettingsImport
