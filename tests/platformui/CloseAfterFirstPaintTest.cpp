/*
 * Tests that CloseAfterFirstPaint closes the window it is given only after that window has
 * painted, and is not set off by another window's paint; the test windows count closes and record
 * how often their content had painted at the moment of closing.
 */
#include "platformui/CloseAfterFirstPaint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the paints of a widget in a window.
class Painted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A main window that remembers how often its content had painted when it was closed.
class Window : public QMainWindow {
public:
    Window() { setCentralWidget(content = new Painted); }
    Painted* content;
    int closes = 0;
    int paintsAtClose = -1;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        paintsAtClose = content->paints;
        QMainWindow::closeEvent(event);
    }
};

// Runs the event loop in steps of up to 50 ms for at most 10 seconds, then checks once more so the
// result reflects the final state.
bool WaitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

TEST(CloseAfterFirstPaint, ClosesTheWindowOnceItHasPaintedAndNotForAnotherWindowsPaint) {
    Window window;
    Window other;
    platformui::CloseAfterFirstPaint(&window);
    other.show();
    // The other window is shown and painted first, and the queue is flushed, so any close
    // triggered by its paint would already have happened.
    ASSERT_TRUE(WaitFor([&] { return other.content->paints > 0; }));
    QApplication::processEvents();
    EXPECT_EQ(window.closes, 0);
    EXPECT_EQ(other.closes, 0);
    EXPECT_TRUE(other.isVisible());

    window.show();
    // Once the watched window is shown it must close by itself, after its content painted at least
    // once, while the other window stays open.
    ASSERT_TRUE(WaitFor([&] { return window.closes > 0; }));
    EXPECT_GE(window.paintsAtClose, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(other.isVisible());
}

} // namespace
