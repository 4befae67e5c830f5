#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kxtest {

// The settings file `ini` of a manager installation, before the program starts, made for a
// 600 x 300 mm engraver (type 1) with a rotary fixture for workpieces of 10 to 150 mm.
inline void UseSmallRotaryEngraver(const std::filesystem::path& ini) {
    std::string text = ReadFile(ini);
    auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("EngraverType=2", "EngraverType=1");
    replace("/0+0/600/300/", "/10+150/600/300/");
    WriteFile(ini, text);
}

} // namespace kxtest
