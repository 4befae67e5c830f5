#pragma once

#include "ManagerArgs.h"
#include "ManagerFixture.h"

#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The manager of its own installation (ManagerFixture), started as "manager": its main window
// shows with a new plate. At the end it is closed as the operator closes it.
class ManagerStarted : public ManagerFixture {
public:
    void SetUp() override {
        ManagerFixture::SetUp();
        PrepareSettings();
        app = kxtest::MakeManagerApp<CManagerApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame->GetActivePlatteDoc(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void TearDown() override {
        if (frame != nullptr)
            frame->close();
        if (app)
            app->ExitInstance();
        app.reset();
        ManagerFixture::TearDown();
    }

    // The settings file before the program starts.
    virtual void PrepareSettings() {}

    std::unique_ptr<CManagerApp> app;
    CMainFrame* frame = nullptr;
};
