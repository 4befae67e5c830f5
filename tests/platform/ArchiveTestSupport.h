#pragma once

#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace archivetest {

// "FF 7F 00 80" -> the four bytes.
inline std::string Hex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(char(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The bytes that `write` stores into a memory archive.
inline std::string Stored(const std::function<void(platform::CArchive&)>& write) {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    write(ar);
    ar.Close();
    return bytes;
}

// Runs `read` over the bytes and returns the cause it throws with; fails the test when it
// throws nothing.
inline platform::ArchiveException::Cause
RefusalOf(const std::string& bytes, const std::function<void(platform::CArchive&)>& read) {
    platform::CArchive ar{std::string_view(bytes)};
    try {
        read(ar);
    } catch (const platform::ArchiveException& e) {
        EXPECT_NE(std::string(e.what()), "");
        return e.cause();
    }
    ADD_FAILURE() << "read accepted the damaged stream";
    return platform::ArchiveException::Cause::Io;
}

} // namespace archivetest
