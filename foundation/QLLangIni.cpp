/*
 * Holds one language file open in the ini engine and reads texts from it. Switching language
 * closes the previous file, opens the new one, sets the screen code page from its charset and asks
 * the installed windows side to retranslate. GetText resolves ':' keys into a section and a key
 * before reading. Free helpers split and fill the texts read.
 */
#include "foundation/QLLangIni.h"

#include "foundation/Ini.h"
#include "platform/CodePage.h"
#include "platform/Directories.h"

namespace {

const char* const kWords[QLLangIni::kLanguageCount] = {
    "german", "english", "french", "spanish", "italian", "japanese", "hungarian", "finnish"};

} // namespace

QLLangIni::QLLangIni() = default;

QLLangIni::~QLLangIni() {
    Close();
}

const char* QLLangIni::LanguageWord(int index) {
    return index >= 0 && index < kLanguageCount ? kWords[index] : kWords[kEnglish];
}

void QLLangIni::SetLanguageDir(const std::string& directory) {
    m_directory = platform::WithTrailingSlash(directory);
}

void QLLangIni::SetLanguage(int index) {
    if (index < 0 || index >= kLanguageCount)
        index = kEnglish;
    SetLanguageFile(LanguageWord(index));
    m_language = index;
}

void QLLangIni::SetLanguageFile(const std::string& word) {
    // Must come before the reassignment below, since Close uses m_fileName to close the old file.
    Close();
    m_fileName = m_directory + word + ".ini";
    IniOpen(m_fileName.c_str(), nullptr, 1, true);
    // Only the low byte counts; a file without CHARSET gives 1.
    int charset = IniGetInt("INI_INTERN", "CHARSET", 1, m_fileName.c_str()) & 0xFF;
    platform::SetCodePageOfCharset(charset);
    if (m_windows)
        m_windows->Retranslate();
}

std::string QLLangIni::GetText(const std::string& section, const std::string& key,
                               bool keyAsFallback) const {
    // E.g. "C:\data" comes back as passed; ":Menu:Open" does not, because its first ':' is at
    // index 0.
    if (!key.empty() && key[0] != ':' && key.find(':', 1) != std::string::npos)
        return key;
    std::string s = section, k = key;
    // ":File:Open" reads Open in section File; ":Open" reads Open in the section passed.
    if (!k.empty() && k[0] == ':') {
        k.erase(0, 1);
        size_t colon = k.find(':');
        if (colon != std::string::npos) {
            s = k.substr(0, colon);
            k.erase(0, colon + 1);
        }
    }
    char buffer[1024] = "";
    if (!m_fileName.empty())
        IniGetString(s.c_str(), k.c_str(), "", buffer, sizeof(buffer), m_fileName.c_str());
    // The fallback is the key as passed, ':' prefix included.
    if (!buffer[0] && keyAsFallback)
        return key;
    return buffer;
}

void QLLangIni::Close() {
    if (!m_fileName.empty())
        IniClose(m_fileName.c_str());
}

void QLLangIni::RegisterMenu(int resourceId, QWidget* menu) {
    if (m_windows)
        m_windows->RegisterMenu(resourceId, menu);
}

void QLLangIni::TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts,
                              const std::string* plusWord) {
    if (m_windows)
        m_windows->TranslateMenu(menu, texts, plusWord);
}

std::string QLLangIni::TranslateAccelerator(std::string text, const std::string& plusWord) {
    size_t at = text.find("\t+");
    // E.g. "Save\t+S" with plus word "Ctrl+" becomes "Save\tCtrl+S".
    if (!plusWord.empty() && at != std::string::npos)
        text.replace(at + 1, 1, plusWord);
    return text;
}

QLLangIni& TheLangIni() {
    static QLLangIni langIni;
    return langIni;
}

std::string QLLangIniPromptPart(std::string_view text) {
    return std::string(text.substr(0, text.find('\r')));
}

std::string QLLangIniTipPart(std::string_view text) {
    size_t cr = text.find('\r');
    if (cr == std::string_view::npos)
        return "";
    size_t start = cr + 1;
    // An LF after the CR is skipped too: "Open a file\r\nOpen" gives "Open".
    if (start < text.size() && text[start] == '\n')
        ++start;
    return std::string(text.substr(start));
}

std::string QLLangIniFill(std::string_view text, std::initializer_list<std::string_view> values) {
    constexpr std::string_view kMark = "%s";
    std::string out;
    const std::string_view* value = values.begin();
    size_t from = 0;
    // Marks are found in the input, never in the output. E.g. ("%s of %s", {"3"}) appends "3",
    // stops at the second mark with no value left, then appends " of %s".
    for (size_t at = text.find(kMark); at != std::string_view::npos && value != values.end();
         at = text.find(kMark, from), ++value) {
        out.append(text.substr(from, at - from)).append(*value);
        from = at + kMark.size();
    }
    return out.append(text.substr(from));
}
