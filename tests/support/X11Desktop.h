#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
struct xcb_connection_t;

namespace kxtest {

// The desktop of the X server in $DISPLAY as its window manager keeps it (the root window's
// EWMH properties), and the operator's hand on it: clicks and key presses go through the X
// server (its XTEST extension, driven by the xdotool program), so the window manager sees them
// and the server sends them to the window under the pointer or with the focus, as a user's do.
// Windows are the clients' own X windows (QWidget::winId under Qt's xcb platform).
class X11Desktop {
public:
    using Window = uint32_t;

    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The name of the window manager that runs on the server; "" without a server or a window
    // manager.
    std::string WindowManager();
    // A text property of the root window, where the window manager tells about itself
    // ("_OB_THEME"); "" when it is not set.
    std::string RootText(const char* name);
    // The managed windows, bottom to top.
    std::vector<Window> Stacking();
    bool IsManaged(Window window);
    // The window with the focus (0: none).
    Window Active();
    // The managed windows of a process, bottom to top.
    std::vector<Window> WindowsOf(int64_t pid);
    // Whether `upper` lies above `lower` in the stacking order (both managed).
    bool IsAbove(Window upper, Window lower);
    // Where a window lies on the screen (empty when it does not exist).
    QRect Geometry(Window window);
    // Where the window manager's frame around a managed window lies on the screen: the window
    // and the frame extents the window manager gives it (_NET_FRAME_EXTENTS); empty before the
    // window manager has framed it.
    QRect Frame(Window window);
    // The title bar that the window manager draws above a managed window, as the screen shows
    // it: the frame's rows above the window (null before the window manager has framed it).
    QImage TitleBar(Window window);
    // Whether a title bar shows all of the title that `wide`, the title bar of a window of the
    // same kind and title wide enough for any title, shows: the run of its columns that differ
    // from the title bar's own shading, around its middle, lies whole somewhere in `bar`.
    static bool ShowsTitleOf(const QImage& bar, const QImage& wide);
    // The stacking order as text, for failure messages.
    std::string Describe();

    // A click of the left button at a point of the screen; false when it could not be sent.
    static bool Click(const QPoint& global);
    // A click at a point of a widget; true once the press has reached the widget (the window
    // manager has done with it then).
    static bool ClickOn(QWidget& widget, const QPoint& at);
    // A key pressed and released ("Return", "Escape": X key names); false when not sent.
    static bool Key(const std::string& name);

private:
    uint32_t Atom(const char* name);
    std::string Text(Window window, const char* name);
    std::vector<uint32_t> Property(Window window, const char* name, uint32_t type);

    xcb_connection_t* m_connection = nullptr;
    Window m_root = 0;
};

} // namespace kxtest
