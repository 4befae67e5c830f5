#pragma once

#include "MatlibEnv.h"

#include <filesystem>
#include <string>

namespace kxtest {

// The material library's test folders, with the shipped template file in the program directory.
class SettingsEnv : public MatlibEnv {
public:
    SettingsEnv();

    std::filesystem::path WindowsFile(const std::string& name) const {
        return SettingsFile().parent_path() / name;
    }
};

} // namespace kxtest
