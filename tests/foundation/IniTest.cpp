/*
 * Exercises the Ini reader and writer against real files in a temporary folder, running most read
 * checks three ways: through an opened file's index, by walking an opened file's lines, and by
 * scanning a file that is not open. The fixture sets up the charset tables and clears the last
 * error before each test, points KORVEX_WINDIR at a windows subfolder so bare file names resolve
 * there, and closes whatever is still open afterwards. Prepare closes any record of a name before
 * rewriting its file, so each case reads the new text. Write tests compare the exact bytes on
 * disk, including what an open file writes back on close and how that merges with changes other
 * writers made in between.
 */
#include "foundation/Ini.h"
#include "foundation/Charset.h"

#include "platform/ProfileStore.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The three ways a value is found: through the index, by walking the lines of an open file, and
// by scanning a file that is not open.
enum class Path { Indexed, Walked, Disk };
// Loops over kPaths run every case on all three ways of reading.
const Path kPaths[] = {Path::Indexed, Path::Walked, Path::Disk};

// Labels failure messages with the path being tested.
const char* Name(Path p) {
    return p == Path::Indexed ? "indexed" : p == Path::Walked ? "walked" : "disk";
}

class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before every test, since the CHARSET cases read through the converted character
        // sets.
        CharsetInitTables();
        // Without this, an IniGetLastError check could see a code left over from an earlier test.
        IniClearLastError();
        // Bare file names are written into this folder, so it must exist before any test writes
        // one.
        std::filesystem::create_directory(dir.file("windows"));
    }
    // IniClose(nullptr) closes every open record; it returns true once and then false, as
    // KeepsOneRecordPerNameAsWritten shows. Closing here means no record outlives the temporary
    // folder.
    void TearDown() override { IniClose(nullptr); }

    // Writes `text` to a file and opens it the way `path` reads; returns its name.
    std::string Prepare(const std::string& text, Path path, const std::string& name = "t.ini") {
        std::string file = dir.file(name).string();
        // IniOpen on a name that is already open returns the existing record, which holds the old
        // text. Closing first makes the open below read the file that was just written.
        IniClose(file.c_str());
        kxtest::WriteFile(file, text);
        if (path != Path::Disk) {
            // The third argument is 1 to build the index and 0 to walk lines. The last argument
            // true opens the file read only, so these reads never write anything back. A Disk path
            // leaves the file unopened, so IniGetString scans the file itself.
            EXPECT_NE(IniOpen(file.c_str(), nullptr, path == Path::Indexed ? 1 : 0, true), nullptr);
        }
        return file;
    }

    static std::string Get(const std::string& file, const char* section, const char* key,
                           const char* def = "DEF", int size = 1024) {
        // size counts the terminating zero: with size 5, "abcd" fits but "abcde" does not.
        std::vector<char> buffer(static_cast<size_t>(size));
        int n = IniGetString(section, key, def, buffer.data(), size, file.c_str());
        std::string out(buffer.data());
        // The returned count must equal the length of the terminated string. For example, it is 4
        // for "abcd" in a 5-byte buffer. This is checked on every read.
        EXPECT_EQ(n, static_cast<int>(out.size()));
        return out;
    }

    kxtest::TempDir dir;
    // Declared after dir because members are built in declaration order and this one needs
    // dir.file. It sets KORVEX_WINDIR only while the fixture lives.
    kxtest::ScopedEnv windows{"KORVEX_WINDIR", dir.file("windows").string()};
};

TEST_F(Ini, DecodesEscapesAndFallsBackOnInvalidOnes) {
    // \n decodes to CR LF. \101 is octal 65, 'A'. \x41 and \X4a are 'A' and 'J', so letter case
    // does not matter for the escape or its digits. Hex escapes need two digits and octal escapes
    // need three, so \x4, \x4g and \18 are invalid. \400 is 256, one past the largest byte. Any
    // invalid escape, or a trailing backslash, makes the whole value fall back to the default.
    struct Case {
        const char* value;
        std::string expected;
    } cases[] = {
        {"a\\tb\\nc", "a\tb\r\nc"},
        {"\\T\\N\\\\", "\t\r\n\\"},
        {"\\101", "A"},
        {"\\x41\\X4a", "AJ"},
        {"\\377", "\xff"},
        {"\\q", "DEF"},
        {"ab\\x4", "DEF"},
        {"ab\\", "DEF"},
        {"\\400", "DEF"},
        {"\\18", "DEF"},
        {"\\x4g", "DEF"},
        {"no escape", "no escape"},
    };
    for (Path path : kPaths)
        for (const Case& c : cases) {
            // Each case gets a fresh file with CR LF line ends, so only the escape differs.
            std::string file = Prepare(std::string("[S]\r\nK=") + c.value + "\r\n", path);
            EXPECT_EQ(Get(file, "S", "K"), c.expected) << Name(path) << ": " << c.value;
        }
    // A default that replaces a missing value is decoded too, unless it is invalid itself.
    std::string file = Prepare("[S]\r\n", Path::Indexed);
    EXPECT_EQ(Get(file, "S", "Missing", "x\\ty"), "x\ty");
    // An invalid default comes back exactly as given, backslash included, not decoded and not
    // emptied.
    EXPECT_EQ(Get(file, "S", "Missing", "x\\qy"), "x\\qy");
    // A null default yields an empty string with count 0.
    EXPECT_EQ(Get(file, "S", "Missing", nullptr), "");
}

TEST_F(Ini, ReadsValuesAlikeOnEveryPathWhereTheRulesAgree) {
    const std::string text = "; comment\r\n"
                             "Loose=before any section\r\n"
                             "[Main]\r\n"
                             "Key = some text  \r\n"
                             "Empty=\r\n"
                             "Blanks=   \r\n"
                             "NoEquals\r\n"
                             "Dup=first\r\n"
                             "Dup=second\r\n"
                             "[ Spaced ] trailing text\r\n"
                             "K=spaced\r\n"
                             "[Twice]\r\n"
                             "A=1\r\n"
                             "[twice]\r\n"
                             "B=2\r\n";
    struct Case {
        const char* section;
        const char* key;
        std::string indexed, walked, disk;
    } cases[] = {
        // Open files keep the trailing blanks of a value; a file on disk gives it trimmed.
        {"Main", "Key", "some text  ", "some text  ", "some text"},
        {"MAIN", "kEY", "some text  ", "some text  ", "some text"},
        {"Main", "Empty", "DEF", "DEF", "DEF"},
        {"Main", "Blanks", "DEF", "DEF", "DEF"},
        {"Main", "NoEquals", "DEF", "DEF", "DEF"},
        {"Main", "Loose", "DEF", "DEF", "DEF"},
        {"Main", "Missing", "DEF", "DEF", "DEF"},
        {" Spaced ", "K", "spaced", "spaced", "spaced"},
        {"Spaced", "K", "DEF", "DEF", "DEF"},
        {"", "K", "DEF", "DEF", "DEF"},
        {"Main", "", "DEF", "DEF", "DEF"},
        // Walking and scanning search only the first of two equal sections.
        {"Twice", "A", "", "1", "1"},
        {"Twice", "B", "", "DEF", "DEF"},
        {"Main", "Dup", "", "first", "first"},
    };
    for (Path path : kPaths) {
        std::string file = Prepare(text, path);
        for (const Case& c : cases) {
            const std::string& expected = path == Path::Indexed  ? c.indexed
                                          : path == Path::Walked ? c.walked
                                                                 : c.disk;
            if (expected.empty())
                continue;
            EXPECT_EQ(Get(file, c.section, c.key), expected)
                << Name(path) << ": [" << c.section << "] " << c.key;
        }
    }
    // The index does not merge duplicates either: exactly one of the two sections answers, and
    // one of the two keys.
    std::string file = Prepare(text, Path::Indexed);
    // EXPECT_NE on two bools passes only when exactly one of them is true.
    EXPECT_NE(Get(file, "Twice", "A") == "1", Get(file, "Twice", "B") == "2");
    std::string dup = Get(file, "Main", "Dup");
    EXPECT_TRUE(dup == "first" || dup == "second") << dup;
}

TEST_F(Ini, WalkedKeysEndAtATab) {
    // A walked line splits its key at the tab, so "Foo" finds the value. The index keeps the whole
    // "Foo\tBar" as the key.
    std::string walked = Prepare("[S]\nFoo\tBar=1\n", Path::Walked);
    EXPECT_EQ(Get(walked, "S", "Foo"), "1");
    // A second file name keeps the walked record of t.ini open next to the indexed one.
    std::string indexed = Prepare("[S]\nFoo\tBar=1\n", Path::Indexed, "i.ini");
    EXPECT_EQ(Get(indexed, "S", "Foo"), "DEF");
    EXPECT_EQ(Get(indexed, "S", "Foo\tBar"), "1");
}

TEST_F(Ini, SplitsLinesAtEveryMixOfLineEnds) {
    // Each text holds A=1 and B=2 on separate lines. The texts cover LF, CR LF, CR, LF CR, mixes
    // of these, and endings with or without a final line end.
    const char* texts[] = {
        "[S]\nA=1\nB=2",     "[S]\r\nA=1\r\nB=2\r\n", "[S]\rA=1\rB=2\r",     "[S]\n\rA=1\n\rB=2",
        "[S]\r\nA=1\nB=2\r", "[S]\n\nA=1\r\rB=2\n",   "[S]\r\n\r\nA=1\nB=2",
    };
    for (Path path : kPaths)
        for (const char* text : texts) {
            std::string file = Prepare(text, path);
            EXPECT_EQ(Get(file, "S", "A"), "1")
                << Name(path) << ": " << testing::PrintToString(text);
            EXPECT_EQ(Get(file, "S", "B"), "2")
                << Name(path) << ": " << testing::PrintToString(text);
        }
    // Two LF in a row are one line end, two CR LF are two: the blank line shows in what is
    // written back.
    struct Case {
        const char* in;
        const char* out;
    } writes[] = {
        {"[S]\n\nA=1", "[S]\r\nA=2"},
        {"[S]\r\n\r\nA=1", "[S]\r\n\r\nA=2"},
    };
    for (const Case& c : writes) {
        std::string file = dir.file("w.ini").string();
        // The CHARSET tail is already present, so the write adds none. The comparison then shows
        // only how the blank line was treated.
        kxtest::WriteFile(file, std::string(c.in) + "\r\n[INI_INTERN]\r\nCHARSET=1");
        // The last argument false writes the value without converting it to the file's character
        // set.
        ASSERT_TRUE(IniWriteString("S", "A", "2", file.c_str(), false));
        EXPECT_EQ(kxtest::ReadFile(file), std::string(c.out) + "\r\n[INI_INTERN]\r\nCHARSET=1");
    }
}

TEST_F(Ini, GivesTheDefaultForValuesThatDoNotFitTheBuffer) {
    // Long and Edge do not fit a 1024-byte buffer with its terminator, but the 1023 bytes of Fits
    // do. A value that does not fit gives the default rather than a cut-off value.
    std::string text = "[S]\r\nLong=" + std::string(1030, 'x') +
                       "\r\nFits=" + std::string(1023, 'y') + "\r\nEdge=" + std::string(1024, 'z') +
                       "\r\nShort=abcd\r\nFive=abcde\r\n";
    for (Path path : kPaths) {
        std::string file = Prepare(text, path);
        EXPECT_EQ(Get(file, "S", "Long"), "DEF") << Name(path);
        EXPECT_EQ(Get(file, "S", "Fits"), std::string(1023, 'y')) << Name(path);
        EXPECT_EQ(Get(file, "S", "Edge"), "DEF") << Name(path);
        EXPECT_EQ(Get(file, "S", "Short", "DEF", 5), "abcd") << Name(path);
        // "abcde" needs 6 bytes, so the default is used. The default is itself cut to the buffer,
        // giving 4 bytes "DEFA" plus the terminator.
        EXPECT_EQ(Get(file, "S", "Five", "DEFAULT", 5), "DEFA") << Name(path);
    }
}

TEST_F(Ini, ReadsIntegersWithTheZeroRule) {
    // A value that parses to 0 is accepted only when its text is exactly "0". So "abc", "00", "-0"
    // and "" give the default 99. Otherwise leading blanks, a sign and trailing non-digits are
    // allowed, as in " -7" and "12abc". Too large a number is clamped to 2147483647.
    struct Case {
        const char* value;
        int indexed, disk;
    } cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {" -7", -7, -7},
        {"+5", 5, 5},
        {"12abc", 12, 12},
        {"abc", 99, 99},
        {"00", 99, 99},
        {"-0", 99, 99},
        {"0 ", 99, 0},
        {"", 99, 99},
        {"99999999999", 2147483647, 2147483647},
    };
    for (Path path : {Path::Indexed, Path::Disk})
        for (const Case& c : cases) {
            std::string file = Prepare(std::string("[S]\r\nN=") + c.value + "\r\n", path);
            EXPECT_EQ(IniGetInt("S", "N", 99, file.c_str()),
                      path == Path::Disk ? c.disk : c.indexed)
                << Name(path) << ": '" << c.value << "'";
        }
}

TEST_F(Ini, ConvertsFromTheFilesCharacterSet) {
    struct Case {
        // Files marked CHARSET=0 or CHARSET=2 are converted to the bytes that CHARSET=1 holds.
        // CHARSET=238, and a file with no CHARSET line, come back unchanged.
        const char* charset;
        std::string section, value, expected;
    } cases[] = {
        {"CHARSET=0", "Gr\x81n", "\x84\x94\x81", "\xe4\xf6\xfc"},
        {"CHARSET=2", "Gr\x9fn", "\x8a\x9a\x9f", "\xe4\xf6\xfc"},
        {"CHARSET=1", "Gr\xfcn", "\xe4\xf6\xfc", "\xe4\xf6\xfc"},
        {"CHARSET=238", "Gr\xfcn", "\xb9", "\xb9"},
        {"", "Gr\xfcn", "\xe4", "\xe4"},
        // "0 " is not exactly "0": the file counts as one without a character set.
        {"CHARSET=0 ", "Gr\xfcn", "\x84", "\x84"},
    };
    for (Path path : {Path::Indexed, Path::Walked})
        for (const Case& c : cases) {
            std::string file = Prepare("[INI_INTERN]\r\n" + std::string(c.charset) + "\r\n[" +
                                           c.section + "]\r\nK=" + c.value + "\r\n",
                                       path);
            // Every case looks up the section by its CHARSET=1 spelling, so section names are
            // converted as well as values.
            EXPECT_EQ(Get(file, "Gr\xfcn", "K"), c.expected) << Name(path) << ": " << c.charset;
        }
    // Written values are converted to the file's set when asked.
    std::string file = dir.file("dos.ini").string();
    kxtest::WriteFile(file, "[INI_INTERN]\r\nCHARSET=0\r\n[S]\r\n");
    ASSERT_TRUE(IniWriteString("S", "Converted", "\xe4", file.c_str(), true));
    ASSERT_TRUE(IniWriteString("S", "Raw", "\xe4", file.c_str(), false));
    // New keys are appended to the end of [S], and the last line gets no line end.
    EXPECT_EQ(kxtest::ReadFile(file),
              "[INI_INTERN]\r\nCHARSET=0\r\n[S]\r\nConverted=\x84\r\nRaw=\xe4");
}

TEST_F(Ini, ReadsAndWritesScrambledFilesOnlyWithTheKey) {
    std::string body = "[S]\r\nK=secret value\r\n[INI_INTERN]\r\nCHARSET=1";
    std::string scrambled = body;
    // Scrambles the plain body in place with the key "pass". The assertion below confirms the
    // bytes really changed.
    IniScramble(scrambled.data(), scrambled.size(), "pass");
    ASSERT_NE(scrambled, body);
    std::string file = dir.file("s.ini").string();
    kxtest::WriteFile(file, kIniScrambledHeader + scrambled);

    // A scrambled file cannot be opened without a key. The failure is reported as
    // INI_ERROR_NO_KEY.
    EXPECT_EQ(IniOpen(file.c_str(), nullptr, 1, false), nullptr);
    EXPECT_EQ(IniGetLastError(), INI_ERROR_NO_KEY);

    ASSERT_NE(IniOpen(file.c_str(), "pass", 1, false), nullptr);
    EXPECT_EQ(Get(file, "S", "K"), "secret value");
    // The change stays in memory until IniClose writes the whole file back.
    ASSERT_TRUE(IniWriteString("S", "K", "changed", file.c_str(), false));
    ASSERT_TRUE(IniClose(file.c_str()));

    std::string stored = kxtest::ReadFile(file);
    // The written file still starts with the header and holds the new value only in scrambled
    // form. Reopening it with the key reads "changed" back.
    ASSERT_EQ(stored.rfind(kIniScrambledHeader, 0), 0u);
    EXPECT_EQ(stored.find("changed"), std::string::npos);
    ASSERT_NE(IniOpen(file.c_str(), "pass", 0, true), nullptr);
    EXPECT_EQ(Get(file, "S", "K"), "changed");

    // A plain file opened with a key stays plain.
    std::string plain = dir.file("p.ini").string();
    kxtest::WriteFile(plain, body);
    // A key given for a file without the header does not scramble what is written back.
    ASSERT_NE(IniOpen(plain.c_str(), "pass", 1, false), nullptr);
    ASSERT_TRUE(IniWriteString("S", "K", "x", plain.c_str(), false));
    ASSERT_TRUE(IniClose(plain.c_str()));
    EXPECT_EQ(kxtest::ReadFile(plain), "[S]\r\nK=x\r\n[INI_INTERN]\r\nCHARSET=1");
}

TEST_F(Ini, KeepsOneRecordPerNameAsWritten) {
    std::string file = Prepare("[S]\r\nK=1\r\n", Path::Disk);
    // The first open of a name creates its record. A later open of the same name returns that
    // record, even with other index and read-only arguments.
    IniFile* first = IniOpen(file.c_str(), nullptr, 1, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IniOpen(file.c_str(), nullptr, 0, false), first);
    std::string upper = dir.file("T.INI").string();
    // T.INI reaches the same file on disk, since it reads K=1 after t.ini is closed. It still gets
    // a record of its own, because records are kept per name as written.
    IniFile* other = IniOpen(upper.c_str(), nullptr, 1, true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_TRUE(IniClose(file.c_str()));
    // Closing a name that has no record returns false.
    EXPECT_FALSE(IniClose(file.c_str()));
    EXPECT_EQ(Get(upper, "S", "K"), "1");
    EXPECT_TRUE(IniClose(nullptr));
    // With nothing left open, closing all returns false.
    EXPECT_FALSE(IniClose(nullptr));
}

TEST_F(Ini, WritesValuesWhereTheyBelong) {
    // [A] ends with a comment line and a blank line. The CHARSET tail is already present, so
    // writes add none.
    const std::string text =
        "[A]\r\na=1\r\n;comment\r\n\r\n[B]\r\nb=1\r\n[INI_INTERN]\r\nCHARSET=1";
    struct Case {
        const char *section, *key, *value;
        std::string expected;
    } cases[] = {
        {"a", "A", "2", "[A]\r\nA=2\r\n;comment\r\n\r\n[B]\r\nb=1\r\n[INI_INTERN]\r\nCHARSET=1"},
        {"A", "new", "x y",
         "[A]\r\na=1\r\n;comment\r\n\r\nnew=x y\r\n[B]\r\nb=1\r\n[INI_INTERN]\r\nCHARSET=1"},
        {"INI_INTERN", "Last", "",
         "[A]\r\na=1\r\n;comment\r\n\r\n[B]\r\nb=1\r\n[INI_INTERN]\r\nCHARSET=1\r\nLast="},
        {"C", "c", "3", text + "\r\n[C]\r\nc=3"},
    };
    for (const Case& c : cases) {
        // Written to a file that is not open, and to one held open with and without the index.
        for (int how = 0; how < 3; ++how) {
            std::string file = dir.file("w.ini").string();
            kxtest::WriteFile(file, text);
            if (how > 0) {
                ASSERT_NE(IniOpen(file.c_str(), nullptr, how - 1, false), nullptr);
            }
            ASSERT_TRUE(IniWriteString(c.section, c.key, c.value, file.c_str(), false));
            if (how > 0) {
                // An empty value reads back as the default, the same as a missing one.
                EXPECT_EQ(Get(file, c.section, c.key, "DEF"), *c.value ? c.value : "DEF");
                EXPECT_EQ(kxtest::ReadFile(file), text) << "nothing on disk before closing";
                ASSERT_TRUE(IniClose(file.c_str()));
            }
            EXPECT_EQ(kxtest::ReadFile(file), c.expected) << how << ": " << c.key;
        }
    }
}

TEST_F(Ini, WritesKeysAsAReaderFindsThemAgain) {
    const std::string text = "[S]\r\nK=1\r\n[INI_INTERN]\r\nCHARSET=1";
    for (int how = 0; how < 3; ++how) {
        std::string file = dir.file("k.ini").string();
        kxtest::WriteFile(file, text);
        if (how > 0) {
            ASSERT_NE(IniOpen(file.c_str(), nullptr, how - 1, false), nullptr);
        }
        // Blanks and tabs around a key are trimmed before writing. So " K\t" replaces K and "\tNew
        // " is written as New, and a reader finds both by their plain names.
        ASSERT_TRUE(IniWriteString("S", " K\t", "2", file.c_str(), false));
        ASSERT_TRUE(IniWriteString("S", "\tNew ", "3", file.c_str(), false));
        if (how > 0) {
            ASSERT_TRUE(IniClose(file.c_str()));
        }
        EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nK=2\r\nNew=3\r\n[INI_INTERN]\r\nCHARSET=1")
            << how;
        EXPECT_EQ(Get(file, "S", "K"), "2");
    }
}

TEST_F(Ini, WriteBackKeepsWhatAnotherProgramWroteMeanwhile) {
    struct Case {
        // Each case gives the text at open, the text another writer puts on disk after the
        // in-memory change, and what close must leave. Close applies the change to the file as it
        // is then, instead of writing back the text read at open.
        std::string before, meanwhile, after;
    } cases[] = {
        {"[S]\r\nK=1\r\n[INI_INTERN]\r\nCHARSET=1",
         "[S]\r\nK=1\r\nOther=x\r\n[INI_INTERN]\r\nCHARSET=1",
         "[S]\r\nK=2\r\nOther=x\r\n[INI_INTERN]\r\nCHARSET=1"},
        // The character set that opening recorded goes out with the first change, after what
        // the other program wrote.
        {"[S]\r\nK=1", "[S]\r\nK=1\r\n[T]\r\nt=1",
         "[S]\r\nK=2\r\n[T]\r\nt=1\r\n[INI_INTERN]\r\nCHARSET=1"},
        {"[S]\r\nK=1", "[INI_INTERN]\r\nCHARSET=1\r\n[S]\r\nK=1",
         "[INI_INTERN]\r\nCHARSET=1\r\n[S]\r\nK=2"},
    };
    for (const Case& c : cases) {
        for (int mode : {0, 1}) {
            std::string file = dir.file("shared.ini").string();
            kxtest::WriteFile(file, c.before);
            ASSERT_NE(IniOpen(file.c_str(), nullptr, mode, false), nullptr);
            ASSERT_TRUE(IniWriteString("S", "K", "2", file.c_str(), false));
            kxtest::WriteFile(file, c.meanwhile);
            ASSERT_TRUE(IniClose(file.c_str()));
            EXPECT_EQ(kxtest::ReadFile(file), c.after) << mode << ": " << c.meanwhile;
        }
    }
}

// Whether process `pid` waits for a folder lock: its blocked request shows in /proc/locks.
bool WaitsForFolderLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string owner = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(owner) != std::string::npos)
            return true;
    return false;
}

// The bridge program writes the same files through the profile functions, which hold the
// folder's lock from their read to their write; a write-back in between must wait for it.
TEST_F(Ini, WriteBackWaitsForTheProfileWriterOfAnotherProcess) {
    std::string file = dir.file("korvex5.ini").string();
    kxtest::WriteFile(file, "[S]\r\nK=1\r\n[INI_INTERN]\r\nCHARSET=1\r\n");
    // The change is made in memory before the child starts, so only the write-back on close is
    // left to race with it.
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, false), nullptr);
    ASSERT_TRUE(IniWriteString("S", "K", "2", file.c_str(), false));
    int ready[2];
    // The pipe tells the parent that the child has read the file and holds the folder lock.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = platform::UpdateProfile(file, [&](platform::IniDocument& document) {
            char signal = 1;
            (void)!write(ready[1], &signal, 1); // read done, lock held
            // Held until the test's write-back waits for it; one that does not wait has
            // written meanwhile, and this write drops its value.
            (void)kxtest::WaitUntil([] { return WaitsForFolderLock(getppid()); },
                                    std::chrono::seconds(10));
            return document.SetValue("S", "Bridge", "1");
        });
        // _exit ends the child without running the test framework's exit handlers, which belong to
        // the parent.
        _exit(ok ? 0 : 1);
    }
    char signal = 0;
    // The parent closes the file only after the child holds the lock, so IniClose has to wait for
    // it.
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(IniClose(file.c_str()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    // The result holds both K=2 from the write-back and Bridge=1 from the child, so close merged
    // with the child's write rather than overwriting it.
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nK=2\r\nBridge=1\r\n[INI_INTERN]\r\nCHARSET=1");
}

TEST_F(Ini, WritesIntoFilesWithoutSectionsOrKeys) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "[INI_INTERN]\r\nCHARSET=1\r\n[S]\r\nK=1"},
        {"; only a comment", "; only a comment\r\n[INI_INTERN]\r\nCHARSET=1\r\n[S]\r\nK=1"},
        {"[S]\r\n[T]\r\nx=1", "[S]\r\nK=1\r\n[T]\r\nx=1\r\n[INI_INTERN]\r\nCHARSET=1"},
    };
    for (const Case& c : cases) {
        std::string file = dir.file("e.ini").string();
        kxtest::WriteFile(file, c.text);
        ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, false), nullptr);
        ASSERT_TRUE(IniWriteInt("S", "K", 1, file.c_str()));
        // The value is read back from the open record before anything reaches the disk.
        EXPECT_EQ(IniGetInt("S", "K", 0, file.c_str()), 1) << c.text;
        ASSERT_TRUE(IniClose(file.c_str()));
        EXPECT_EQ(kxtest::ReadFile(file), c.expected);
    }
}

TEST_F(Ini, StartsMissingFilesAnewAndPutsBareNamesInTheWindowsDirectory) {
    std::string file = dir.file("new.ini").string();
    // A writable open of a missing file succeeds with an empty record.
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, false), nullptr);
    ASSERT_TRUE(IniClose(file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file)) << "recording the character set writes nothing";

    ASSERT_TRUE(IniWriteString("S", "K", "V", file.c_str(), false));
    std::string stored = kxtest::ReadFile(file);
    // A file created by a write to a closed, missing file starts with a ';' comment line. A line
    // of one blank follows, then the CHARSET section and the new key.
    EXPECT_EQ(stored.substr(0, 1), ";");
    EXPECT_NE(stored.find("\r\n \r\n[INI_INTERN]\r\nCHARSET=1\r\n[S]\r\nK=V"), std::string::npos);

    // A read-only open of a missing file fails instead, with INI_ERROR_IO.
    EXPECT_EQ(IniOpen(dir.file("missing.ini").c_str(), nullptr, 1, true), nullptr);
    EXPECT_EQ(IniGetLastError(), INI_ERROR_IO);

    const char* bare = "korvex-ini-test-bare.ini";
    // A name with no folder resolves into the KORVEX_WINDIR folder, both for writes and for reads
    // from a closed or an open file.
    ASSERT_TRUE(IniWriteString("S", "K", "windows", bare, false));
    EXPECT_TRUE(std::filesystem::exists(dir.file("windows") / bare));
    EXPECT_EQ(Get(bare, "S", "K"), "windows");
    ASSERT_NE(IniOpen(bare, nullptr, 1, true), nullptr);
    EXPECT_EQ(Get(bare, "S", "K"), "windows");
}

TEST_F(Ini, RefusesWritesThatWouldLoseOrCorruptData) {
    std::string file = dir.file("r.ini").string();
    const std::string text = "[S]\r\nK=1\r\n[INI_INTERN]\r\nCHARSET=1";
    kxtest::WriteFile(file, text);

    // Opened read only, the record refuses writes and keeps the old value.
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, true), nullptr);
    EXPECT_FALSE(IniWriteString("S", "K", "2", file.c_str(), false));
    EXPECT_EQ(IniGetLastError(), INI_ERROR_READ_ONLY);
    EXPECT_EQ(Get(file, "S", "K"), "1");
    IniClose(file.c_str());

    const std::string longKey(1025, 'k');
    struct Case {
        const char *section, *key, *value;
    } refused[] = {
        {"S", "K", "two\r\n[X]"}, {"S", "K\n", "1"}, {"S\r", "K", "1"}, {"S", "K=J", "1"},
        {"S]x", "K", "1"},        {"", "K", "1"},    {"S", "", "1"},    {"S", longKey.c_str(), "1"},
        {"S", "[X", "1"},         {"S", " ;K", "1"}, {"S", "  ", "1"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(IniWriteString(c.section, c.key, c.value, file.c_str(), false))
            << testing::PrintToString(std::string(c.section) + "|" + c.key + "|" + c.value);
    }
    EXPECT_EQ(kxtest::ReadFile(file), text);

    // An existing file that cannot be read is never replaced by a new one.
    std::string folder = dir.file("folder.ini").string();
    std::filesystem::create_directory(folder);
    // A directory cannot be read as an ini file, so both opening it and writing to it fail and
    // leave it in place.
    EXPECT_EQ(IniOpen(folder.c_str(), nullptr, 1, false), nullptr);
    EXPECT_FALSE(IniWriteString("S", "K", "1", folder.c_str(), false));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A write that cannot reach the disk is reported.
    EXPECT_FALSE(IniWriteString("S", "K", "1", dir.file("no/such/dir.ini").c_str(), false));
    std::string open = dir.file("no/such/open.ini").string();
    // A file in a missing folder opens as a new empty record and takes writes. Only the close that
    // writes to disk fails, with INI_ERROR_IO.
    ASSERT_NE(IniOpen(open.c_str(), nullptr, 1, false), nullptr);
    ASSERT_TRUE(IniWriteString("S", "K", "1", open.c_str(), false));
    EXPECT_FALSE(IniClose(open.c_str()));
    EXPECT_EQ(IniGetLastError(), INI_ERROR_IO);
}

TEST_F(Ini, ReplacesTheFileInsteadOfRewritingItInPlace) {
    std::string file = dir.file("atomic.ini").string();
    kxtest::WriteFile(file, "[S]\r\nK=old\r\n[INI_INTERN]\r\nCHARSET=1");
    // The unusual mode 0640 lets the test check that the replacing file keeps the old file's
    // permissions.
    chmod(file.c_str(), 0640);
    // This stream still reads the old text after the write. That shows the file was replaced
    // rather than truncated and rewritten.
    std::ifstream reader(file, std::ios::binary); // a reader that opened the old file
    ASSERT_TRUE(IniWriteString("S", "K", "new", file.c_str(), false));
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), "[S]\r\nK=old\r\n[INI_INTERN]\r\nCHARSET=1");
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nK=new\r\n[INI_INTERN]\r\nCHARSET=1");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.path().filename() != "windows";
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST_F(Ini, KeepsLinesLongerThanTheLineBufferWhole) {
    std::string file = dir.file("long.ini").string();
    // The 3001-character comment line is rewritten unchanged around the new value.
    std::string comment = ";" + std::string(3000, 'c');
    kxtest::WriteFile(file, "[S]\r\n" + comment + "\r\nK=1\r\n[INI_INTERN]\r\nCHARSET=1");
    ASSERT_TRUE(IniWriteString("S", "K", "2", file.c_str(), false));
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\n" + comment + "\r\nK=2\r\n[INI_INTERN]\r\nCHARSET=1");
}

} // namespace
