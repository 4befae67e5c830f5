// Firmware files, parameter files and update descriptions are checked whole before a download.
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "laser/KX_IntelHex.h"
#include "laser/KX_ParamFile.h"
#include "laser/KX_Trans.h"
#include "laser/KX_UpdateDescription.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Bytes = std::vector<unsigned char>;

// One row of the Intel HEX line table: the line as read, the expected fault, and for accepted
// lines the kind, record type, 16-bit address field and data bytes the parser must produce.
struct HexCase {
    const char* line;
    // KX_ParseHexLine returns an empty string for a good line, so a non-empty fault here is
    // searched for as a substring of the returned message rather than compared whole.
    const char* fault; // "" for a good or skipped line; else a word of the fault
    KX_HexLine::Kind kind;
    uint8_t type;
    uint16_t address;
    Bytes data;
};

// Checksums follow Intel HEX: the two's complement of the byte sum; for ":020000040001F9" the
// bytes 02 00 00 04 00 01 sum to 7, and 0x100 - 7 gives 0xF9. Rows flip one digit or length to
// reach each fault.
TEST(IntelHex, LinesAreCheckedBeforeUse) {
    const HexCase cases[] = {
        {":10123400000102030405060708090A0B0C0D0E0F32",
         "",
         KX_HexLine::Record,
         0,
         0x1234,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {":020000040001F9", "", KX_HexLine::Record, 4, 0, {0, 1}},
        {":020000021000EC", "", KX_HexLine::Record, 2, 0, {0x10, 0}},
        {":00000001FF\r", "", KX_HexLine::Record, 1, 0, {}},
        {":0400000500010203F1", "", KX_HexLine::Record, 5, 0, {0, 1, 2, 3}},
        {"; a comment line", "", KX_HexLine::Skipped, 0, 0, {}},
        {"", "", KX_HexLine::Skipped, 0, 0, {}},
        {":00000001FE", "check sum", KX_HexLine::Skipped, 0, 0, {}},
        {":10123400000102030405060708090A0B0C0D0E0F33", "check sum", KX_HexLine::Skipped, 0, 0, {}},
        {":0G000001FF", "hex digit", KX_HexLine::Skipped, 0, 0, {}},
        {":02000000AA", "byte count", KX_HexLine::Skipped, 0, 0, {}},
        {":01000000AA", "byte count", KX_HexLine::Skipped, 0, 0, {}},
        {":00000006FA", "record type", KX_HexLine::Skipped, 0, 0, {}},
        {":0100000200FD", "two data bytes", KX_HexLine::Skipped, 0, 0, {}},
        {":00000001FFF", "odd", KX_HexLine::Skipped, 0, 0, {}},
        {":000000", "short", KX_HexLine::Skipped, 0, 0, {}},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.line);
        KX_HexLine line;
        // The parser fills `line` and reports problems through the returned text instead of
        // throwing, so each damaged row can be checked without a try block.
        std::string fault = KX_ParseHexLine(c.line, line);
        // For faulty rows only the message is checked; the contents of `line` are left unspecified
        // after a fault.
        if (*c.fault) {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
            continue;
        }
        EXPECT_EQ(fault, "");
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.type, c.type);
        EXPECT_EQ(line.address, c.address);
        EXPECT_EQ(line.data, c.data);
    }
}

// KX_HexToInt reads exactly the number of digits asked for, so "10" with one digit gives 1.
// KX_ParseHexRecord rewrites the string in place and returns the byte count it now holds.
TEST(IntelHex, HexToIntAndRecordInPlace) {
    EXPECT_EQ(KX_HexToInt("1234", 4), 0x1234u);
    EXPECT_EQ(KX_HexToInt("aBcD", 4), 0xABCDu);
    EXPECT_EQ(KX_HexToInt("10", 1), 1u); // only the digits asked for

    // Checksum: 03+12+34+00+01+02+03 is 0x4F, and 0x100 - 0x4F gives 0xB1. The rewritten string
    // starts with the address 0x1234 as four little-endian bytes 34 12 00 00, then the three data
    // bytes, seven in all.
    std::string data = ":03123400010203B1";
    EXPECT_EQ(KX_ParseHexRecord(data), 7);
    EXPECT_EQ(data, std::string("\x34\x12\x00\x00\x01\x02\x03", 7));
    std::string base = ":020000040001F9";
    EXPECT_EQ(KX_ParseHexRecord(base), 4);
    std::string end = ":00000001FF";
    EXPECT_EQ(KX_ParseHexRecord(end), 3);
    // The same record with a checksum one too high returns 0 and leaves the string untouched.
    std::string damaged = ":03123400010203B2";
    EXPECT_EQ(KX_ParseHexRecord(damaged), 0);
    EXPECT_EQ(damaged, ":03123400010203B2");
}

// The linear address record 0x0001 sets the upper half to 0x10000, and the segment record 0x1000
// times 16 gives the same base. The data record at 0x1234 therefore lands at 0x11234 both times.
TEST(IntelHex, BaseAddressesApplyToFollowingRecordsOfTheFile) {
    const std::string file = ":020000040001F9\r\n"
                             ":10123400000102030405060708090A0B0C0D0E0F32\r\n"
                             ":020000021000EC\n"
                             ":03123400010203B1\n"
                             ":00000001FF\n";
    KX_HexFile hex = KX_HexFile::Parse(file, "DSPX.HEX");
    ASSERT_EQ(hex.GetRecords().size(), 2u);
    // Bytes() of a record is its full address in little-endian order followed by its data:
    // 0x00011234 gives 34 12 01 00.
    Bytes first = hex.GetRecords()[0].Bytes();
    Bytes expected = {0x34, 0x12, 0x01, 0x00};
    for (unsigned char b = 0; b < 16; ++b)
        expected.push_back(b);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(hex.GetRecords()[1].address, 0x10000u + 0x1234u);
    // endOffset is the offset just past the record's own line. The last record ends where the
    // end-of-file line starts, and GetLength counts every character of the file.
    EXPECT_EQ(hex.GetRecords()[1].endOffset, file.size() - std::string(":00000001FF\n").size());
    EXPECT_EQ(hex.GetLength(), file.size());
}

TEST(IntelHex, DamagedFileNamesFileAndLine) {
    const std::string file = ":020000040001F9\n"
                             "; notes are skipped\n"
                             ":03123400010203B2\n";
    try {
        KX_HexFile::Parse(file, "dir/DSPY.HEX");
        FAIL() << "a damaged line was taken";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kFirmwareFileDamaged);
        EXPECT_EQ(e.GetKey(), "E_DOWNLOAD_FAILED");
        EXPECT_NE(e.GetDetail().find("dir/DSPY.HEX, line 3"), std::string::npos) << e.GetDetail();
    }
    try {
        // A file that cannot be opened gets its own code, so it is never confused with a damaged
        // one.
        KX_HexFile::Load("/nonexistent/DSPX.HEX");
        FAIL() << "a missing file was read";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kFirmwareFileOpen);
    }
}

// One row of the parameter line table. `has` tells whether the line carries a command at all;
// comments, blanks and unknown or incomplete forms carry none and raise no fault.
struct ParamCase {
    const char* line;
    bool has;
    const char* fault;
    KX_ParamCommand::Kind kind;
    uint8_t id;
    uint32_t value;
};

TEST(ParamFile, LinesAreCheckedBeforeUse) {
    const ParamCase cases[] = {
        {"PS12,300 @ the lens", true, "", KX_ParamCommand::SetParam, 12, 300},
        {"ps7,-5", true, "", KX_ParamCommand::SetParam, 7, 0xFFFFFFFBu},
        {"PS255,4294967295\r", true, "", KX_ParamCommand::SetParam, 255, 0xFFFFFFFFu},
        {"FR", true, "", KX_ParamCommand::EndDownload, 0, 0},
        {"fr @ flash", true, "", KX_ParamCommand::EndDownload, 0, 0},
        {"@PS12,300", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"PS,12,300", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"PS12,", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"PS12", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"XY12,3", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"   ", false, "", KX_ParamCommand::SetParam, 0, 0},
        {"PS12,abc", false, "value", KX_ParamCommand::SetParam, 0, 0},
        {"PS12,300x", false, "value", KX_ParamCommand::SetParam, 0, 0},
        {"PS12,4294967296", false, "value", KX_ParamCommand::SetParam, 0, 0},
        {"PSab,3", false, "id", KX_ParamCommand::SetParam, 0, 0},
        {"PS256,3", false, "id", KX_ParamCommand::SetParam, 0, 0},
        {"PS12,+-4", false, "value", KX_ParamCommand::SetParam, 0, 0},
        {"PS+-1,4", false, "id", KX_ParamCommand::SetParam, 0, 0},
        {"PS+1,+4", true, "", KX_ParamCommand::SetParam, 1, 4},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.line);
        KX_ParamCommand command;
        // Starting `has` at true shows that the parser itself clears it for lines without a
        // command.
        bool has = true;
        std::string fault = KX_ParseParamLine(c.line, command, has);
        if (*c.fault) {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
            continue;
        }
        EXPECT_EQ(fault, "");
        EXPECT_EQ(has, c.has);
        if (!c.has)
            continue;
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.id, c.id);
        EXPECT_EQ(command.value, c.value);
    }
}

// The header comment and the blank line add no commands, so the file yields PS1, PS2 and FR. A bad
// value throws and names the file and its second line.
TEST(ParamFile, RefusedValueStopsTheFileAndNamesTheLine) {
    KX_ParamFile good = KX_ParamFile::Parse("@ header\nPS1,10\n\nPS2,20\nFR\n", "P.FRM");
    ASSERT_EQ(good.GetCommands().size(), 3u);
    EXPECT_EQ(good.GetCommands()[1].id, 2);
    EXPECT_EQ(good.GetCommands()[2].kind, KX_ParamCommand::EndDownload);
    try {
        KX_ParamFile::Parse("PS1,10\nPS12,abc\n", "P.FRM");
        FAIL() << "a value that is no number was taken";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kFirmwareFileDamaged);
        EXPECT_NE(e.GetDetail().find("P.FRM, line 2"), std::string::npos) << e.GetDetail();
    }
}

// Names are matched against the folder without regard to case, with either slash as separator. A
// missing file or an empty name still resolves beneath the folder. Absolute paths, drive letters,
// climbing out with "..", and a name that fits two files differing only in case are refused.
TEST(UpdateDescription, NamesStayInsideTheFolderAndMatchWithoutCase) {
    kxtest::TempDir dir;
    std::filesystem::create_directory(dir.file("Sub"));
    kxtest::WriteFile(dir.file("dspx.hex"), "");
    kxtest::WriteFile(dir.file("Sub/Param.frm"), "");
    kxtest::WriteFile(dir.file("dup.hex"), "");
    kxtest::WriteFile(dir.file("DUP.HEX"), "");
    const std::string folder = dir.str();
    struct {
        const char* name;
        const char* found; // relative to the folder; null: refused
    } cases[] = {
        {"DSPX.HEX", "dspx.hex"},           {"SUB\\PARAM.FRM", "Sub/Param.frm"},
        {"SUB/PARAM.FRM", "Sub/Param.frm"}, {".\\DSPX.HEX", "dspx.hex"},
        {"MISSING.HEX", "MISSING.HEX"},     {"", ""},
        {"/etc/passwd", nullptr},           {"\\WINDOWS\\X.HEX", nullptr},
        {"C:\\FW\\X.HEX", nullptr},         {"..\\X.HEX", nullptr},
        {"SUB/../../X.HEX", nullptr},       {"DUP.HEX", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.found) {
            try {
                KX_UpdateDescription::Resolve(folder, c.name);
                ADD_FAILURE() << "name was taken";
            } catch (const KX_Exception& e) {
                EXPECT_EQ(e.GetCode(), kx_code::kRefusedName);
            }
            continue;
        }
        EXPECT_EQ(KX_UpdateDescription::Resolve(folder, c.name), folder + c.found);
    }
}

// Names come back upper-cased, and a key missing inside the count yields an empty name. Without
// StartAddress the default "0x10000" applies, and a description file that does not exist gives a
// count of 0.
TEST(UpdateDescription, ReadsTheListUpperCasedWithDefaults) {
    kxtest::TempDir dir;
    kxtest::WriteFile(dir.file("Update2.kvu"),
                      "[Firmware]\nFilecount=3\nFile[0]=dspx.hex\nFile[2]=param.frm\n");
    KX_UpdateDescription d = KX_UpdateDescription::Load(dir.file("Update2.kvu").string());
    EXPECT_EQ(d.GetFolder(), dir.str());
    EXPECT_EQ(d.GetNames(), (std::vector<std::string>{"DSPX.HEX", "", "PARAM.FRM"}));
    EXPECT_EQ(d.GetStartAddress(), "0x10000");
    KX_UpdateDescription none = KX_UpdateDescription::Load(dir.file("none.kvu").string());
    EXPECT_EQ(none.GetCount(), 0);
}

// A count larger than the listed keys yields the listed names plus one empty name, so the update
// stops at the first missing key. A negative count yields no names.
TEST(UpdateDescription, ACountBeyondTheListedKeysListsNoMoreNamesThanKeys) {
    kxtest::TempDir dir;
    struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        // Two keys: File[1] is missing, so the update fails there whatever follows.
        {"[Firmware]\nFilecount=2000000000\nFile[0]=dspx.hex\n", {"DSPX.HEX", ""}},
        {"[Firmware]\nFilecount=99999\nFile[0]=a.hex\nFile[1]=b.hex\nFile[2]=c.hex\n",
         {"A.HEX", "B.HEX", "C.HEX", ""}},
        {"[Firmware]\nFilecount=3\nFile[0]=a.hex\nFile[1]=b.hex\nFile[2]=c.hex\n",
         {"A.HEX", "B.HEX", "C.HEX"}},
        {"[Firmware]\nFilecount=-5\nFile[0]=a.hex\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kxtest::WriteFile(dir.file("Update.kvu"), c.text);
        EXPECT_EQ(KX_UpdateDescription::Load(dir.file("Update.kvu").string()).GetNames(), c.names);
    }
}

TEST(UpdateDescription, KindsTargetsAndStartAddress) {
    using D = KX_UpdateDescription;
    // The kinds are decided by name: here .FRM names are parameters, and PROGRAMM and DOWNLOAD,
    // even with a folder prefix, are boot files.
    EXPECT_EQ(D::Classify("DSPX.HEX"), D::Firmware);
    EXPECT_EQ(D::Classify("PARAM.FRM"), D::Parameter);
    EXPECT_EQ(D::Classify("PRELOAD.FRM"), D::Parameter);
    EXPECT_EQ(D::Classify("PROGRAMM.HEX"), D::Boot);
    EXPECT_EQ(D::Classify("SUB\\DOWNLOAD.HEX"), D::Boot);

    // Known stems map to fixed targets, with the stem compared case-sensitively. Any other name
    // returns the number passed in.
    EXPECT_EQ(KX_Trans::DownloadTarget("DSPLASER.hex", 1), 5);
    EXPECT_EQ(KX_Trans::DownloadTarget("DSPRGV.HEX", 9), 4);
    EXPECT_EQ(KX_Trans::DownloadTarget("PRELOAD.hex", 1), 0);
    EXPECT_EQ(KX_Trans::DownloadTarget("Preload.hex", 2), 2); // titles compare with case
    EXPECT_EQ(KX_Trans::DownloadTarget("OTHER.HEX", 3), 3);
    EXPECT_EQ(KX_Trans::DownloadTarget("OTHER.HEX", 0), 0);

    struct {
        const char* text;
        bool program;
        uint32_t address;
    } addresses[] = {{"0x10000", true, 0x10000},
                     {"0x010000", true, 0x10000},
                     {"0xFFFFFFFF", true, 0xFFFFFFFF},
                     {"0x0000010000", true, 0x10000},
                     {"10000", false, 0},
                     {"0x1000", false, 0},
                     {"0X10000", false, 0},
                     {"", false, 0}};
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.text);
        uint32_t address = 1;
        EXPECT_EQ(D::ParseStartAddress(a.text, address), a.program);
        EXPECT_EQ(address, a.address);
    }
    uint32_t address = 0;
    // A value beyond 32 bits is a fault, not a rejection, so it throws.
    EXPECT_THROW(D::ParseStartAddress("0x100000000", address), KX_Exception);
}

// The check byte XORs the type, the length and every data byte, so an empty frame of type 1 checks
// as 1, and type 3 with the address bytes 00 00 01 00 gives 3^4^1, which is 6.
TEST(BootFrame, CheckByteIsTypeXorLengthXorData) {
    Bytes data(16);
    uint8_t expected = 0 ^ 16;
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(0x11 * i + 3);
        expected ^= data[i];
    }
    EXPECT_EQ(KX_Trans::BootCheck(0, 16, data.data()), expected);
    EXPECT_EQ(KX_Trans::BootCheck(1, 0, nullptr), 1);
    const unsigned char address[4] = {0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(KX_Trans::BootCheck(3, 4, address), 3 ^ 4 ^ 1);
}

} // namespace
