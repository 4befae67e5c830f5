/*
 * Gives commands their status-line prompts and tooltips in the current language. A command id
 * loads a string resource, which is the key in the Menu section; the text found there is split by
 * QLLangIniPromptPart and QLLangIniTipPart, and the tip is cut to kMaxTip characters. The main
 * frame installs the shared menus object, registers its menu bar in LoadFrame and translates its
 * commands; child frames set only tooltips.
 */
#include "foundationui/QLLangIniFrame.h"

#include "foundation/QLLangIni.h"
#include "foundationui/QLControls.h"
#include "foundationui/QLLangIniMenus.h"
#include "platform/CodePage.h"
#include "platform/StringResource.h"

#include <QAction>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>

namespace {

constexpr size_t kMaxTip = 79;

bool CommandText(int commandId, std::string& text) {
    std::string key;
    // Ids of 0 or below never look up a resource, so the unsigned cast only ever sees positive
    // ids.
    if (commandId <= 0 || !platform::LoadStringResource(static_cast<unsigned>(commandId), key))
        return false;
    text = TheLangIni().GetText("Menu", key, true);
    return true;
}

std::string TipOf(const std::string& text) {
    // A tip text of 100 characters keeps its first 79.
    return QLLangIniTipPart(text).substr(0, kMaxTip);
}

} // namespace

bool QLLangIniCommandPrompt(int commandId, std::string& prompt) {
    std::string text;
    if (!CommandText(commandId, text))
        return false;
    prompt = QLLangIniPromptPart(text);
    return true;
}

bool QLLangIniCommandTip(int commandId, std::string& tip) {
    std::string text;
    if (!CommandText(commandId, text))
        return false;
    tip = TipOf(text);
    return true;
}

void QLLangIniTranslateCommands(QWidget* window, bool prompts) {
    if (!window)
        return;
    // Actions belong to whoever created them; the menus and bars that show them list them too.
    QSet<QAction*> actions;
    // findChildren finds the actions the window owns. Actions owned elsewhere but added to a menu
    // or bar are found through each widget's actions(), and the set keeps each action once.
    for (QAction* action : window->findChildren<QAction*>())
        actions.insert(action);
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // The window's own actions() list is searched as well.
    widgets.append(window);
    for (QWidget* widget : widgets)
        for (QAction* action : widget->actions())
            actions.insert(action);
    for (QAction* action : actions) {
        // One look-up gives both parts.
        std::string text;
        if (!CommandText(QLControlId(action), text))
            continue;
        if (prompts)
            action->setStatusTip(platform::ToQString(QLLangIniPromptPart(text)));
        action->setToolTip(platform::ToQString(TipOf(text)));
    }
}

QLLangIniMDIFrameWnd::QLLangIniMDIFrameWnd(QWidget* parent) : QMainWindow(parent) {
    // A frame follows every change of language.
    QLLangIniInstallWindows();
}

bool QLLangIniMDIFrameWnd::LoadFrame(int resourceId) {
    auto* menu = qobject_cast<QMenuBar*>(menuWidget());
    // A menu bar with no items is not registered.
    if (menu && !menu->actions().isEmpty())
        TheLangIni().RegisterMenu(resourceId, menu);
    TranslateCommandTexts();
    return true;
}

void QLLangIniMDIFrameWnd::TranslateCommandTexts() {
    // Prompts are set only when the frame has a status bar among its children.
    QLLangIniTranslateCommands(this, findChild<QStatusBar*>() != nullptr);
}

QLLangIniMDIChildWnd::QLLangIniMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {}

void QLLangIniMDIChildWnd::TranslateCommandTexts() {
    QLLangIniTranslateCommands(this, false);
}
