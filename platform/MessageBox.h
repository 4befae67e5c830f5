#pragma once

#include <functional>
#include <string>
#include <vector>

// Message boxes with the style bits and answer numbers that every caller passes and compares
// (MB_..., ID...). Texts are byte strings in the
// current code page (see CodePage.h).
namespace platform {

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONSTOP = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Shows the box and returns the answer (IDOK, IDYES, ...). The box is drawn by the presenter that
// the program installed at start-up (platformui's InstallQtMessageBoxes); without one, and in
// processes without a QApplication, the text goes to standard error and the default button is
// the answer. Never throws.
int MessageBox(const std::string& text, const std::string& caption = "", unsigned style = MB_OK);

// The buttons of a style, in the order they show, and the answer that a box of this style gives
// when nobody is there to click (its default button).
std::vector<int> MessageBoxButtons(unsigned style);
int DefaultAnswer(unsigned style);

// Writes "caption: text" to standard error and answers the default button.
int MessageBoxToStandardError(const std::string& text, const std::string& caption, unsigned style);

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned style)>;

// The user-interface layer installs the presenter that draws real boxes; models call MessageBox
// and so link no widget library. Each copy of the platform layer (the manager's, the material
// library's) has its own presenter. Returns the presenter that was installed before.
MessageBoxHandler SetMessageBoxPresenter(MessageBoxHandler presenter);

// Tests install a handler that records the boxes and answers as scripted; it comes before the
// presenter. An empty handler restores the presenter. Returns the handler installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
