/*
 * Keeps registered menus so they can be translated again. RegisterMenu records the untranslated
 * key texts and then translates the menu from them. Retranslate drops menus whose QPointer became
 * null and translates the rest from their recorded texts, so every pass starts from keys rather
 * than from text already translated. It then refreshes the command texts of each open main frame.
 * One function-local static instance is installed in TheLangIni.
 */
#include "foundationui/QLLangIniMenus.h"

#include "foundation/QLLangIni.h"
#include "foundationui/QLControls.h"
#include "foundationui/QLLangIniFrame.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

constexpr size_t kMaxItemText = 100;

std::string ItemText(const QAction* action) {
    // Item texts are cut to 100 characters before they are stored or used as keys.
    return platform::FromQString(action->text()).substr(0, kMaxItemText);
}

} // namespace

QLLangIniMenus::~QLLangIniMenus() {
    // Uninstalls only while it is still the installed object, so TheLangIni keeps no pointer to a
    // destroyed instance.
    if (TheLangIni().GetWindows() == this)
        TheLangIni().InstallWindows(nullptr);
}

void QLLangIniMenus::CollectMenuTexts(QWidget* menu, QLLangIniMenuTexts& texts) {
    for (QAction* action : menu->actions()) {
        // Popups are recorded whatever their text. Commands are recorded only with an id and a ':'
        // key, so other items look up empty and are left alone on retranslation.
        if (QMenu* submenu = action->menu()) {
            texts.AddPopup(submenu, ItemText(action));
            CollectMenuTexts(submenu, texts);
        } else if (!action->isSeparator() && QLControlId(action) != 0) {
            std::string text = ItemText(action);
            if (!text.empty() && text[0] == ':')
                texts.AddCommand(QLControlId(action), text);
        }
    }
}

void QLLangIniMenus::RegisterMenu(int resourceId, QWidget* menu) {
    if (!menu)
        return;
    auto record = std::make_unique<QLLangIniMenu>();
    record->resourceId = resourceId;
    record->menu = menu;
    CollectMenuTexts(menu, record->texts);
    // The menu is translated only after its texts are collected, so the stored texts are still
    // keys.
    TranslateMenu(menu, &record->texts, nullptr);
    m_menus.push_back(std::move(record));
}

void QLLangIniMenus::TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts,
                                   const std::string* plusWord) {
    if (!menu)
        return;
    const QLLangIni& lang = TheLangIni();
    // The _plus_ word is looked up once at the top-level call and handed down to the submenus.
    std::string plus = plusWord ? *plusWord : lang.GetText("Menu", "_plus_", true);
    for (QAction* action : menu->actions()) {
        QMenu* submenu = action->menu();
        int id = QLControlId(action);
        // Separators and items without a command id have nothing to translate.
        if (!submenu && (action->isSeparator() || id == 0))
            continue;
        // Without recorded texts, the action's current text serves as the key.
        std::string untranslated = !texts    ? ItemText(action)
                                   : submenu ? texts->PopupText(submenu)
                                             : texts->CommandText(id);
        if (!untranslated.empty()) {
            std::string text =
                QLLangIni::TranslateAccelerator(lang.GetText("Menu", untranslated, true), plus);
            // An empty translation leaves the item's text unchanged.
            if (!text.empty())
                action->setText(platform::ToQString(text));
        }
        if (submenu)
            TranslateMenu(submenu, texts, &plus);
    }
}

void QLLangIniMenus::Retranslate() {
    std::string plus = TheLangIni().GetText("Menu", "_plus_", true);
    // Menus that were destroyed are removed first, so no dead widget is translated.
    std::erase_if(m_menus, [](const auto& menu) { return menu->menu.isNull(); });
    for (const auto& menu : m_menus)
        TranslateMenu(menu->menu, &menu->texts, &plus);
    // Without a QApplication there are no top-level widgets to visit.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<QLLangIniMDIFrameWnd*>(window))
            frame->TranslateCommandTexts();
}

void QLLangIniInstallWindows() {
    // Built on the first call. The comparison skips reinstalling, and it puts this instance back
    // if another one was installed.
    static QLLangIniMenus menus;
    if (TheLangIni().GetWindows() != &menus)
        TheLangIni().InstallWindows(&menus);
}
