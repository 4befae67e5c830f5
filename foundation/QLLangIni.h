#pragma once

#include "foundation/QLLangIniWindows.h"

#include <initializer_list>
#include <string>
#include <string_view>

// The language texts of the manager: one language file (the language word with ".ini" in the
// language directory) held open in the ini engine, looked up by section and key. Texts that
// begin with ':' are keys; "Section:Key" after the ':' names another section.
class QLLangIni {
public:
    static constexpr int kLanguageCount = 8;
    static constexpr int kNoLanguage = 8;
    static constexpr int kEnglish = 1;

    QLLangIni();
    ~QLLangIni();
    QLLangIni(const QLLangIni&) = delete;
    QLLangIni& operator=(const QLLangIni&) = delete;

    // The word of a language index ("german", "english", ...); english for an index outside the
    // table.
    static const char* LanguageWord(int index);

    void SetLanguageDir(const std::string& directory);
    // An index outside 0 to 7 selects english.
    void SetLanguage(int index);
    // Switches to the file of the word; a missing file is not reported, its texts fall back.
    // The file's [INI_INTERN] CHARSET also selects the code page of the texts on screen.
    void SetLanguageFile(const std::string& word);
    int GetLanguage() const { return m_language; }
    const std::string& GetLanguageFileName() const { return m_fileName; }

    // The text of a key. A key holding ':' after its first character (a path, a sentence) is no
    // key and comes back unchanged; a missing or empty text gives the key as passed when
    // `keyAsFallback`, otherwise the empty text.
    std::string GetText(const std::string& section, const std::string& key,
                        bool keyAsFallback = true) const;

    // The windows' side, installed by the user-interface layer; null uninstalls. Without it
    // (a program or test without windows) there are no menus to translate.
    void InstallWindows(QLLangIniWindows* windows) { m_windows = windows; }
    QLLangIniWindows* GetWindows() const { return m_windows; }

    // Keeps the menu's untranslated texts, translates it now and again after every change of
    // language.
    void RegisterMenu(int resourceId, QWidget* menu);
    // Translates the items of a menu and its submenus from `texts` (or, without them, from the
    // items' current texts); `plusWord` replaces "+" after a tab (looked up when not given).
    void TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts, const std::string* plusWord);
    // A tab followed by '+' (the first such pair) becomes a tab and the plus word.
    static std::string TranslateAccelerator(std::string text, const std::string& plusWord);

    void Close();

private:
    int m_language = kNoLanguage;
    QLLangIniWindows* m_windows = nullptr;
    std::string m_fileName;
    std::string m_directory;
};

// The one language-text object of the program.
QLLangIni& TheLangIni();

// A command's text in section Menu is its status-line prompt, CR LF, and its tooltip.
std::string QLLangIniPromptPart(std::string_view text);
std::string QLLangIniTipPart(std::string_view text);

// A text with its "%s" marks filled with the values in turn; marks beyond the values stay, and a
// value is never searched for marks.
std::string QLLangIniFill(std::string_view text, std::initializer_list<std::string_view> values);
