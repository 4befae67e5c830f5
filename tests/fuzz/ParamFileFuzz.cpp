// Parameter files of any content, as the update reads them before anything goes to the
// engraver. A refused file names its first refused line, which a reader of its own in this
// harness finds too (a "PS" line whose id is no number from 0 to 255 or whose value is no
// 32-bit decimal number); an accepted one holds exactly the commands that reader finds, in
// order, ids and values as written. Written back, the commands read back the same, and loading
// from disk gives what parsing the text gives.
#include "FuzzTarget.h"
#include "TempDir.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_ParamFile.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// One parameter-file command as this harness compares it: an FR line sets end and leaves id and
// value zero, a PS line carries its id and value; equality covers all four fields, so offsets must
// match too.
struct Command {
    bool end = false;
    unsigned id = 0;
    uint32_t value = 0;
    // Offset just past the command's line: after its '\n', or the text's size for a last line
    // without one.
    uint64_t endOffset = 0;
    bool operator==(const Command& o) const {
        return end == o.end && id == o.id && value == o.value && endOffset == o.endOffset;
    }
};

struct Reading {
    std::vector<Command> commands;
    // Counts from 1 over every line of the text, blank and comment lines included.
    int refusedLine = 0; // 0: none
};

std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// A decimal number with an optional sign, within [low, high].
bool Number(const std::string& text, long double low, long double high, long double& value) {
    // A lone sign, like an empty text, leaves no digits and is no number.
    size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (at == text.size())
        return false;
    value = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Caps long digit runs; 1e12 is already above both upper bounds, so such a number fails
        // either way.
        if (value > 1e12L)
            return false;
    }
    if (text[0] == '-')
        value = -value;
    // The sign is applied before the range check, so "-0" passes as an id and "-1" fails.
    return value >= low && value <= high;
}

Reading Read(const std::string& text) {
    Reading reading;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Advances first, so the offset stored below points past this line's newline.
        start = end < text.size() ? end + 1 : end;
        // Everything from the first '@' is a comment; trimming also drops the '\r' of a CRLF
        // ending, so "ps7,-5\r" becomes "ps7,-5".
        line = Trimmed(line.substr(0, line.find('@')));
        if (line.size() < 2)
            continue;
        // The two-letter command matches in any case: "fr" and "ps" count.
        const std::string command = {char(std::toupper(static_cast<unsigned char>(line[0]))),
                                     char(std::toupper(static_cast<unsigned char>(line[1])))};
        if (command == "FR") {
            reading.commands.push_back({true, 0, 0, start});
            continue;
        }
        const size_t comma = line.find(',');
        // Lines with another command or without a comma are skipped, not refused, e.g. "XY12,3" or
        // "PS12".
        if (command != "PS" || comma == std::string::npos)
            continue;
        const std::string id = Trimmed(line.substr(2, comma - 2));
        const std::string value = Trimmed(line.substr(comma + 1));
        // The comma sits at index 2 or later, because the command takes two characters;
        // "PS,12,300" gives an empty id and "PS12," an empty value, and both are skipped.
        if (id.empty() || value.empty())
            continue;
        long double idNumber = 0, valueNumber = 0;
        // A value may read as signed or unsigned 32-bit, so the range is -2147483648 to
        // 4294967295.
        if (!Number(id, 0, 255, idNumber) ||
            !Number(value, -2147483648.0L, 4294967295.0L, valueNumber)) {
            reading.refusedLine = number;
            return reading;
        }
        // Negative values wrap through int64: -5 becomes 4294967291.
        reading.commands.push_back(
            {false, unsigned(idNumber), uint32_t(int64_t(valueNumber)), start});
    }
    return reading;
}

std::vector<Command> CommandsOf(const KX_ParamFile& file) {
    std::vector<Command> commands;
    for (const KX_ParamCommand& c : file.GetCommands())
        commands.push_back({c.kind == KX_ParamCommand::EndDownload, c.id, c.value, c.endOffset});
    return commands;
}

// The commands as a parameter file, and where each line ends.
std::string Write(std::vector<Command>& commands) {
    // Each offset counts this leading comment line, and each line ends in CRLF.
    std::string text = "@ written back\r\n";
    for (Command& c : commands) {
        text += c.end ? "FR" : "PS" + std::to_string(c.id) + "," + std::to_string(c.value);
        text += "\r\n";
        // Overwrites the offsets in the caller's vector with those the written text yields.
        c.endOffset = text.size();
    }
    return text;
}

const kxtest::TempDir& Folder() {
    // One folder serves every run, and PARAM.FRM is overwritten each time.
    static const kxtest::TempDir folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Taken before the parser sees the text, this reading is the expectation for both outcomes.
    const Reading expected = Read(text);
    const std::string path = Folder().file("PARAM.FRM").string();
    kxtest::WriteFile(path, text);
    KX_ParamFile parsed;
    try {
        parsed = KX_ParamFile::Parse(text, "PARAM.FRM");
    } catch (const KX_Exception& e) {
        // The parser's detail must begin with the file name and the first line this reader
        // refused.
        const std::string where = "PARAM.FRM, line " + std::to_string(expected.refusedLine) + ": ";
        KX_FUZZ_CHECK(expected.refusedLine > 0);
        KX_FUZZ_CHECK(e.GetCode() == kx_code::kFirmwareFileDamaged &&
                      e.GetKey() == "E_DOWNLOAD_FAILED");
        KX_FUZZ_CHECK(e.GetDetail().compare(0, where.size(), where) == 0);
        try {
            // Loading the same bytes from disk must fail too, with the same code.
            KX_ParamFile::Load(path);
            KX_FUZZ_CHECK(!"a file refused as text was loaded from disk");
        } catch (const KX_Exception& fromDisk) {
            KX_FUZZ_CHECK(fromDisk.GetCode() == kx_code::kFirmwareFileDamaged);
        }
        // A refused file stays on disk exactly as written.
        KX_FUZZ_CHECK(kxtest::ReadFile(path) == text);
        return 0;
    }
    KX_FUZZ_CHECK(expected.refusedLine == 0);
    std::vector<Command> commands = CommandsOf(parsed);
    KX_FUZZ_CHECK(commands == expected.commands);
    // The length covers the whole text, trailing comments and blank lines included.
    KX_FUZZ_CHECK(parsed.GetLength() == text.size());

    const KX_ParamFile loaded = KX_ParamFile::Load(path);
    KX_FUZZ_CHECK(CommandsOf(loaded) == commands && loaded.GetPath() == path);

    // Gives commands new offsets, so the next comparison checks positions in the written text.
    const std::string written = Write(commands);
    KX_FUZZ_CHECK(CommandsOf(KX_ParamFile::Parse(written, "again")) == commands);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::vector<Command> commands;
    for (unsigned id = 0; id < 12; ++id)
        commands.push_back({false, id * 23, uint32_t(id) * 100003u, 0});
    commands.push_back({false, 255, 0xFFFFFFFFu, 0});
    commands.push_back({true, 0, 0, 0});
    std::vector<Command> none;
    // The hand-written texts cover mixed case, comments, CRLF and spaces; lines skipped without
    // refusal; and refusals by a non-numeric value, by id 256 and by a value one above the
    // largest.
    return {
        Write(commands),
        Write(none),
        "@ header\nPS1,10\n\nPS2,20 @ the lens\nps7,-5\r\n  PS 3 , +4\nFR\n",
        "PS,12,300\nPS12,\nPS12\nXY12,3\n   \nfr @ flash",
        "PS1,10\nPS12,abc\n",
        "PS256,3\n",
        "PS12,4294967296\n",
    };
}
