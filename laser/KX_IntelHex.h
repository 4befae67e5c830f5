#pragma once

#include "laser/KX_FirmwareText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Intel HEX firmware files. A file is read and checked whole before any of it goes to the
// engraver: every line that starts with ':' must be a well-formed record (hex digits, a byte
// count that matches the line, a known record type, the right check sum); any other line is
// skipped. Records of types 01, 03 and 05 are checked and then skipped.
//
// Failures: KX_HexFile::Load throws KX_Exception -301 when the file cannot be read and -306
// (key "E_DOWNLOAD_FAILED", detail naming the file and line) when a line is damaged.

// Record types of an Intel HEX line.
enum KX_HexRecordType : uint8_t {
    HexData = 0x00,
    HexEndOfFile = 0x01,
    HexSegmentAddress = 0x02,
    HexStartSegment = 0x03,
    HexLinearAddress = 0x04,
    HexStartLinear = 0x05,
};

// One checked line.
struct KX_HexLine {
    enum Kind { Skipped, Record };
    Kind kind = Skipped;
    uint8_t type = HexData;
    uint16_t address = 0;
    std::vector<unsigned char> data;
};

// Checks one line (without its line end). Returns "" and fills `out` when the line is good or
// skipped; otherwise a short description of the fault.
std::string KX_ParseHexLine(std::string_view line, KX_HexLine& out);

// value x 16 + digit for each of `digits` characters; a character that is no hex digit counts
// with its own code (callers check the text first).
uint32_t KX_HexToInt(const char* text, int digits);

// A checked line turned into its download record in place: a data line becomes the 4 address
// bytes (least significant first, no base address) and its data, and n + 4 is returned; a type
// 02 or 04 line returns 4, any other line 3. A damaged line returns 0 and stays as it was.
int KX_ParseHexRecord(std::string& line);

// One data record of the download: its full address and its data bytes.
struct KX_HexRecord {
    uint32_t address = 0;
    std::vector<unsigned char> data;
    uint64_t endOffset = 0; // file bytes read once this record's line is done
    // The record as the engraver takes it: 4 address bytes, least significant first, then data.
    std::vector<unsigned char> Bytes() const;
};

// A whole checked firmware file.
class KX_HexFile {
public:
    // Reads and checks the file; throws KX_Exception as said above.
    static KX_HexFile Load(const std::string& path);
    // The same for text already read; `name` names it in the failure's detail.
    static KX_HexFile Parse(const std::string& text, const std::string& name);

    const std::string& GetPath() const { return m_path; }
    uint64_t GetLength() const { return m_length; }
    const std::vector<KX_HexRecord>& GetRecords() const { return m_records; }

private:
    std::string m_path;
    uint64_t m_length = 0;
    std::vector<KX_HexRecord> m_records;
};
