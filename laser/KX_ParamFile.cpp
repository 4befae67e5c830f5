/*
 * Reads the engraver's parameter text into a list of commands. KX_ParseParamLine handles one line:
 * it cuts the comment, trims the rest, and recognises an end-of-download line or a set-parameter
 * line with a numeric id and value. Parse feeds it each line through KX_ForEachFirmwareLine, keeps
 * the recognised commands with the byte offset reached after their line, and hands any fault text
 * back to that walker. Load reads the file first and keeps its path.
 */
#include "laser/KX_ParamFile.h"

#include "laser/KX_FirmwareText.h"

#include <cctype>
#include <charconv>

namespace {

constexpr char kComment = '@';

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A whole decimal number within [low, high], with one sign at most.
bool ReadNumber(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    // std::from_chars reads a '-' but not a '+', so a leading '+' is dropped here. The second
    // check refuses "+-5", which would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so "12x" fails, as does "1 2", whose inner space stays
    // after trimming.
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

} // namespace

std::string KX_ParseParamLine(std::string_view line, KX_ParamCommand& out, bool& has) {
    out = KX_ParamCommand();
    has = false;
    // find gives npos when there is no '@', and substr then keeps the whole line.
    line = Trim(line.substr(0, line.find(kComment)));
    if (line.size() < 2)
        return "";
    // Both letters are compared upper-cased, so "ps" and "Fr" count too. Only the first two
    // characters are looked at, so a line beginning "FR" ends the download whatever follows.
    char first = char(std::toupper(static_cast<unsigned char>(line[0])));
    char second = char(std::toupper(static_cast<unsigned char>(line[1])));
    if (first == 'F' && second == 'R') {
        out.kind = KX_ParamCommand::EndDownload;
        has = true;
        return "";
    }
    if (first != 'P' || second != 'S')
        return "";
    std::string_view rest = line.substr(2);
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return "";
    std::string_view idText = Trim(rest.substr(0, comma));
    std::string_view valueText = Trim(rest.substr(comma + 1));
    if (idText.empty() || valueText.empty())
        return "";
    int64_t id = 0, value = 0;
    if (!ReadNumber(idText, 0, UINT8_MAX, id))
        return "parameter id is no number from 0 to 255";
    // The value range spans both signed and unsigned 32-bit numbers. A negative value wraps in the
    // cast below, so "-1" sets 0xFFFFFFFF.
    if (!ReadNumber(valueText, INT32_MIN, UINT32_MAX, value))
        return "value is no 32-bit number";
    out.kind = KX_ParamCommand::SetParam;
    out.id = uint8_t(id);
    out.value = uint32_t(value);
    has = true;
    return "";
}

KX_ParamFile KX_ParamFile::Load(const std::string& path) {
    KX_ParamFile file = Parse(KX_ReadFirmwareText(path), path);
    file.m_path = path;
    return file;
}

KX_ParamFile KX_ParamFile::Parse(const std::string& text, const std::string& name) {
    KX_ParamFile file;
    file.m_path = name;
    file.m_length = text.size();
    KX_ForEachFirmwareLine(text, name, [&](std::string_view line, uint64_t next) {
        KX_ParamCommand command;
        bool has = false;
        std::string fault = KX_ParseParamLine(line, command, has);
        if (fault.empty() && has) {
            command.endOffset = next;
            file.m_commands.push_back(command);
        }
        return fault;
    });
    return file;
}
