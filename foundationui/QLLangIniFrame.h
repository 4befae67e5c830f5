#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>

#include <string>

class QAction;

// Status-line prompt and tooltip of a command, from its string resource (the key) and the
// language's Menu section. False when the command has no string resource.
bool QLLangIniCommandPrompt(int commandId, std::string& prompt);
// The tip is cut to 79 characters, as a tooltip buffer holds.
bool QLLangIniCommandTip(int commandId, std::string& tip);

// Gives every command (QAction with an id) of the window and the windows inside it its tooltip
// and, with `prompts`, its status-line prompt in the current language.
void QLLangIniTranslateCommands(QWidget* window, bool prompts);

// Base of the main frame: translates its menu and gives its commands their prompts and
// tooltips, again after every change of language.
class QLLangIniMDIFrameWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit QLLangIniMDIFrameWnd(QWidget* parent = nullptr);

    // Call once the menu bar, tool bars and status bar stand: registers the menu bar under the
    // frame's resource id (when it has items) and translates the command texts.
    virtual bool LoadFrame(int resourceId);
    // Prompts go to the status line only when the frame has a status bar.
    void TranslateCommandTexts();
};

// Base of the MDI child frames: the tooltips of their own commands.
class QLLangIniMDIChildWnd : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit QLLangIniMDIChildWnd(QWidget* parent = nullptr);

    // Call once the child's bars stand.
    void TranslateCommandTexts();
};
