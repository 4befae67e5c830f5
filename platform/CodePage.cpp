#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

struct CodePageState {
    std::string name = "WINDOWS-1252";
    // Whether the code page reads bytes below 0x80 as ASCII; Shift_JIS, for one, reads 0x5C as
    // a yen sign.
    bool asciiSame = true;
};

CodePageState& Current() {
    static CodePageState state;
    return state;
}

// Converts with iconv; an invalid or unconvertible input sequence is skipped one byte (or one
// UTF-8 sequence) at a time and replaced by `replacement`.
std::string Convert(std::string_view in, const std::string& from, const std::string& to,
                    std::string_view replacement, bool fromUtf8) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof(buffer) - dstLeft);
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: drop one character of the input.
        // From UTF-8 the continuation bytes of that character go with it.
        size_t skip = 1;
        if (fromUtf8)
            while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                ++skip;
        src += skip;
        srcLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof(buffer) - dstLeft);
    iconv_close(cd);
    return out;
}

} // namespace

bool SetCodePage(const std::string& name) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    Current() = {name, ToUtf8(ascii, name) == ascii};
    return true;
}

std::string CurrentCodePage() {
    return Current().name;
}

// DOS and Mac language files read as Windows 1252 (the manager's ini engine converts them); the
// other numbers are the Windows character sets of the languages that 1252 cannot write.
const char* CodePageOfCharset(int charset) {
    switch (charset) {
    case 128:
        return "CP932";
    case 129:
        return "CP949";
    case 134:
        return "CP936";
    case 136:
        return "BIG5";
    case 161:
        return "CP1253";
    case 162:
        return "CP1254";
    case 163:
        return "CP1258";
    case 177:
        return "CP1255";
    case 178:
        return "CP1256";
    case 186:
        return "CP1257";
    case 204:
        return "CP1251";
    case 222:
        return "CP874";
    case 238:
        return "CP1250";
    default:
        return "WINDOWS-1252";
    }
}

void SetCodePageOfCharset(int charset) {
    if (!SetCodePage(CodePageOfCharset(charset)))
        SetCodePage("WINDOWS-1252");
}

std::string ToUtf8(std::string_view bytes, const std::string& codePage) {
    return Convert(bytes, codePage, "UTF-8", "\xEF\xBF\xBD", false);
}

std::string FromUtf8(std::string_view utf8, const std::string& codePage) {
    return Convert(utf8, "UTF-8", codePage, "?", true);
}

QString ToQString(std::string_view bytes) {
    // Plain ASCII without CR, the bulk of what widgets show (every grid cell painted), needs no
    // converter where the code page keeps ASCII as it is.
    if (Current().asciiSame && std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != '\r';
        }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::string utf8 = ToUtf8(bytes, Current().name);
    std::string lf;
    lf.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        lf += utf8[i];
    }
    return QString::fromStdString(lf);
}

std::string FromQString(const QString& text) {
    std::string utf8 = text.toStdString();
    std::string crlf;
    crlf.reserve(utf8.size() + 8);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            crlf += '\r';
        crlf += utf8[i];
    }
    return FromUtf8(crlf, Current().name);
}

} // namespace platform
