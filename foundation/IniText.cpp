/*
 * Parses ini text at the byte level: it classifies a line into offsets within that line, compares
 * names with case folding to order the index, and decodes value escapes in place. None of it
 * allocates; the results are positions or a rewritten buffer.
 */
#include "foundation/IniText.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The letters A to Z folded to lower case, every other byte as it is.
struct FoldTable {
    unsigned char to[256];
    // Built at compile time, so Fold is a single table lookup; bytes from 128 up stay as they are.
    constexpr FoldTable() : to() {
        for (int i = 0; i < 256; ++i)
            to[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    }
};
constexpr FoldTable kFold;

unsigned char Fold(char c) {
    return kFold.to[static_cast<unsigned char>(c)];
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsOctal(char c, char highest) {
    return c >= '0' && c <= highest;
}

} // namespace

IniLine IniClassifyLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    // A control character as the first non-blank byte makes the whole line count as empty.
    if (i == line.size() || static_cast<unsigned char>(line[i]) < 32)
        return {IniLineKind::Empty, i, 0, line.size()};
    if (line[i] == ';')
        return {IniLineKind::Comment, i, 0, line.size()};
    if (line[i] == '[') {
        size_t end = line.find(']', i + 1);
        if (end == std::string_view::npos)
            end = line.size();
        return {IniLineKind::Section, i + 1, end - (i + 1), line.size()};
    }
    size_t eq = line.find('=', i);
    size_t end = eq == std::string_view::npos ? line.size() : eq;
    // Example "  Key = v": the name starts at 2, the end at the '=' (6) is trimmed back to give
    // length 3, and the value starts at 8 after the blank.
    while (end > i && IsBlank(line[end - 1]))
        --end;
    size_t value = line.size();
    if (eq != std::string_view::npos) {
        value = eq + 1;
        while (value < line.size() && IsBlank(line[value]))
            ++value;
    }
    return {IniLineKind::Key, i, end - i, value};
}

int IniCompareNoCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Writing never overtakes reading, because each escape writes no more bytes than it consumes: \n
// takes two and writes CR LF, and \x4F takes four and writes one byte of 79.
bool IniDecodeEscape(char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in != '\\') {
            *out++ = *in++;
            continue;
        }
        ++in;
        switch (*in) {
        case 'n':
        case 'N':
            *out++ = '\r';
            *out++ = '\n';
            ++in;
            break;
        case 't':
        case 'T':
            *out++ = '\t';
            ++in;
            break;
        case '\\':
            *out++ = '\\';
            ++in;
            break;
        case 'x':
        case 'X': {
            int high = HexDigit(in[1]);
            // The low digit is read only after a valid high one, so a NUL right after the x stops
            // the scan there.
            int low = high < 0 ? -1 : HexDigit(in[2]);
            if (low < 0)
                return false;
            *out++ = static_cast<char>(high * 16 + low);
            in += 3;
            break;
        }
        default:
            // A backslash at the end meets the NUL here and fails. A first digit of at most 3
            // keeps the value within a byte, so \377 gives 255.
            if (!IsOctal(in[0], '3') || !IsOctal(in[1], '7') || !IsOctal(in[2], '7'))
                return false;
            *out++ = static_cast<char>((in[0] - '0') * 64 + (in[1] - '0') * 8 + (in[2] - '0'));
            in += 3;
            break;
        }
    }
    *out = '\0';
    return true;
}
