/*
 * Checks the INI-file functions against the rules of their Windows counterparts. Names match
 * without regard to case and the first match wins. Values are trimmed and lose enclosing quotes,
 * and results are cut to the caller's buffer. Writes change only the lines concerned, keep each
 * file's line ends and odd bytes, refuse text that would not read back, and replace the file
 * atomically. Reads notice outside changes, bare names resolve in the folder KORVEX_WINDIR names,
 * and write and read batches defer or share file work. The Profile fixture gives each test its own
 * folder, set as that directory, with a test.ini path in it.
 */
#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include "FileSizeLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::ScopedEnv;
using kxtest::TempDir;
using kxtest::WriteFile;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class Profile : public ::testing::Test {
protected:
    TempDir tmp;
    // Members are built in declaration order, so tmp exists before its path feeds KORVEX_WINDIR
    // and ini.
    ScopedEnv windir{"KORVEX_WINDIR", tmp.str()};
    std::string ini = tmp.file("test.ini").string();

    std::string Get(const char* section, const char* key, const char* def = "<none>",
                    unsigned size = 256) {
        std::vector<char> buffer(size + 1, 'X');
        unsigned n =
            platform::GetPrivateProfileString(section, key, def, buffer.data(), size, ini.c_str());
        EXPECT_EQ(buffer[n], '\0') << "not terminated";
        return std::string(buffer.data(), n);
    }
    // A list result: the count returned and the first `bytes` bytes of the buffer.
    std::pair<unsigned, std::string> List(const char* section, unsigned size, size_t bytes) {
        std::vector<char> buffer(size + 1, 'X');
        unsigned n = platform::GetPrivateProfileString(section, nullptr, "", buffer.data(), size,
                                                       ini.c_str());
        return {n, std::string(buffer.data(), bytes)};
    }
    bool Write(const char* section, const char* key, const char* value) {
        return platform::WritePrivateProfileString(section, key, value, ini.c_str());
    }
    // Sorted so the comparison does not depend on directory order; tests use it to show no
    // temporary file is left behind.
    std::vector<std::string> FolderContents() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Covers CR LF lines, a key before any section, padding, quotes, a key spelled twice, a line
// without '=', a commented key, tab indentation, bytes above 0x7F, '=' in a value and a second
// block of the same section in lower case.
const char* const kSample = "; settings of the test\r\n"
                            "Orphan=before any section\r\n"
                            "[Settings]\r\n"
                            "Name = Korvex  \r\n"
                            "Empty=\r\n"
                            "Quoted = \"  spaced  \"\r\n"
                            "OnlyOpen=\"abc\r\n"
                            "Inner=a \"b\" c\r\n"
                            "Twice=first\r\n"
                            "TWICE=second\r\n"
                            "No equals here\r\n"
                            ";Hidden=comment\r\n"
                            "\t Indented\t= yes\r\n"
                            "Umlaut=M\xFCller \x82\r\n"
                            "Eq=a=b\r\n"
                            "\r\n"
                            "[ Other ]\r\n"
                            "Name=other\r\n"
                            "[settings]\r\n"
                            "Late=second block\r\n"
                            "Name=not this one\r\n";

TEST_F(Profile, ReadsValuesWithWindowsRules) {
    WriteFile(ini, kSample);
    // Quotes go only when both ends have one, so OnlyOpen keeps its quote. The first Twice wins
    // over TWICE, and "[ Other ]" is found as Other. Late comes from the second [settings] block
    // while Name still comes from the first. A default loses trailing blanks and a null default
    // becomes empty. The empty section name does not reach Orphan.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    } cases[] = {
        {"Settings", "Name", "d", "Korvex"},
        {"SETTINGS", "nAME", "d", "Korvex"},
        {"Settings", "Empty", "d", ""},
        {"Settings", "Quoted", "d", "  spaced  "},
        {"Settings", "OnlyOpen", "d", "\"abc"},
        {"Settings", "Inner", "d", "a \"b\" c"},
        {"Settings", "Twice", "d", "first"},
        {"Settings", "No equals here", "d", "d"},
        {"Settings", ";Hidden", "d", "d"},
        {"Settings", "Indented", "d", "yes"},
        {"Settings", "Umlaut", "d", "M\xFCller \x82"},
        {"Settings", "Eq", "d", "a=b"},
        {"Settings", "Late", "d", "second block"},
        {"Other", "Name", "d", "other"},
        {"Settings", "Missing", "fallback", "fallback"},
        {"Settings", "Missing", "trailing  ", "trailing"},
        {"Settings", "Missing", nullptr, ""},
        {"Nowhere", "Name", "d", "d"},
        {"", "Orphan", "d", "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    // A missing file gives the default, and a section list with count 0 and two NULs.
    ini = tmp.file("missing.ini").string();
    EXPECT_EQ(Get("Settings", "Name", "absent"), "absent");
    EXPECT_EQ(List(nullptr, 16, 2), std::make_pair(0u, "\0\0"s));
}

TEST_F(Profile, CutsValuesToTheBuffer) {
    WriteFile(ini, "[S]\nName=Korvex\n");
    // A buffer of size n holds at most n - 1 characters and the NUL: size 4 gives "Kor" and size 7
    // just fits "Korvex". Defaults are cut the same way, so size 3 gives "de".
    struct Case {
        unsigned size;
        std::string expected;
    } cases[] = {{1, ""}, {2, "K"}, {4, "Kor"}, {6, "Korve"}, {7, "Korvex"}, {100, "Korvex"}};
    for (const Case& c : cases)
        EXPECT_EQ(Get("S", "Name", "", c.size), c.expected) << c.size;
    for (unsigned size : {1u, 3u, 9u})
        EXPECT_EQ(Get("S", "Missing", "default", size), std::string("default").substr(0, size - 1));

    // Size 0 writes nothing, not even a NUL, and returns 0.
    char untouched = 'X';
    EXPECT_EQ(platform::GetPrivateProfileString("S", "Name", "", &untouched, 0, ini.c_str()), 0u);
    EXPECT_EQ(untouched, 'X');
}

TEST_F(Profile, ListsSectionsAndKeysCutToTheBuffer) {
    WriteFile(ini, "[A]\nk1=1\nk2=2\nK1=dup\nplain text\n[Bb]\n[Ccc]\nx=1\n[]\n[a]\nk3=3\n");
    // The file's [] and [a] lines add no section names, and "plain text" and K1 add no keys, while
    // k3 from the [a] block joins A's keys. The full section list is 9 characters before the final
    // NUL, so size 10 just fits. A list that does not fit returns size - 2 and ends in two NULs:
    // size 6 gives "A\0Bb\0\0" and 4.
    struct Case {
        const char* section; // null lists sections
        unsigned size;
        unsigned count;
        std::string bytes;
    } cases[] = {
        {nullptr, 100, 9, "A\0Bb\0Ccc\0\0"s},
        {nullptr, 10, 9, "A\0Bb\0Ccc\0\0"s},
        {nullptr, 9, 7, "A\0Bb\0Cc\0\0"s},
        {nullptr, 6, 4, "A\0Bb\0\0"s},
        {nullptr, 5, 3, "A\0B\0\0"s},
        {nullptr, 3, 1, "A\0\0"s},
        {nullptr, 2, 0, "\0\0"s},
        {"a", 100, 9, "k1\0k2\0k3\0\0"s},
        {"A", 8, 6, "k1\0k2\0\0\0"s},
        {"A", 7, 5, "k1\0k2\0\0"s},
        {"Bb", 100, 0, "\0\0"s},
        {"Missing", 100, 0, "\0\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.section, c.size, c.bytes.size()), std::make_pair(c.count, c.bytes))
            << (c.section ? c.section : "(sections)") << " size " << c.size;
}

TEST_F(Profile, ReadsSignedLeadingIntegers) {
    WriteFile(ini, "[N]\nplain=42\nneg=-42abc\nplus=+17\nword=abc\nempty=\nwrap=4294967295\n"
                   "spaced=  7  \nquoted=\"12\"\nhex=0x10\nminus=-\n");
    // A value is read as a leading signed decimal after trimming and quote removal. "-42abc" is
    // -42, "0x10" stops at x and gives 0, an empty value gives the default, and 4294967295 wraps
    // to -1.
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"plain", 42}, {"neg", -42}, {"plus", 17},   {"word", 0},
                 {"empty", 99}, {"wrap", -1}, {"spaced", 7},  {"quoted", 12},
                 {"hex", 0},    {"minus", 0}, {"missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::GetPrivateProfileInt("N", c.key, 99, ini.c_str()), c.expected) << c.key;
    EXPECT_EQ(platform::GetPrivateProfileInt("Nope", "plain", -5, ini.c_str()), -5);
    EXPECT_EQ(platform::GetPrivateProfileInt("N", "plain", -5, tmp.file("none.ini").c_str()), -5);
}

const char* const kEditable = "; settings\r\n"
                              "[A]\r\n"
                              "one = 1\r\n"
                              "; about two\r\n"
                              "two=2\r\n"
                              "\r\n"
                              "[B]\r\n"
                              "x=1\r\n";

TEST_F(Profile, WritesKeepTheOtherLines) {
    // A changed line is rewritten as key=value in the file's spelling of the key, and every other
    // line keeps its bytes. A new key follows the section's last key line, before its blank line;
    // a new section goes at the end. Deleting a section takes its lines up to the next header,
    // comments and blank lines included. A null key deletes even when a value is given. Deleting
    // something missing, or writing the same value, leaves the bytes as they were and still
    // succeeds.
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"change", "A", "two", "22",
         "; settings\r\n[A]\r\none = 1\r\n; about two\r\ntwo=22\r\n\r\n[B]\r\nx=1\r\n"},
        {"change keeps the file's spelling", "a", "ONE", "x",
         "; settings\r\n[A]\r\none=x\r\n; about two\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n"},
        {"new key after the last key", "A", "three", "3",
         "; settings\r\n[A]\r\none = 1\r\n; about two\r\ntwo=2\r\nthree=3\r\n\r\n[B]\r\nx=1\r\n"},
        {"new key in the last section", "B", "y", "2",
         "; settings\r\n[A]\r\none = 1\r\n; about two\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\ny=2\r\n"},
        {"new section", "C", "k", "v",
         "; settings\r\n[A]\r\none = 1\r\n; about "
         "two\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n[C]\r\nk=v\r\n"},
        {"quotes written as given", "B", "x", "\" q \"",
         "; settings\r\n[A]\r\none = 1\r\n; about two\r\ntwo=2\r\n\r\n[B]\r\nx=\" q \"\r\n"},
        {"delete key", "A", "one", nullptr,
         "; settings\r\n[A]\r\n; about two\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n"},
        {"delete section", "A", nullptr, nullptr, "; settings\r\n[B]\r\nx=1\r\n"},
        {"delete last section", "b", nullptr, "ignored",
         "; settings\r\n[A]\r\none = 1\r\n; about two\r\ntwo=2\r\n\r\n"},
        {"delete missing key", "A", "none", nullptr, kEditable},
        {"delete missing section", "Z", nullptr, nullptr, kEditable},
        {"same value again", "B", "x", "1", kEditable},
    };
    for (const Case& c : cases) {
        WriteFile(ini, kEditable);
        EXPECT_TRUE(Write(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(ReadFile(ini), c.expected) << c.what;
        // Only writes that set a value can be read back.
        if (c.key && c.value) {
            EXPECT_NE(Get(c.section, c.key, "<missing>"), "<missing>") << c.what;
        }
    }
}

TEST_F(Profile, WritesFollowTheFilesLineEnds) {
    // New and empty files get CR LF. Otherwise, in these cases, an added line takes the end of the
    // line before it, and a last line without an end gets one first. When the section has no key,
    // the new key goes right after the header.
    struct Case {
        const char* what;
        std::string before; // "-" for no file
        std::string after;
    } cases[] = {
        {"new file gets CR LF", "-", "[S]\r\nk=v\r\n"},
        {"empty file", "", "[S]\r\nk=v\r\n"},
        {"LF file", "[S]\na=1\n", "[S]\na=1\nk=v\n"},
        {"no final line end", "[S]\na=1", "[S]\na=1\nk=v\n"},
        {"no final line end, new section", "[T]\r\na=1", "[T]\r\na=1\r\n[S]\r\nk=v\r\n"},
        {"mixed lines keep their own", "[S]\na=1\r\nb=2\n\n[T]\r\n",
         "[S]\na=1\r\nb=2\nk=v\n\n[T]\r\n"},
        {"section without keys", "[S]\r\n; note\r\n\r\n", "[S]\r\nk=v\r\n; note\r\n\r\n"},
        {"UTF-8 mark before the first section", "\xEF\xBB\xBF[S]\na=1\n",
         "\xEF\xBB\xBF[S]\na=1\nk=v\n"},
    };
    for (const Case& c : cases) {
        fs::remove(ini);
        if (c.before != "-")
            WriteFile(ini, c.before);
        EXPECT_TRUE(Write("S", "k", "v")) << c.what;
        EXPECT_EQ(ReadFile(ini), c.after) << c.what;
        EXPECT_EQ(Get("S", "k"), "v") << c.what;
    }
}

// Files as the driver and the other programs that share them may leave them, odd bytes and
// all: file bytes, then reads (a null key lists the section's
// keys, a null section the sections), then one write and the bytes it leaves.
TEST_F(Profile, OddBytesReadAndWriteAsOnWindows) {
    struct Read {
        const char* section;
        const char* key;
        std::string result;
    };
    // A CR alone ends a line, even inside a CR LF file. A NUL ends what reading sees of its line,
    // so after a NUL at a line's start "[U]" is no header and c=3 stays in S; "[S\0junk]" reads as
    // S. Writes keep all these bytes and touch only their own line.
    struct Case {
        const char* what;
        std::string before;
        std::vector<Read> reads;
        std::string sectionLines; // of [S]
        const char *section, *key, *value;
        std::string after;
    } cases[] = {
        {"CR-only file",
         "[S]\ra=1\rb=2\r[T]\rt=3\r"s,
         {{"S", "a", "1"}, {"S", "b", "2"}, {"T", "t", "3"}, {nullptr, nullptr, "S\0T\0"s}},
         "a=1\0b=2\0"s,
         "S",
         "c",
         "4",
         "[S]\ra=1\rb=2\rc=4\r[T]\rt=3\r"s},
        {"stray CR inside a CRLF file",
         "[S]\r\na=1\rb=2\r\n"s,
         {{"S", "a", "1"}, {"S", "b", "2"}, {"S", nullptr, "a\0b\0"s}},
         "a=1\0b=2\0"s,
         "S",
         "b",
         "3",
         "[S]\r\na=1\rb=3\r\n"s},
        {"NUL inside a key line",
         "[S]\r\na=1\0junk=9\r\nb=2\r\n"s,
         {{"S", "a", "1"}, {"S", "junk", "<none>"}, {"S", nullptr, "a\0b\0"s}},
         "a=1\0b=2\0"s,
         "S",
         "b",
         "3",
         "[S]\r\na=1\0junk=9\r\nb=3\r\n"s},
        {"NUL at the start of a line",
         "[S]\r\n\0x=9\r\nb=2\r\n\0[U]\r\nc=3\r\n[T]\r\nt=1\r\n"s,
         {{"S", "x", "<none>"},
          {"S", "c", "3"},
          {"S", nullptr, "b\0c\0"s},
          {nullptr, nullptr, "S\0T\0"s}},
         "b=2\0c=3\0"s,
         "S",
         "d",
         "4",
         "[S]\r\n\0x=9\r\nb=2\r\n\0[U]\r\nc=3\r\nd=4\r\n[T]\r\nt=1\r\n"s},
        {"NUL inside a section name",
         "[S\0junk]\r\na=1\r\n[T\0]\r\n"s,
         {{"S", "a", "1"}, {nullptr, nullptr, "S\0T\0"s}},
         "a=1\0"s,
         "T",
         "t",
         "2",
         "[S\0junk]\r\na=1\r\n[T\0]\r\nt=2\r\n"s},
        {"NUL inside a text line",
         "[S]\r\nnote\0hidden\r\na=1\r\n"s,
         {{"S", "a", "1"}},
         "note\0a=1\0"s,
         "S",
         "a",
         "2",
         "[S]\r\nnote\0hidden\r\na=2\r\n"s},
        {"new section right after the last line",
         "[S]\r\na=1\r\n"s,
         {{nullptr, nullptr, "S\0"s}},
         "a=1\0"s,
         "N",
         "k",
         "v",
         "[S]\r\na=1\r\n[N]\r\nk=v\r\n"s},
        {"new section after a file without a line end",
         "; only a comment"s,
         {{nullptr, nullptr, ""}},
         "",
         "N",
         "k",
         "v",
         "; only a comment\r\n[N]\r\nk=v\r\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ini, c.before);
        for (const Read& r : c.reads) {
            EXPECT_EQ(Get(r.section, r.key), r.result)
                << (r.section ? r.section : "(sections)") << "/" << (r.key ? r.key : "(keys)");
        }
        char lines[256];
        // The count covers every entry's NUL but not the final one.
        unsigned n = platform::GetPrivateProfileSection("S", lines, sizeof lines, ini.c_str());
        EXPECT_EQ(std::string(lines, n), c.sectionLines);
        EXPECT_TRUE(Write(c.section, c.key, c.value));
        EXPECT_EQ(ReadFile(ini), c.after);
        EXPECT_EQ(Get(c.section, c.key), c.value);
    }
}

TEST_F(Profile, DuplicatesReadTheFirstAndDeleteAll) {
    // The second [s] block is part of S: z is found there, a key delete removes k from both
    // blocks, and a section delete removes both blocks.
    WriteFile(ini, "[S]\nk=1\n[T]\nt=1\n[s]\nK=2\nz=3\n");
    EXPECT_TRUE(Write("S", "k", "changed"));
    EXPECT_EQ(ReadFile(ini), "[S]\nk=changed\n[T]\nt=1\n[s]\nK=2\nz=3\n");
    EXPECT_TRUE(Write("S", "z", "4")); // the key lives in the second block
    EXPECT_EQ(Get("S", "z"), "4");
    EXPECT_TRUE(Write("S", "k", nullptr));
    EXPECT_EQ(Get("S", "k", "gone"), "gone");
    EXPECT_TRUE(Write("S", nullptr, nullptr));
    EXPECT_EQ(ReadFile(ini), "[T]\nt=1\n");
}

TEST_F(Profile, RefusesWhatWouldNotReadBack) {
    WriteFile(ini, kEditable);
    // Each case has a CR or LF, or a name that would read back as something else. That means ']'
    // in a section, '=' in a key, a key starting with '[' or ';' after blanks, or a blank key; a
    // null section with a key is refused too.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "two", "2\r\n[Evil]\r\nx=1"},
        {"A", "two", "line\nbreak"},
        {"A", "two", "cr\ronly"},
        {"A", "new\nkey", "v"},
        {"A", "new\rkey", nullptr},
        {"A\r\n[B]", "k", "v"},
        {"A\n", nullptr, nullptr},
        {"A]x", "k", "v"},
        {"A", "k=x", "v"},
        {"A", "[x", "v"},
        {"A", ";x", "v"},
        {"A", "\v[x", "v"}, // blanks that reading drops count as blanks
        {"A", "\f;x", "v"},
        {"A", "  ", "v"},
        {nullptr, "k", "v"},
    };
    struct stat before;
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    for (const Case& c : cases)
        EXPECT_FALSE(Write(c.section, c.key, c.value)) << (c.key ? c.key : "(null)");
    struct stat after;
    ASSERT_EQ(stat(ini.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(ini), kEditable);
    // An unchanged inode shows the refused writes did not even rewrite the file.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";

    ini = tmp.file("new.ini").string();
    EXPECT_FALSE(Write("S", "k", "a\nb"));
    // A refused write does not create the file either.
    EXPECT_FALSE(fs::exists(ini));
}

TEST_F(Profile, ReadOnlyFileRefusesTheWriteAndKeepsItsValues) {
    WriteFile(ini, kEditable);
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    // The read-only file makes the write fail. The checks after it show the value was not kept in
    // memory and the folder holds no temporary file.
    EXPECT_FALSE(Write("A", "two", "changed"));
    EXPECT_EQ(ReadFile(ini), kEditable);
    EXPECT_EQ(Get("A", "two"), "2") << "the refused value is not served from memory either";
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"test.ini"});
}

TEST_F(Profile, ReplacesTheFileAtomically) {
    WriteFile(ini, kEditable);
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    // Each write puts a new file in place (freed inodes may come back a write later, so each is
    // compared with the one just before).
    struct stat before;
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    // Each pass writes a new value, so every write replaces the file and carries its 0640 mode
    // over to the new one.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Write("A", "n", std::to_string(i).c_str()));
        struct stat after;
        ASSERT_EQ(stat(ini.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
        EXPECT_EQ(after.st_mode & 0777, 0640u);
        before = after;
    }
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"test.ini"});
}

// A write that cannot finish (here: the file-size limit) leaves the old file as it was and no
// temporary file behind.
TEST_F(Profile, FailedWriteKeepsTheOldFile) {
    std::string big(200, 'v');
    WriteFile(ini, kEditable);
    {
        // The 200-byte value makes the new file larger than the limit set here, so the write fails
        // part way.
        kxtest::FileSizeLimit limit(64);
        EXPECT_FALSE(Write("A", "big", big.c_str()));
    }
    EXPECT_EQ(ReadFile(ini), kEditable);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"test.ini"});
    EXPECT_EQ(Get("A", "big", "none"), "none");

    // A path that is not a readable file is not replaced by a new one.
    fs::create_directory(tmp.file("folder.ini"));
    ini = tmp.file("folder.ini").string();
    EXPECT_FALSE(Write("A", "k", "v"));
    EXPECT_TRUE(fs::is_directory(ini));
    // A path below a regular file can be neither read nor written.
    ini = tmp.file("test.ini/below.ini").string();
    EXPECT_FALSE(Write("A", "k", "v"));
    EXPECT_EQ(Get("A", "k", "none"), "none");
}

TEST_F(Profile, WritesThroughASymbolicLink) {
    fs::create_directory(tmp.file("real"));
    WriteFile(tmp.file("real/target.ini"), "[A]\r\nk=1\r\n");
    fs::create_symlink(tmp.file("real/target.ini"), tmp.file("link.ini"));
    ini = tmp.file("link.ini").string();
    ASSERT_TRUE(Write("A", "k", "2"));
    // The write goes to the link's target, and the link stays a link.
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(ReadFile(tmp.file("real/target.ini")), "[A]\r\nk=2\r\n");
}

TEST_F(Profile, SeesOutsideChanges) {
    WriteFile(ini, "[S]\nk=old\n");
    ASSERT_EQ(Get("S", "k"), "old");

    // Same size, same inode, newer modification time.
    WriteFile(ini, "[S]\nk=new\n");
    // Moving the modification time forward is the only sign of the change, since size and inode
    // stay the same.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), times, 0), 0);
    EXPECT_EQ(Get("S", "k"), "new");

    // Replaced by rename with the same size and the old modification time put back.
    struct stat st;
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    WriteFile(tmp.file("other"), "[S]\nk=bak\n");
    // Same size and modification time as the file it replaces; only the new inode tells them
    // apart.
    struct timespec same[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, tmp.file("other").c_str(), same, 0), 0);
    fs::rename(tmp.file("other"), ini);
    EXPECT_EQ(Get("S", "k"), "bak");

    // Our write starts from the file as it is now, not from what was read before.
    WriteFile(ini, "[S]\nk=bak\noutside=1\n");
    ASSERT_TRUE(Write("S", "mine", "2"));
    EXPECT_EQ(ReadFile(ini), "[S]\nk=bak\noutside=1\nmine=2\n");
    EXPECT_EQ(Get("S", "mine"), "2");

    fs::remove(ini);
    // A removed file reads as missing, not from what was read before.
    EXPECT_EQ(Get("S", "k", "gone"), "gone");
}

// Two processes (the manager and matrelay) writing one file lose none of each other's keys.
TEST_F(Profile, ConcurrentWritersLoseNothing) {
    WriteFile(ini, "[S]\r\n");
    constexpr int kKeys = 40;
    // Both processes add 40 keys each to the same file, with names that differ by prefix and
    // number.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    bool ok = true;
    for (int i = 0; i < kKeys; ++i)
        ok = Write("S", (std::string(who) + std::to_string(i)).c_str(), "1") && ok;
    if (child == 0)
        _exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<char> keys(8192);
    unsigned n =
        platform::GetPrivateProfileString("S", nullptr, "", keys.data(), 8192, ini.c_str());
    // Each listed name ends in a NUL, so 80 NULs means all 80 keys survived.
    EXPECT_EQ(std::count(keys.begin(), keys.begin() + n, '\0'), 2 * kKeys);
}

TEST_F(Profile, BareNamesMeanTheWindowsDirectory) {
    WriteFile(tmp.file("Korvex5.ini"), "[Status]\nRunning=1\n");
    // A name without a folder is looked up in KORVEX_WINDIR without regard to case; korvex6.ini
    // does not exist, so it gives the default.
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"Korvex5.ini", 1}, {"KORVEX5.INI", 1}, {"korvex5.ini", 1}, {"korvex6.ini", -42}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::GetPrivateProfileInt("Status", "Running", -42, c.name), c.expected)
            << c.name;

    // Writing through another spelling keeps the existing file's name, while a new file is created
    // with the spelling given.
    EXPECT_TRUE(platform::WritePrivateProfileString("Status", "Running", "0", "KORVEX5.INI"));
    EXPECT_EQ(ReadFile(tmp.file("Korvex5.ini")), "[Status]\nRunning=0\n");
    EXPECT_TRUE(platform::WritePrivateProfileString("S", "k", "v", "NewFile.INI"));
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"Korvex5.ini", "NewFile.INI"}));
    EXPECT_EQ(platform::ResolveProfilePath("newfile.ini"), tmp.str() + "NewFile.INI");
    EXPECT_EQ(platform::GetProfileString("s", "K", "d", "NEWFILE.ini"), "v");

    // A file that appears under another spelling after a read of the missing one is found.
    EXPECT_EQ(platform::GetProfileString("X", "y", "none", "LATE.INI"), "none");
    // The earlier miss is not remembered: a file that later appears under another case is found.
    WriteFile(tmp.file("late.ini"), "[X]\ny=here\n");
    EXPECT_EQ(platform::GetProfileString("X", "y", "none", "LATE.INI"), "here");

    // Another Windows directory, another file.
    TempDir other;
    ScopedEnv moved("KORVEX_WINDIR", other.str());
    // The same name under another KORVEX_WINDIR finds no file there.
    EXPECT_EQ(platform::GetPrivateProfileInt("Status", "Running", -42, "KORVEX5.INI"), -42);
}

TEST_F(Profile, ReadsAndWritesWholeSections) {
    WriteFile(ini, "[A]\r\none = \"1\" \r\n; note\r\ntext line\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n");
    char buffer[64];
    // Lines come back with the blanks around '=' and at the ends removed but quotes kept. Comments
    // and blank lines are dropped, and other text lines are kept.
    unsigned n = platform::GetPrivateProfileSection("a", buffer, sizeof buffer, ini.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), "one=\"1\"\0text line\0two=2\0\0"s);
    // one="1" and its NUL take 8 bytes. The next entry does not fit in 10, so the result is size -
    // 2 and the rest is NUL.
    n = platform::GetPrivateProfileSection("A", buffer, 10, ini.c_str());
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::string(buffer, 10), "one=\"1\"\0\0\0"s);
    n = platform::GetPrivateProfileSection("Missing", buffer, sizeof buffer, ini.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], '\0');

    // Written entries stand verbatim, "m = 2" included, and replace the old lines up to the blank
    // line before [B]. "\0" leaves an empty section, and null data deletes it.
    struct Case {
        const char* what;
        const char* section;
        std::string data; // "-" for null
        std::string expected;
    } cases[] = {
        {"replace", "A", "n=1\0m = 2\0\0"s, "[A]\r\nn=1\r\nm = 2\r\n\r\n[B]\r\nx=1\r\n"},
        {"empty", "A", "\0"s, "[A]\r\n\r\n[B]\r\nx=1\r\n"},
        {"last section", "b", "y=2\0\0"s,
         "[A]\r\none = \"1\" \r\n; note\r\ntext line\r\ntwo=2\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section", "C", "c=3\0\0"s,
         "[A]\r\none = \"1\" \r\n; note\r\ntext "
         "line\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n[C]\r\nc=3\r\n"},
        {"null data deletes", "A", "-", "[B]\r\nx=1\r\n"},
    };
    for (const Case& c : cases) {
        WriteFile(ini, "[A]\r\none = \"1\" \r\n; note\r\ntext line\r\ntwo=2\r\n\r\n[B]\r\nx=1\r\n");
        EXPECT_TRUE(platform::WritePrivateProfileSection(
            c.section, c.data == "-" ? nullptr : c.data.c_str(), ini.c_str()))
            << c.what;
        EXPECT_EQ(ReadFile(ini), c.expected) << c.what;
    }

    WriteFile(ini, "[A]\nk=1\n[B]\n[a]\nk=2\nj=3\n");
    // Writing a section also drops the later [a] block of the same name.
    EXPECT_TRUE(platform::WritePrivateProfileSection("A", "k=9\0\0", ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[A]\nk=9\n[B]\n");

    // An entry with LF, an entry that looks like a header or one with CR is refused, as is a
    // section name with LF, and the file stays as it was.
    for (std::string bad : {"k=1\0x=a\nb\0\0"s, "k=1\0[B]\0\0"s, "k=\r\0\0"s})
        EXPECT_FALSE(platform::WritePrivateProfileSection("A", bad.c_str(), ini.c_str()));
    EXPECT_FALSE(platform::WritePrivateProfileSection("A\n", "k=1\0\0", ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[A]\nk=9\n[B]\n");
}

TEST_F(Profile, WriteBatchRewritesEachFileOnceAtItsEnd) {
    WriteFile(ini, "[S]\r\na=1\r\n");
    std::string other = tmp.file("other.ini").string();
    std::string unreachable = tmp.file("missing/x.ini").string();
    {
        // Writes in a batch wait for the outer batch. The inner batch ending flushes nothing, as
        // the disk check below shows.
        platform::ProfileWriteBatch batch;
        EXPECT_TRUE(Write("S", "b", "2"));
        {
            platform::ProfileWriteBatch inner;
            EXPECT_TRUE(Write("S", "a", "9"));
            EXPECT_TRUE(Write("T", "t", "1"));
        }
        EXPECT_TRUE(Write("T", "gone", "x"));
        EXPECT_TRUE(Write("T", "gone", nullptr));
        EXPECT_TRUE(platform::WritePrivateProfileString("S", "x", "1", other.c_str()));
        // The batch's reads see its writes; the disk sees nothing yet.
        EXPECT_EQ(Get("S", "a"), "9");
        EXPECT_EQ(Get("T", "gone"), "<none>");
        EXPECT_EQ(ReadFile(ini), "[S]\r\na=1\r\n");
        EXPECT_FALSE(fs::exists(other));
        // Another program writes meanwhile: its change stays.
        WriteFile(ini, "[S]\r\na=1\r\nc=3\r\n");
        EXPECT_TRUE(platform::WritePrivateProfileString("S", "y", "1", unreachable.c_str()));
        // Commit merges into the file as it is now, keeping the outside c=3. It returns false
        // because the path under a missing folder could not be written. The next Commit, after
        // more writes, succeeds.
        EXPECT_FALSE(batch.Commit()) << "a file that could not be written is reported";
        EXPECT_EQ(ReadFile(ini), "[S]\r\na=9\r\nc=3\r\nb=2\r\n[T]\r\nt=1\r\n");
        EXPECT_TRUE(Write("S", "late", "1"));
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadFile(ini), "[S]\r\na=9\r\nc=3\r\nb=2\r\nlate=1\r\n[T]\r\nt=1\r\n");
    EXPECT_EQ(ReadFile(other), "[S]\r\nx=1\r\n");
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"other.ini", "test.ini"}));
}

TEST_F(Profile, AllNullFlushes) {
    WriteFile(ini, "[S]\nk=1\n");
    EXPECT_EQ(Get("S", "k"), "1");
    // All-null writes only flush; the file keeps its bytes and the value reads the same.
    EXPECT_TRUE(Write(nullptr, nullptr, nullptr));
    EXPECT_TRUE(platform::WritePrivateProfileSection(nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(ReadFile(ini), "[S]\nk=1\n");
    EXPECT_EQ(Get("S", "k"), "1");
    // Data with a null section, or any write without a file name, is refused.
    EXPECT_FALSE(platform::WritePrivateProfileSection(nullptr, "k=1\0\0", ini.c_str()));
    EXPECT_FALSE(platform::WritePrivateProfileString("S", "k", "v", nullptr));
}

} // namespace

// A bulk read checks each file once; our own writes show at once, outside ones after the batch.
TEST_F(Profile, ReadBatchChecksEachFileOnce) {
    WriteFile(ini, "[S]\nk=old\n");
    {
        // Inside a read batch each file is checked once, so the newer modification time goes
        // unseen until a write reads the disk again.
        platform::ProfileReadBatch batch;
        ASSERT_EQ(Get("S", "k"), "old");
        WriteFile(ini, "[S]\nk=new\n");
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 10;
        ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), times, 0), 0);
        EXPECT_EQ(Get("S", "k"), "old");
        // A write inside the batch starts from the file as it is on disk.
        ASSERT_TRUE(Write("S", "mine", "1"));
        EXPECT_EQ(ReadFile(ini), "[S]\nk=new\nmine=1\n");
        EXPECT_EQ(Get("S", "k"), "new");
    }
    WriteFile(ini, "[S]\nk=after\nmine=1\n");
    EXPECT_EQ(Get("S", "k"), "after");
}
