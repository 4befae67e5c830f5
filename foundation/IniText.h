#pragma once

#include <cstddef>
#include <string_view>

// How the ini engine reads the text of a file: lines, their kinds, the order of the index and
// the escapes of values.

enum class IniLineKind { Section, Comment, Empty, Key };

// For a section line `name` is the text after '[' up to the first ']' (not trimmed); for a key
// line it is the key, without trailing blanks and tabs, and the value starts after the '=' and
// the blanks and tabs that follow it (at the end of the line when there is no '=').
struct IniLine {
    IniLineKind kind;
    size_t nameStart;
    size_t nameLength;
    size_t valueStart;
};

IniLine IniClassifyLine(std::string_view line);

// The order of the index: bytes compared with the letters A to Z folded to lower case, so '_'
// sorts before the letters. Negative, zero or positive like strcmp.
int IniCompareNoCase(std::string_view a, std::string_view b);

// Calls `line` for every line of `text`. A line ends at CR or LF, and one or two of them in a
// row, in any order, make one line end (so LF LF leaves no empty line, CR LF CR LF does).
template <class Callback> void IniSplitLines(std::string_view text, Callback line) {
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        line(text.substr(i, end - i));
        i = end;
        for (int n = 0; n < 2 && i < text.size() && (text[i] == '\r' || text[i] == '\n'); ++n)
            ++i;
    }
}

// Decodes \n (CR LF), \t, \\, three octal digits (the first 0 to 3) and \x with two hexadecimal
// digits in place. False when an escape is invalid or cut short; the text is then undefined.
bool IniDecodeEscape(char* text);
