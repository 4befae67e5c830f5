/*
 * Reads the X desktop's state through one xcb connection opened in the constructor: the EWMH
 * properties of the root window and of managed windows, window geometry, and screen grabs of title
 * bars. Input goes through the xdotool program. Property and Text are the shared property readers,
 * and Stacking, Active, WindowManager and WindowsOf build on them. Frame combines Geometry with
 * the frame extents, and TitleBar grabs the frame rows above the client. When no screen root was
 * found, m_root stays 0 and the property readers return empty results.
 */
#include "X11Desktop.h"

#include "XServerInput.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kxtest {

namespace {

// xcb allocates each reply with malloc, and the caller must free it, so this wrapper frees it when
// the reply leaves scope.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// Counts the presses that reach a widget.
class Presses : public QObject {
public:
    explicit Presses(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        // Only counts; the base filter returns false, so the press still reaches the widget.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

X11Desktop::X11Desktop() {
    int screenNumber = 0;
    // With a null display name, xcb uses $DISPLAY and writes that display's default screen number
    // here.
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps the roots iterator forward to that screen. If the server lists fewer screens, m_root
    // stays 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        m_root = screens.data->root;
}

X11Desktop::~X11Desktop() {
    xcb_disconnect(m_connection);
}

uint32_t X11Desktop::Atom(const char* name) {
    auto reply = Owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
        nullptr));
    // A failed reply yields XCB_ATOM_NONE, and a property request with that atom then finds
    // nothing.
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> X11Desktop::Property(Window window, const char* name, uint32_t type) {
    std::vector<uint32_t> values;
    if (m_root == 0)
        return values;
    auto reply = Owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, Atom(name), type, 0, 4096),
        nullptr));
    // Only 32-bit formatted properties are read as values. The value length is in bytes, so 8
    // bytes give two values.
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

std::string X11Desktop::Text(Window window, const char* name) {
    if (m_root == 0)
        return "";
    auto reply = Owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, Atom(name), XCB_ATOM_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->format != 8)
        return "";
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(text, size_t(xcb_get_property_value_length(reply.get())));
}

std::string X11Desktop::RootText(const char* name) {
    return Text(m_root, name);
}

std::string X11Desktop::WindowManager() {
    const std::vector<uint32_t> check =
        Property(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    // The window named by _NET_SUPPORTING_WM_CHECK is the one carrying the window manager's name.
    return check.empty() ? "" : Text(check[0], "_NET_WM_NAME");
}

std::vector<X11Desktop::Window> X11Desktop::Stacking() {
    return Property(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

bool X11Desktop::IsManaged(Window window) {
    const std::vector<Window> windows = Stacking();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

X11Desktop::Window X11Desktop::Active() {
    const std::vector<uint32_t> active = Property(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active[0];
}

std::vector<X11Desktop::Window> X11Desktop::WindowsOf(int64_t pid) {
    std::vector<Window> windows;
    for (Window window : Stacking()) {
        const std::vector<uint32_t> owner = Property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!owner.empty() && owner[0] == pid)
            windows.push_back(window);
    }
    return windows;
}

bool X11Desktop::IsAbove(Window upper, Window lower) {
    const std::vector<Window> windows = Stacking();
    const auto up = std::find(windows.begin(), windows.end(), upper);
    const auto low = std::find(windows.begin(), windows.end(), lower);
    // Stacking runs bottom to top, so the later position is higher. For example, in [a, b, c],
    // IsAbove(c, a) holds.
    return up != windows.end() && low != windows.end() && up > low;
}

QRect X11Desktop::Geometry(Window window) {
    auto geometry = Owned(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    auto origin = Owned(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QRect X11Desktop::Frame(Window window) {
    const std::vector<uint32_t> extents = Property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    const QRect client = Geometry(window);
    if (extents.size() != 4 || client.isEmpty())
        return {};
    // Left, right, top, bottom.
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

QImage X11Desktop::TitleBar(Window window) {
    const QRect frame = Frame(window);
    const QRect client = Geometry(window);
    QScreen* screen = QGuiApplication::primaryScreen();
    // If the client starts at or above the frame's top, the frame has no title rows to grab.
    if (frame.isEmpty() || client.top() <= frame.top() || screen == nullptr)
        return {};
    // Window 0 grabs from the whole screen. The height is the rows between the frame top and the
    // client top, 50 − 30 = 20 in the Frame example.
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), client.top() - frame.top())
        .toImage();
}

bool X11Desktop::ShowsTitleOf(const QImage& bar, const QImage& wide) {
    if (bar.isNull() || wide.isNull() || bar.height() != wide.height())
        return false;
    // Title bars are shaded from top to bottom alike: a column left of the centred title, clear
    // of the window's icon, is the shading alone.
    const int shading = wide.width() / 8;
    const auto inked = [&](int x) {
        for (int y = 0; y < wide.height(); ++y)
            if (wide.pixel(x, y) != wide.pixel(shading, y))
                return true;
        return false;
    };
    int first = -1;
    int last = -1;
    // For a wide bar 800 pixels across, the reference column is 100 and the columns 101 to 699 are
    // scanned. The first and last columns that differ bound the title.
    for (int x = shading + 1; x < wide.width() - shading; ++x) {
        if (inked(x)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    if (first < 0)
        return false;
    const QImage title = wide.copy(first, 0, last - first + 1, wide.height());
    // The title is slid across the bar one column at a time and compared pixel for pixel, so any
    // difference in rendering fails the match.
    for (int x = 0; x + title.width() <= bar.width(); ++x)
        if (bar.copy(x, 0, title.width(), bar.height()) == title)
            return true;
    return false;
}

std::string X11Desktop::Describe() {
    std::string text = "bottom to top:";
    char id[16];
    for (Window window : Stacking()) {
        // 16 bytes hold " 0x" plus eight hex digits of a 32-bit id and the terminator.
        std::snprintf(id, sizeof id, " 0x%x", window);
        text += id;
    }
    std::snprintf(id, sizeof id, "0x%x", Active());
    return text + ", active " + id;
}

bool X11Desktop::Click(const QPoint& global) {
    return RunXdotool({"mousemove", QString::number(global.x()), QString::number(global.y()),
                       "click", "1"})
        .has_value();
}

bool X11Desktop::ClickOn(QWidget& widget, const QPoint& at) {
    const Presses presses(widget);
    // Presses is installed before the click, so a press that arrives while qWaitFor runs the event
    // loop is counted.
    return Click(widget.mapToGlobal(at)) &&
           QTest::qWaitFor([&] { return presses.count > 0; }, kModalDeadlineMs);
}

bool X11Desktop::Key(const std::string& name) {
    return RunXdotool({"key", QString::fromStdString(name)}).has_value();
}

} // namespace kxtest
