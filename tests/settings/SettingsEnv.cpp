/*
 * Builds the material library's test folders and copies the shipped template file from the source
 * tree into the program directory; copy_file without options throws if that file is already there.
 */
#include "SettingsEnv.h"

namespace kxtest {

SettingsEnv::SettingsEnv() {
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/KXTEMPLATE.INI",
                               ProgramFile("KXTEMPLATE.INI"));
}

} // namespace kxtest
