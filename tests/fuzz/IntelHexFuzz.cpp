// Intel HEX firmware files of any content, as the update reads them before anything goes to the
// engraver. A refused file names the first damaged line, which a reader of its own in this
// harness finds too; an accepted file holds exactly the data records that reader finds, each at
// its full address (base address records applied), with the check sum of every record right.
// Written back as HEX, the image reads back as the same records. Loading from disk gives what
// parsing the text gives, and each line turns into its download record in place as it should.
#include "FuzzTarget.h"
#include "TempDir.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_IntelHex.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Record {
    uint32_t address = 0;
    Bytes data;
    bool operator==(const Record& other) const {
        return address == other.address && data == other.data;
    }
};

// What this harness reads from a file: its data records, or the number of the first line that
// is damaged (0: none).
struct Reading {
    std::vector<Record> records;
    std::vector<uint64_t> endOffsets;
    int damagedLine = 0;
};

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One record line, blanks and CR at its end left out: its bytes when every check holds.
bool DecodeRecord(std::string line, Bytes& bytes) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.size() < 11 || line.size() % 2 == 0)
        return false;
    bytes.clear();
    for (size_t i = 1; i < line.size(); i += 2) {
        if (!IsHex(line[i]) || !IsHex(line[i + 1]))
            return false;
        bytes.push_back(
            static_cast<unsigned char>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16)));
    }
    const size_t count = bytes[0];
    const unsigned type = bytes[3];
    if (bytes.size() != count + 5 || type > 5 || ((type == 2 || type == 4) && count != 2))
        return false;
    unsigned char sum = 0;
    for (unsigned char b : bytes)
        sum = static_cast<unsigned char>(sum + b);
    return sum == 0;
}

Reading Read(const std::string& text) {
    Reading reading;
    uint32_t base = 0;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end < text.size() ? end + 1 : end;
        if (line.empty() || line[0] != ':')
            continue;
        Bytes b;
        if (!DecodeRecord(line, b)) {
            reading.damagedLine = number;
            return reading;
        }
        if (b[3] == 2)
            base = uint32_t(b[4] << 8 | b[5]) << 4;
        else if (b[3] == 4)
            base = uint32_t(b[4] << 8 | b[5]) << 16;
        else if (b[3] == 0) {
            reading.records.push_back(
                {base + uint32_t(b[1] << 8 | b[2]), Bytes(b.begin() + 4, b.end() - 1)});
            reading.endOffsets.push_back(start);
        }
    }
    return reading;
}

std::string Line(uint8_t type, uint16_t address, const Bytes& data) {
    Bytes bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned char sum = 0;
    std::string line = ":";
    char hex[3];
    for (unsigned char b : bytes) {
        sum = static_cast<unsigned char>(sum + b);
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", unsigned(uint8_t(-sum)));
    return line + hex + "\r\n";
}

// The records as a HEX file: a linear address record wherever the upper half changes.
std::string Write(const std::vector<Record>& records) {
    std::string text = "; written back\r\n";
    uint32_t upper = 0;
    for (const Record& r : records) {
        if ((r.address >> 16) != upper) {
            upper = r.address >> 16;
            text += Line(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
        }
        text += Line(0, uint16_t(r.address), r.data);
    }
    return text + Line(1, 0, {});
}

std::vector<Record> RecordsOf(const KX_HexFile& file) {
    std::vector<Record> records;
    for (const KX_HexRecord& r : file.GetRecords())
        records.push_back({r.address, r.data});
    return records;
}

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

// Every line of the text turned into its download record in place.
void CheckRecordsInPlace(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string converted = line;
        const int length = KX_ParseHexRecord(converted);
        Bytes b;
        const bool isRecord = !line.empty() && line[0] == ':';
        if (isRecord && !DecodeRecord(line, b)) {
            KX_FUZZ_CHECK(length == 0 && converted == line);
            continue;
        }
        if (!isRecord || b[3] != 0) {
            KX_FUZZ_CHECK(length == (isRecord && (b[3] == 2 || b[3] == 4) ? 4 : 3));
            continue;
        }
        KX_FUZZ_CHECK(length == int(b[0]) + 4);
        std::string expected = {char(b[2]), char(b[1]), 0, 0};
        expected.append(b.begin() + 4, b.end() - 1);
        KX_FUZZ_CHECK(converted == expected);
        KX_FUZZ_CHECK(KX_HexToInt(line.data() + 1, 2) == b[0]);
        KX_FUZZ_CHECK(KX_HexToInt(line.data() + 3, 4) == uint32_t(b[1] << 8 | b[2]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Reading expected = Read(text);
    CheckRecordsInPlace(text);

    const std::string path = Folder().file("DSPX.HEX").string();
    kxtest::WriteFile(path, text);
    KX_HexFile parsed, loaded;
    try {
        parsed = KX_HexFile::Parse(text, "DSPX.HEX");
    } catch (const KX_Exception& e) {
        const std::string where = "DSPX.HEX, line " + std::to_string(expected.damagedLine) + ": ";
        KX_FUZZ_CHECK(expected.damagedLine > 0);
        KX_FUZZ_CHECK(e.GetCode() == kx_code::kFirmwareFileDamaged &&
                      e.GetKey() == "E_DOWNLOAD_FAILED");
        KX_FUZZ_CHECK(e.GetDetail().compare(0, where.size(), where) == 0);
        try {
            KX_HexFile::Load(path);
            KX_FUZZ_CHECK(!"a file refused as text was loaded from disk");
        } catch (const KX_Exception& fromDisk) {
            KX_FUZZ_CHECK(fromDisk.GetCode() == kx_code::kFirmwareFileDamaged);
        }
        KX_FUZZ_CHECK(kxtest::ReadFile(path) == text);
        return 0;
    }
    KX_FUZZ_CHECK(expected.damagedLine == 0);
    const std::vector<Record> records = RecordsOf(parsed);
    KX_FUZZ_CHECK(records == expected.records);
    KX_FUZZ_CHECK(parsed.GetLength() == text.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const KX_HexRecord& r = parsed.GetRecords()[i];
        KX_FUZZ_CHECK(r.endOffset == expected.endOffsets[i] && r.endOffset <= text.size());
        const Bytes bytes = r.Bytes();
        KX_FUZZ_CHECK(bytes.size() == r.data.size() + 4);
        KX_FUZZ_CHECK(uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                               uint32_t(bytes[3]) << 24) == r.address);
        KX_FUZZ_CHECK(Bytes(bytes.begin() + 4, bytes.end()) == r.data);
    }

    loaded = KX_HexFile::Load(path);
    KX_FUZZ_CHECK(RecordsOf(loaded) == records && loaded.GetPath() == path);
    KX_FUZZ_CHECK(loaded.GetLength() == parsed.GetLength());

    const KX_HexFile again = KX_HexFile::Parse(Write(records), "again");
    KX_FUZZ_CHECK(RecordsOf(again) == records);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    auto records = [](int count, uint32_t start, size_t length, int seed) {
        std::vector<Record> list;
        for (int i = 0; i < count; ++i) {
            Record r{start + uint32_t(i * length), {}};
            for (size_t k = 0; k < length; ++k)
                r.data.push_back(uint8_t(seed * 31 + i * 7 + int(k) * 13));
            list.push_back(r);
        }
        return list;
    };
    return {
        Write(records(4, 0x1000, 16, 1)),
        Write(records(3, 0xFFF0, 16, 2)), // across a 64K boundary
        Write(records(2, 0x2345678, 32, 3)),
        ":020000021000EC\n:03123400010203B1\n:0400000500010203F1\n:00000001FF\n",
        "; notes\r\n:10123400000102030405060708090a0b0c0d0e0f32 \r\n\n:020000040001F9\n"
        ":00000003FD\n:00000001FF",
        ":020000040001F9\n; damaged below\n:03123400010203B2\n",
    };
}
