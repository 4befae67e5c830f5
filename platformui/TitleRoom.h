#pragma once

class QWidget;

// Room for a window's title in the title bar that the window manager draws around it. The
// program cannot ask the window manager how it draws a title (its font and its decorations are
// its own), so the room is reckoned the way title bars are commonly drawn, on the generous side.
namespace platformui {

// The width a window needs for its whole title to show: the title in the title-bar font, bold as
// an active window's title is drawn (and as openbox's stock configuration draws every title),
// beside the window's icon and its minimise, maximise and close buttons, each about as wide as
// the title bar is high, with the padding around them and the title. At most the screen's width.
int TitleBarWidth(const QWidget& window);

// Every message box of the application that shows from now on is at least TitleBarWidth wide:
// the program's own boxes and those of Qt's dialogs. Needs a QApplication; calling it again
// changes nothing.
void KeepTitlesOfMessageBoxesWhole();

} // namespace platformui
