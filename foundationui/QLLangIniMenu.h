#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QMenu;

// The untranslated texts of a menu, kept so that it can be translated again into another
// language: popup items by their submenu, command items by their id. Lookups that find nothing
// give the empty text.
class QLLangIniMenuTexts {
public:
    void AddPopup(const QMenu* submenu, std::string text);
    void AddCommand(int id, std::string text);
    std::string PopupText(const QMenu* submenu) const;
    std::string CommandText(int id) const;

private:
    std::vector<std::pair<const QMenu*, std::string>> m_popups;
    std::vector<std::pair<int, std::string>> m_commands;
};

// A registered menu (a QMenuBar or a QMenu whose actions are its items). The menu belongs to its
// window; a menu that is gone is skipped.
struct QLLangIniMenu {
    int resourceId;
    QPointer<QWidget> menu;
    QLLangIniMenuTexts texts;
};
