/*
 * Records a menu's untranslated texts and translates its items from section Menu of the language
 * file. RegisterMenu first walks the submenus depth first and collects two kinds of text: each
 * submenu's item text, keyed by the submenu, and each command's ':' text, keyed by its id. It then
 * translates from those texts and keeps the record. TranslateMenu looks up each item's key, swaps
 * the accelerator '+' for the plus word and recurses into submenus with the plus word already
 * found.
 */
#include "foundation/QLLangIniMenu.h"

#include "foundation/QLControls.h"
#include "foundation/QLLangIni.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr size_t kMaxItemText = 100;

std::string ItemText(const QAction* action) {
    // Item texts are cut to their first 100 bytes.
    return platform::FromQString(action->text()).substr(0, kMaxItemText);
}

} // namespace

void QLLangIniMenuTexts::AddPopup(const QMenu* submenu, std::string text) {
    m_popups.emplace_back(submenu, std::move(text));
}

void QLLangIniMenuTexts::AddCommand(int id, std::string text) {
    m_commands.emplace_back(id, std::move(text));
}

std::string QLLangIniMenuTexts::PopupText(const QMenu* submenu) const {
    // A linear search where the first match wins; no entry gives the empty text, which
    // TranslateMenu skips.
    for (const auto& [menu, text] : m_popups)
        if (menu == submenu)
            return text;
    return "";
}

std::string QLLangIniMenuTexts::CommandText(int id) const {
    for (const auto& [command, text] : m_commands)
        if (command == id)
            return text;
    return "";
}

void QLLangIni::CollectMenuTexts(QWidget* menu, QLLangIniMenuTexts& texts) {
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            texts.AddPopup(submenu, ItemText(action));
            CollectMenuTexts(submenu, texts);
        } else if (!action->isSeparator() && QLControlId(action) != 0) {
            std::string text = ItemText(action);
            // Commands whose text lacks the leading ':' are not recorded, so they keep the text
            // they have.
            if (!text.empty() && text[0] == ':')
                texts.AddCommand(QLControlId(action), text);
        }
    }
}

void QLLangIni::RegisterMenu(int resourceId, QWidget* menu) {
    if (!menu)
        return;
    auto record = std::make_unique<QLLangIniMenu>();
    record->resourceId = resourceId;
    record->menu = menu;
    CollectMenuTexts(menu, record->texts);
    TranslateMenu(menu, &record->texts, nullptr);
    m_menus.push_back(std::move(record));
}

void QLLangIni::TranslateMenu(QWidget* menu, const QLLangIniMenuTexts* texts,
                              const std::string* plusWord) {
    if (!menu)
        return;
    // Looked up once here and passed down, so submenus reuse it.
    std::string plus = plusWord ? *plusWord : GetText("Menu", "_plus_", true);
    for (QAction* action : menu->actions()) {
        QMenu* submenu = action->menu();
        int id = QLControlId(action);
        // Separators and items without a command id have nothing to translate.
        if (!submenu && (action->isSeparator() || id == 0))
            continue;
        // With recorded texts, a retranslation starts from the original keys rather than from text
        // already translated.
        std::string untranslated = !texts    ? ItemText(action)
                                   : submenu ? texts->PopupText(submenu)
                                             : texts->CommandText(id);
        if (!untranslated.empty()) {
            std::string text = TranslateAccelerator(GetText("Menu", untranslated, true), plus);
            // GetText falls back to the key, so an entry missing from the file shows its key.
            if (!text.empty())
                action->setText(platform::ToQString(text));
        }
        if (submenu)
            TranslateMenu(submenu, texts, &plus);
    }
}

std::string QLLangIni::TranslateAccelerator(std::string text, const std::string& plusWord) {
    size_t at = text.find("\t+");
    if (!plusWord.empty() && at != std::string::npos)
        text.replace(at + 1, 1, plusWord);
    return text;
}
