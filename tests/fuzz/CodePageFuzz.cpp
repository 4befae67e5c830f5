// The code-page conversions on any bytes: the first byte picks the code page, the rest is the
// text. Output meant as UTF-8 is valid UTF-8, a single-byte code page gives one character per
// byte, and what converts without loss converts back to the same bytes.
#include "FuzzTarget.h"

#include "platform/CodePage.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

struct Page {
    const char* name;
    bool singleByte;
};
const std::array<Page, 7> kPages = {{{"WINDOWS-1252", true},
                                     {"CP850", true},
                                     {"CP1250", true},
                                     {"CP1251", true},
                                     {"MACINTOSH", true},
                                     {"CP932", false},
                                     {"CP936", false}}};

// Code points of valid UTF-8, or -1 when it is not valid (overlong forms and surrogates count
// as invalid).
long CodePoints(std::string_view s) {
    long count = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xE  ? 3
                   : (c >> 3) == 0x1E ? 4
                                      : 0;
        if (n == 0 || i + n > s.size())
            return -1;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        i += n;
        ++count;
    }
    return count;
}

bool HasReplacement(std::string_view utf8) {
    return utf8.find("\xEF\xBF\xBD") != std::string_view::npos;
}

// Every LF follows a CR and every CR precedes an LF: the line ends the widget rule restores.
bool OnlyCrLfLineEnds(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            return false;
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const Page& page = kPages[data[0] % kPages.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string utf8 = platform::ToUtf8(text, page.name);
    const long points = CodePoints(utf8);
    KX_FUZZ_CHECK(points >= 0);
    if (page.singleByte) {
        KX_FUZZ_CHECK(points == long(text.size()));
        if (!HasReplacement(utf8))
            KX_FUZZ_CHECK(platform::FromUtf8(utf8, page.name) == text);
    }

    // Any bytes taken as UTF-8: what comes out is bytes of the code page, which read as UTF-8
    // again.
    const std::string narrow = platform::FromUtf8(text, page.name);
    KX_FUZZ_CHECK(CodePoints(platform::ToUtf8(narrow, page.name)) >= 0);
    if (page.singleByte && CodePoints(text) >= 0)
        KX_FUZZ_CHECK(long(narrow.size()) == CodePoints(text));

    // The widget conversions of the current code page.
    KX_FUZZ_CHECK(platform::SetCodePage(page.name));
    const QString shown = platform::ToQString(text);
    // Only the CR of a CR LF goes: every line feed stays.
    KX_FUZZ_CHECK(shown.count(QLatin1Char('\n')) ==
                  long(std::count(utf8.begin(), utf8.end(), '\n')));
    if (page.singleByte && !HasReplacement(utf8) && OnlyCrLfLineEnds(text))
        KX_FUZZ_CHECK(platform::FromQString(shown) == text);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    std::vector<std::string> seeds;
    for (size_t p = 0; p < kPages.size(); ++p) {
        const char pick = static_cast<char>(p);
        seeds.push_back(pick + all);
        seeds.push_back(pick + std::string("Gravur \xE4\xF6\xFC\xDF\r\nZeile 2\r\n"));
        seeds.push_back(pick + std::string("\xE2\x82\xAC 5 \xC3\xA9t\xC3\xA9\n\xF0\x9F\x98\x80"));
        seeds.push_back(pick + std::string("\x82\xA0\x82\xA2 \x93\xFA\x96\x7B\x5C"));
    }
    return seeds;
}
