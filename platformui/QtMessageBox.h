#pragma once

#include <string>

// Message boxes drawn with Qt widgets, for platform::MessageBox. A program that shows boxes
// installs them once at start-up; without a QApplication at the time of the call a box falls
// back to standard error with the default answer, as it does without a presenter.
namespace platformui {

// Shows a modal QMessageBox with the style's icon and buttons and returns the answer.
int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned style);

// Makes ShowQtMessageBox the presenter of this copy of the platform layer, and every message box
// of the application wide enough for its title (TitleRoom.h).
void InstallQtMessageBoxes();

} // namespace platformui
