#pragma once

#include "ManagerArgs.h"
#include "ManagerFixture.h"

#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

// The manager of its own installation (ManagerFixture) with the simulated engraver behind COM9
// on a pseudo-terminal. The test starts the engraver, then the manager; both go at the end, the
// manager closed as the operator closes it, then the link and the engraver.
class ManagerOnEngraver : public ManagerFixture {
protected:
    kxsim::SimPty pty;
    kxtest::ScopedEnv port{"KORVEX_COM9", pty.devicePath()};
    std::unique_ptr<kxsim::SimThread> sim;
    std::unique_ptr<CManagerApp> app;
    CMainFrame* frame = nullptr;

    void SetUp() override {
        ManagerFixture::SetUp();
        ASSERT_TRUE(pty.ok());
    }
    void TearDown() override {
        if (app && frame) {
            frame->close();
            app->ExitInstance();
        }
        app.reset();
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        if (sim) {
            EXPECT_EQ(sim->With([](kxsim::SimEngraver& e) { return e.emptyFrames(); }), 0u)
                << "a frame went out with neither commands nor data";
        }
        sim.reset();
        ManagerFixture::TearDown();
    }

    // Quick ticks of the frame's timer (50 ms where the installation has 200). Before
    // StartManager.
    void QuickTicks() { TicksEvery(50); }
    // The frame's timer at that interval ([UserSetup] TimerIntervall). Before StartManager.
    void TicksEvery(int ms) {
        std::string settings = kxtest::ReadFile(dir.file("win/KORVEX5.INI"));
        const std::string interval = "TimerIntervall=200";
        ASSERT_NE(settings.find(interval), std::string::npos);
        settings.replace(settings.find(interval), interval.size(),
                         "TimerIntervall=" + std::to_string(ms));
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"), settings);
    }
    void StartEngraver(kxsim::SimConfig config) {
        config.lineFd = pty.slave();
        sim = std::make_unique<kxsim::SimThread>(pty.master(), std::move(config));
    }
    // Started as "manager", with its serial port on COM9; the test fails when it does not start.
    void StartManager() {
        app = kxtest::MakeManagerApp<CManagerApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        app->GetSettings().SetSerialPort("COM9");
    }
    // Connects through the frame's Connect command; back once the engraver owes no answer.
    void Connect() {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_CONNECT));
        ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kConnectDeadlineMs));
    }

private:
    // Connecting on a loaded machine under the sanitizers.
    static constexpr int kConnectDeadlineMs = 60000;
};
