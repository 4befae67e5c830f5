#pragma once

#include "foundation/QLLangIniWindows.h"
#include "foundationui/QLLangIniMenu.h"

#include <memory>
#include <vector>

// The windows' side of the language texts: registered menus, translated now and after every
// change of language together with the open frames. Menus belong to their windows; one that is
// gone is dropped at the next change.
class QLLangIniMenus : public QLLangIniWindows {
public:
    ~QLLangIniMenus() override;

    void RegisterMenu(int resourceId, QWidget* menu) override;
    void TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts,
                       const std::string* plusWord) override;
    void Retranslate() override;

private:
    static void CollectMenuTexts(QWidget* menu, QLLangIniMenuTexts& texts);

    std::vector<std::unique_ptr<QLLangIniMenu>> m_menus;
};

// Installs the program's one QLLangIniMenus in TheLangIni(), once; the frames, dialogs and
// document templates of this layer call it, and so does the application at start-up.
void QLLangIniInstallWindows();
