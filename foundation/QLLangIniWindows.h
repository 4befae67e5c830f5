#pragma once

#include <string>

class QWidget;
class QLLangIniMenuTexts;

// What the language texts ask of the windows: menus to translate and retranslate after a change
// of language. The user-interface layer implements it and installs it in TheLangIni() at
// start-up (QLLangIniInstallWindows), so that the texts themselves need no widgets.
class QLLangIniWindows {
public:
    virtual ~QLLangIniWindows() = default;

    virtual void RegisterMenu(int resourceId, QWidget* menu) = 0;
    virtual void TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts,
                               const std::string* plusWord) = 0;
    // Translates the registered menus and the open frames into the language now selected.
    virtual void Retranslate() = 0;
};
