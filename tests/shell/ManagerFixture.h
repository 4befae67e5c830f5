#pragma once

#include "platform/MessageBox.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// A manager installation of its own for each test: the program directory with the shipped
// language file and installation file, the Windows directory with that installation file as its
// settings file, and the user's data folders. Message boxes are recorded; the question whether to
// save a changed plate that closes is answered `saveAnswer` (No unless a test says otherwise).
class ManagerFixture : public ::testing::Test {
public:
    void SetUp() override {
        const std::string source = KORVEX_SOURCE_DIR;
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::copy_file(source + "/data/english.ini", dir.file("english.ini"));
        std::filesystem::copy_file(source + "/data/KORVEX.INI", dir.file("KORVEX.INI"));
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"), kxtest::ReadFile(dir.file("KORVEX.INI")));
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return saveAnswer;
                return platform::DefaultAnswer(style);
            });
    }
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    std::vector<std::string> boxes;
    int saveAnswer = platform::IDNO;
};
