#pragma once

#include "LinkFixture.h"
#include "SettingsEnv.h"
#include "TestClock.h"
#include "TestEngine.h"
#include "TestStream.h"
#include "laser/KX_GraverInfo.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransHost.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPlatteDoc;

namespace kxtest {

// The main frame as the controller sees it: what it was asked to show, and the connection's
// progress window, whose wait lets timer ticks run as a pumping window does.
class RecordingHost : public KX_TransHost {
public:
    void ShowStatusText(const std::string& section, const std::string& key) override {
        statusTexts.push_back(section + ":" + key);
    }
    void ReportError(const KX_Exception& error) override;
    void ShowErrorBox(const std::string& key) override { errorBoxes.push_back(key); }
    KX_GraverInfo* GetGraverInfo() override { return &info; }
    void BeginConnect() override { ++connectsBegun; }
    void ConnectProgress(const std::string& key, double fraction) override;
    void ConnectWait(int ms) override;
    void RunStatusTimer() override { ++statusTimerRuns; }
    void EndConnect() override { ++connectsEnded; }

    bool Shown(const std::string& text) const;

    std::vector<std::string> statusTexts;
    std::vector<std::pair<int, std::string>> errors; // code and key
    std::vector<std::string> errorBoxes;
    std::vector<std::string> progressTexts;
    double lastFraction = -1;
    KX_GraverInfo info;
    int connectsBegun = 0, connectsEnded = 0, statusTimerRuns = 0;
    std::function<void()> tick; // what a timer tick runs during the connection's wait
};

// The controller on a pseudo-terminal reached as "COM9", with the simulated engraver on the
// other end, a process clock that may run faster than the wall clock (so that time-outs of
// seconds pass quickly), the test stream and the test plate engine.
class TransTest : public ::testing::Test {
protected:
    TransTest();
    ~TransTest() override;

    // The process clock runs `factor` times as fast as the wall clock from now on.
    void SetClockSpeed(double factor) { m_clock.SetSpeed(factor); }
    uint64_t Now() { return m_clock.Now(); }
    // From now on the process clock stands still while the engraver still owes the host
    // something (see SimThread::Owes), so that its thread cannot fall behind the controller's
    // waits on a loaded machine. For tests whose waits are all for the engraver's answers or
    // for its silence, not for its timing.
    void HoldClockForEngraver();

    void StartEngraver(kxsim::SimConfig config);
    // The type-2 engraver that goes into download mode on request, expecting `raw` loader bytes.
    void StartBootEngraver(size_t raw);
    template <class F> auto Sim(F&& f) { return m_sim->With(std::forward<F>(f)); }
    // Connects to an engraver speaking `type`; the test fails when it does not connect.
    void ConnectTo(int type, kxsim::SimConfig config = {});
    // A plate document with that many jobs of process Standard.
    CPlatteDoc& MakePlate(int jobs);

    // One tick of timer 42: the controller's step, then what the status timer does with the
    // engraver's status (the stop that has ended, the head position).
    virtual void Tick();
    // Ticks until `done` holds; false when it did not within `deadline` of real time, which
    // is long enough for a loaded machine: the wait ends as soon as `done` holds.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // The same within a count of ticks, where the count is what the test checks.
    bool RunTicks(const std::function<bool()>& done, int ticks);
    // Waits, without ticking, until the engraver owes the host nothing (see SimThread::Owes):
    // what it last answered is then on the host's side. False when it did not within 10 s.
    bool EngraverCaughtUp();
    // The engraver as the transport last reported it.
    bool EngraverBusy() const;
    // Starts the plate and ticks until the run is over and the engraver idle.
    bool RunPlate(CPlatteDoc& document);
    // The picture and line count the engraver should burn for a plate of `jobs` jobs.
    std::pair<uint64_t, uint64_t> Expected(int jobs) const;

    TestClock m_clock;
    kxsim::SimPty m_pty;
    ScopedEnv m_port;
    SettingsEnv m_env;
    std::unique_ptr<KX_Catalogue> m_catalogue;
    std::unique_ptr<KX_Settings> m_settings;
    RecordingHost m_host;
    TraceRecorder m_trace;
    TestPlate m_plate;
    std::vector<TestEngine*> m_engines; // every engine made, owned by the controller
    std::unique_ptr<KX_Trans> m_trans;
    std::unique_ptr<kxsim::SimThread> m_sim;
    std::unique_ptr<CPlatteDoc> m_document;
};

} // namespace kxtest
