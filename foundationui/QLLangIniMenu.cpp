/*
 * Keeps a menu's untranslated item texts in two lists that are searched front to back. A repeated
 * submenu or id adds a second entry, but lookups return the first.
 */
#include "foundationui/QLLangIniMenu.h"

void QLLangIniMenuTexts::AddPopup(const QMenu* submenu, std::string text) {
    m_popups.emplace_back(submenu, std::move(text));
}

void QLLangIniMenuTexts::AddCommand(int id, std::string text) {
    m_commands.emplace_back(id, std::move(text));
}

std::string QLLangIniMenuTexts::PopupText(const QMenu* submenu) const {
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
