#pragma once

#include "ModalAnswer.h"
#include "WorkingDayFixture.h"
#include "X11Desktop.h"

#include "shell/CMainFrame.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kxday {

// Generous: the window manager, the X server and the sanitizer builds share a busy machine.
constexpr int kDesktopMs = 30000;

// The manager started as at every start on a desktop (a real X server with a window manager):
// its frame is managed and exposed before a test begins.
class ManagerOnDesktop : public WorkingDayBase {
public:
    using Window = kxtest::X11Desktop::Window;

    void SetUp() override {
        WorkingDayBase::SetUp();
        ASSERT_NE(desk.WindowManager(), "")
            << "no window manager: the test runs on a real X server (QT_QPA_PLATFORM=xcb)";
        BeforeTheStart();
        InstallSettings();
        app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitFor([&] { return desk.IsManaged(FrameWindow()); }, kDesktopMs));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, kDesktopMs));
    }
    void TearDown() override {
        if (frame)
            frame->close();
        if (app)
            app->ExitInstance();
        app.reset();
        WorkingDayBase::TearDown();
    }
    // What a test sets up before the manager starts.
    virtual void BeforeTheStart() {}

    Window FrameWindow() const { return Window(frame->winId()); }
    // The title bar that the window manager draws over a window once it is in front with the
    // focus and its frame is drawn: the same picture twice in a row; none if it never settled.
    QImage DrawnTitleBar(Window window, int deadlineMs) {
        QImage bar;
        QImage before;
        const bool drawn = QTest::qWaitFor(
            [&] {
                before = bar;
                bar = desk.Active() == window ? desk.TitleBar(window) : QImage();
                return !bar.isNull() && bar == before;
            },
            deadlineMs);
        return drawn ? bar : QImage();
    }

    kxtest::X11Desktop desk;
    kxtest::ModalWatchdog watchdog;
    std::unique_ptr<App> app;
    CMainFrame* frame = nullptr;
};

} // namespace kxday
