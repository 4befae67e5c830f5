/*
 * Tests a registry emulation that keeps keys and values in a text file: each key is a bracketed
 * section named by its full path, each value a name=text line ending in CRLF, and DWORDs are
 * written as dword: followed by eight hex digits. The fixture points KORVEX_WINDIR at a fresh
 * temporary directory, so registry.ini lives there and each test starts without one. Tests go
 * through create or open, set, query, delete and close, then compare the file text itself to check
 * what was stored and that refused calls left it unchanged. Key paths and value names match
 * without regard to case.
 */
#include "platform/Registry.h"

#include "FileSizeLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using kxtest::ReadFile;
using kxtest::ScopedEnv;
using kxtest::TempDir;
using kxtest::WriteFile;
using namespace platform;

namespace {

// Lets a C string be passed as value bytes; the length is given separately, so the terminating NUL
// is included only when a caller counts it.
const unsigned char* Bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

class Registry : public ::testing::Test {
protected:
    // tmp is declared first because the initializers of windir and file both use it, and members
    // are initialized in declaration order.
    TempDir tmp;
    ScopedEnv windir{"KORVEX_WINDIR", tmp.str()};
    std::filesystem::path file = tmp.file("registry.ini");

    // Creates or opens a key under HKEY_LOCAL_MACHINE; a failure is a non-fatal expectation naming
    // the path, and the key then stays nullptr so later calls get a null handle.
    HKEY Create(const char* path, std::uint32_t* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, &key, disposition), ERROR_SUCCESS)
            << path;
        return key;
    }
    // Passes strlen as the length, so the NUL is not stored by the caller; the read side adds one
    // back.
    long SetString(HKEY key, const char* name, const char* text) {
        return RegSetValueEx(key, name, REG_SZ, Bytes(text),
                             static_cast<std::uint32_t>(std::strlen(text)));
    }
    // The string value, or "<error N>".
    std::string GetString(HKEY key, const char* name) {
        unsigned char buffer[512] = {};
        std::uint32_t type = 0;
        // Holds the capacity going in and the stored byte count coming out.
        std::uint32_t size = sizeof buffer;
        long status = RegQueryValueEx(key, name, &type, buffer, &size);
        if (status != ERROR_SUCCESS)
            return "<error " + std::to_string(status) + ">";
        EXPECT_EQ(type, REG_SZ);
        // A stored text comes back with its NUL counted: "ON" gives size 3 with buffer[2] zero.
        // Checking size first keeps buffer[size - 1] in range, and the returned string drops the
        // NUL.
        EXPECT_GE(size, 1u);
        EXPECT_EQ(buffer[size - 1], '\0');
        return std::string(reinterpret_cast<char*>(buffer), size - 1);
    }
};

TEST_F(Registry, CreatesTheTraceKeyWithItsValues) {
    std::uint32_t disposition = 0;
    // A fresh temporary directory holds no key, so the first create must report a new key; the
    // five values then appear in the order written under one section.
    HKEY key = Create("SOFTWARE\\Zelk\\Trace", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    for (const char* name : {"Standard", "VWindows", "Wrapper", "Database", "ExDatabase"})
        EXPECT_EQ(SetString(key, name, "ON"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), "[SOFTWARE\\Zelk\\Trace]\r\nStandard=ON\r\nVWindows=ON\r\n"
                              "Wrapper=ON\r\nDatabase=ON\r\nExDatabase=ON\r\n");

    // Lower case and a trailing backslash still name the same key, reported as opened, and
    // "wrapper" finds the value stored as "Wrapper".
    key = Create("software\\zelk\\trace\\", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(GetString(key, "wrapper"), "ON");
    RegCloseKey(key);
}

TEST_F(Registry, StringsAndDwordsReadBackAsWritten) {
    HKEY key = Create("SOFTWARE\\Zelk\\Trace");
    // Texts with blanks at either end, quotes, an '=', a byte above 127, a tab, form feeds, and
    // text shaped like a dword entry, each of which must read back as the same string.
    const char* texts[] = {"ON", " yes ", "\"q\"",     "\"",          "dword:00000001", "DWORD:1",
                           "",   "a=b",   "M\xFCller", "tab\tinside", "\fform feeds\f"};
    for (const char* text : texts) {
        ASSERT_EQ(SetString(key, "Value", text), ERROR_SUCCESS) << text;
        EXPECT_EQ(GetString(key, "Value"), text);
    }
    // The length given counts, and the text stops at a NUL.
    ASSERT_EQ(RegSetValueEx(key, "Value", REG_SZ, Bytes("ONCE"), 2), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, "Value"), "ON");
    ASSERT_EQ(RegSetValueEx(key, "Value", REG_SZ, Bytes("AB\0CD"), 5), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, "Value"), "AB");

    // Each DWORD goes in as four little-endian bytes; zero, the top bit alone and all bits set
    // cover the range, and the last one must appear in the file as lowercase hex.
    for (std::uint32_t value : {0u, 42u, 0x80000000u, 0xFFFFFFFFu}) {
        unsigned char in[4] = {
            static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        ASSERT_EQ(RegSetValueEx(key, "Count", REG_DWORD, in, 4), ERROR_SUCCESS);
        unsigned char out[4] = {};
        std::uint32_t type = 0, size = 4;
        ASSERT_EQ(RegQueryValueEx(key, "Count", &type, out, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(std::memcmp(in, out, 4), 0) << value;
    }
    EXPECT_NE(ReadFile(file).find("Count=dword:ffffffff\r\n"), std::string::npos);
    RegCloseKey(key);

    // Values written by hand in the file.
    WriteFile(file, "[SOFTWARE\\Zelk\\Trace]\nStandard = no \nLevel=dword:0000002A\n"
                    "Odd=dword:xyz\n");
    key = Create("SOFTWARE\\Zelk\\Trace");
    // A hand-written file with LF line ends and blanks around '=' and the text: the value is read
    // without its blanks, "dword:xyz" is no valid number and stays a string, and "dword:0000002A"
    // becomes the DWORD 42, found by the name LEVEL in another case.
    EXPECT_EQ(GetString(key, "Standard"), "no");
    EXPECT_EQ(GetString(key, "Odd"), "dword:xyz");
    std::uint32_t level = 0, type = 0, size = 4;
    ASSERT_EQ(RegQueryValueEx(key, "LEVEL", &type, reinterpret_cast<unsigned char*>(&level), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(level, 42u);
    RegCloseKey(key);
}

TEST_F(Registry, QueryTellsSizesAndMissingValues) {
    HKEY key = Create("SOFTWARE\\Zelk\\Trace");
    ASSERT_EQ(SetString(key, "Standard", "ENABLED"), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    // A null buffer asks for the size only: "ENABLED" is 7 bytes plus the NUL, so 8.
    EXPECT_EQ(RegQueryValueEx(key, "Standard", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    unsigned char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    // A buffer too small gives ERROR_MORE_DATA yet still reports the 8 bytes needed; a null size
    // pointer with a buffer is refused as invalid.
    EXPECT_EQ(RegQueryValueEx(key, "Standard", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(RegQueryValueEx(key, "Standard", nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Missing", &type, small, &size), ERROR_FILE_NOT_FOUND);
    // A missing value name and a null one both read as not found.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, OpensOnlyKeysThatExist) {
    HKEY key = Create("SOFTWARE\\Zelk\\Trace");
    RegCloseKey(key);
    struct Case {
        const char* path;
        long status;
    } cases[] = {
        {"SOFTWARE\\Zelk\\Trace", ERROR_SUCCESS},
        {"SOFTWARE\\ZELK", ERROR_SUCCESS},
        {"SOFTWARE", ERROR_SUCCESS},
        {"", ERROR_SUCCESS},
        {"SOFTWARE\\Zelk\\Other", ERROR_FILE_NOT_FOUND},
        {"SOFTWARE\\Zel", ERROR_FILE_NOT_FOUND},
        {"\\SOFTWARE", ERROR_BAD_PATHNAME},
        {"SOFTWARE\\\\Zelk", ERROR_BAD_PATHNAME},
        {"SOFT]WARE", ERROR_BAD_PATHNAME},
        {"SOFT\nWARE", ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, c.path, &opened), c.status) << c.path;
        // A handle comes back only on success and stays nullptr on every failure.
        EXPECT_EQ(opened != nullptr, c.status == ERROR_SUCCESS) << c.path;
        if (opened)
            RegCloseKey(opened);
    }
    // A subkey below an opened key.
    HKEY zelk = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelk", &zelk), ERROR_SUCCESS);
    HKEY trace = nullptr;
    // A path relative to an opened key; the value written through it lands in the section named by
    // the full path.
    EXPECT_EQ(RegOpenKeyEx(zelk, "Trace", &trace), ERROR_SUCCESS);
    EXPECT_EQ(SetString(trace, "Standard", "1"), ERROR_SUCCESS);
    EXPECT_NE(ReadFile(file).find("[SOFTWARE\\Zelk\\Trace]\r\nStandard=1\r\n"), std::string::npos);
    RegCloseKey(trace);
    RegCloseKey(zelk);
}

TEST_F(Registry, RefusesBadArgumentsWithoutWriting) {
    HKEY key = Create("SOFTWARE\\Zelk\\Trace");
    ASSERT_EQ(SetString(key, "Standard", "ON"), ERROR_SUCCESS);
    std::string before = ReadFile(file);
    unsigned char two[2] = {1, 2};
    struct Case {
        const char* what;
        long status;
        long expected;
    } cases[] = {
        {"line end in text", SetString(key, "Standard", "ON\r\n[Evil]"), ERROR_INVALID_PARAMETER},
        {"'=' in name", SetString(key, "a=b", "x"), ERROR_INVALID_PARAMETER},
        {"empty name", SetString(key, "", "x"), ERROR_INVALID_PARAMETER},
        {"null name", SetString(key, nullptr, "x"), ERROR_INVALID_PARAMETER},
        {"blank at the end of name", SetString(key, "Standard ", "x"), ERROR_INVALID_PARAMETER},
        {"form feed before name", SetString(key, "\fStandard", "x"), ERROR_INVALID_PARAMETER},
        {"short DWORD", RegSetValueEx(key, "n", REG_DWORD, two, 2), ERROR_INVALID_PARAMETER},
        {"other type", RegSetValueEx(key, "n", 3, two, 2), ERROR_INVALID_PARAMETER},
        {"value on the root", SetString(HKEY_LOCAL_MACHINE, "n", "x"), ERROR_ACCESS_DENIED},
        {"null handle", SetString(nullptr, "n", "x"), ERROR_INVALID_HANDLE},
        {"null result", RegCreateKeyEx(HKEY_LOCAL_MACHINE, "X", nullptr), ERROR_INVALID_PARAMETER},
        {"close null", RegCloseKey(nullptr), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_EQ(ReadFile(file), before);
    RegCloseKey(key);
}

TEST_F(Registry, DeletesValuesAndKeys) {
    HKEY trace = Create("SOFTWARE\\Zelk\\Trace");
    HKEY deeper = Create("SOFTWARE\\Zelk\\Trace\\Deeper");
    ASSERT_EQ(SetString(trace, "Standard", "ON"), ERROR_SUCCESS);
    // Value names are matched without case; once deleted, a read gives status 2, and a second
    // delete reports not found.
    EXPECT_EQ(RegDeleteValue(trace, "STANDARD"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(trace, "Standard"), "<error 2>");
    EXPECT_EQ(RegDeleteValue(trace, "Standard"), ERROR_FILE_NOT_FOUND);

    HKEY zelk = Create("SOFTWARE\\Zelk");
    // A key that still has a subkey cannot be deleted; paths given to RegDeleteKey are relative to
    // the handle passed.
    EXPECT_EQ(RegDeleteKey(zelk, "Trace"), ERROR_ACCESS_DENIED) << "has a subkey";
    EXPECT_EQ(RegDeleteKey(zelk, "Trace\\Deeper"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(zelk, "Trace\\Deeper"), ERROR_FILE_NOT_FOUND);
    // A handle still open on a deleted key refuses both writes and reads with ERROR_KEY_DELETED.
    EXPECT_EQ(SetString(deeper, "x", "1"), ERROR_KEY_DELETED);
    EXPECT_EQ(GetString(deeper, "x"), "<error " + std::to_string(ERROR_KEY_DELETED) + ">");
    EXPECT_EQ(RegDeleteKey(zelk, "Trace"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(zelk, ""), ERROR_INVALID_PARAMETER);
    // With the last key holding values gone and the empty subkey name refused, the file ends up
    // empty.
    EXPECT_EQ(ReadFile(file), "");
    for (HKEY key : {trace, deeper, zelk})
        RegCloseKey(key);
}

// Where the registry file cannot be written, creating a key fails and nothing is written.
TEST_F(Registry, CreateFailsWhereTheFileCannotBeWritten) {
    // A section line followed by 100 semicolons makes a file far larger than the 16-byte limit set
    // below.
    std::string existing = "[SOFTWARE\\Zelk\\Other]\r\n" + std::string(100, ';') + "\r\n";
    WriteFile(file, existing);
    HKEY key = nullptr;
    HKEY opened = nullptr;
    long created, existingOpened;
    {
        // The limit holds only inside this block, so the checks and ReadFile afterwards run
        // without it. Creating a new key needs a write and fails with access denied and a null
        // handle, while opening an existing key through RegCreateKeyEx needs none and succeeds.
        kxtest::FileSizeLimit limit(16);
        created = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelk\\Trace", &key);
        existingOpened = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelk\\Other", &opened);
    }
    EXPECT_EQ(created, ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(existingOpened, ERROR_SUCCESS) << "opening needs no write";
    RegCloseKey(opened);
    EXPECT_EQ(ReadFile(file), existing);
}

} // namespace
