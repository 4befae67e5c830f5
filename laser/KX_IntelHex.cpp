/*
 * Checks Intel HEX text line by line and turns data records into the download form.
 * KX_ParseHexLine is the single validator that KX_ParseHexRecord and KX_HexFile::Parse both build
 * on. Parse keeps a running base address from type 02 and 04 records and adds it to each data
 * record's 16-bit address. KX_HexRecord::Bytes then gives a record as 4 address bytes, least
 * significant first, followed by its data.
 */
#include "laser/KX_IntelHex.h"

#include "laser/KX_FirmwareText.h"

namespace {

// ':' count(2) address(4) type(2) ... checksum(2)
constexpr size_t kHeaderChars = 9;
constexpr size_t kChecksumChars = 2;
constexpr uint32_t kSegmentFactor = 16;
constexpr uint32_t kLinearFactor = 65536;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Blanks and a carriage return at the end are part of no record.
std::string_view TrimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

} // namespace

std::string KX_ParseHexLine(std::string_view line, KX_HexLine& out) {
    out = KX_HexLine();
    // A line not starting with ':' is skipped: kind stays Skipped and no fault is returned. The
    // trim comes after this test.
    if (line.empty() || line[0] != ':')
        return "";
    line = TrimEnd(line);
    if (line.size() < kHeaderChars + kChecksumChars)
        return "line too short for a record";
    if ((line.size() - 1) % 2 != 0)
        return "odd number of hex digits";
    std::vector<unsigned char> bytes;
    bytes.reserve((line.size() - 1) / 2);
    for (size_t i = 1; i < line.size(); i += 2) {
        int high = HexDigit(line[i]), low = HexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return "character that is no hex digit";
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    // bytes holds count, address high, address low, type, count data bytes and the checksum, hence
    // count + 5; e.g. ":0100000041BE" gives 6 bytes for a count of 1.
    size_t count = bytes[0];
    if (bytes.size() != count + 5)
        return "byte count does not match the line";
    // The checksum byte makes the sum of all bytes a multiple of 256; in the example above 0x01 +
    // 0x41 + 0xBE = 0x100.
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    if ((sum & 0xFF) != 0)
        return "check sum wrong";
    uint8_t type = bytes[3];
    // Types above 05 are refused; types 01, 03 and 05 pass as records and are left for the callers
    // to skip.
    if (type > HexStartLinear)
        return "unknown record type";
    if ((type == HexSegmentAddress || type == HexLinearAddress) && count != 2)
        return "address record without two data bytes";
    out.kind = KX_HexLine::Record;
    out.type = type;
    out.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    out.data.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(count));
    return "";
}

// Horner's rule over the digits: "FF" with 2 digits gives 15 × 16 + 15 = 255.
uint32_t KX_HexToInt(const char* text, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigit(text[i]);
        value = value * 16 + uint32_t(d >= 0 ? d : static_cast<unsigned char>(text[i]));
    }
    return value;
}

// Returns 0 on a fault, 3 for a skipped line or a record type that is neither data nor address, 4
// for type 02 or 04, and for data the byte count of the rewritten line, e.g. 4 + 16 for 16 data
// bytes.
int KX_ParseHexRecord(std::string& line) {
    KX_HexLine parsed;
    if (!KX_ParseHexLine(line, parsed).empty())
        return 0;
    if (parsed.kind != KX_HexLine::Record)
        return 3;
    if (parsed.type == HexSegmentAddress || parsed.type == HexLinearAddress)
        return 4;
    if (parsed.type != HexData)
        return 3;
    KX_HexRecord record;
    record.address = parsed.address;
    record.data = parsed.data;
    std::vector<unsigned char> bytes = record.Bytes();
    line.assign(bytes.begin(), bytes.end());
    return int(bytes.size());
}

std::vector<unsigned char> KX_HexRecord::Bytes() const {
    std::vector<unsigned char> bytes;
    bytes.reserve(data.size() + 4);
    // Shifts 0, 8, 16, 24 put the least significant address byte first.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

KX_HexFile KX_HexFile::Load(const std::string& path) {
    KX_HexFile file = Parse(KX_ReadFirmwareText(path), path);
    file.m_path = path;
    return file;
}

KX_HexFile KX_HexFile::Parse(const std::string& text, const std::string& name) {
    KX_HexFile file;
    file.m_path = name;
    file.m_length = text.size();
    uint32_t base = 0;
    KX_ForEachFirmwareLine(text, name, [&](std::string_view line, uint64_t next) {
        KX_HexLine parsed;
        std::string fault = KX_ParseHexLine(line, parsed);
        if (!fault.empty() || parsed.kind != KX_HexLine::Record)
            return fault;
        // The two data bytes of an address record, most significant first. The segment base is
        // value × 16 and the linear base value × 65536; e.g. a type 04 record with data 00 01 puts
        // a following data record at 0x0010 at 0x10010.
        uint32_t value =
            parsed.data.size() == 2 ? uint32_t(parsed.data[0] << 8 | parsed.data[1]) : 0;
        if (parsed.type == HexSegmentAddress)
            base = value * kSegmentFactor;
        else if (parsed.type == HexLinearAddress)
            base = value * kLinearFactor;
        else if (parsed.type == HexData)
            file.m_records.push_back({parsed.address + base, std::move(parsed.data), next});
        // An empty string means the line was good or skipped; a fault string goes back to
        // KX_ForEachFirmwareLine.
        return fault;
    });
    return file;
}
