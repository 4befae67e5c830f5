#pragma once

#include "jobs/CPlatteDoc.h"
#include "laser/KX_Trans.h"
#include "link/TP_Transport.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_EngraverPort.h"
#include "shellcore/KX_EngraverStatus.h"
#include "shellcore/KX_FrameCommands.h"
#include "shellcore/KX_JobLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace statustest {

// The engraver and its controller as a script: the test sets the status record the transport
// holds; every operation is written down; the state follows the operations as the controller's
// would, and what the engraver reports changes it by the controller's own rule.
class FakePort : public KX_EngraverPort {
public:
    int16_t type = 2;
    bool connected = true;
    int32_t state = 1;
    bool refuseSend = false;
    bool failMove = false;
    bool failPrepare = false;
    CPlatteDoc* prepared = nullptr;
    bool tableHeightKnown = false; // a focus move was sent since connecting
    std::string laserError;
    bool errorPortOpen = false; // opened by the reading of error reports
    TP_ReceivedStatus record;
    std::vector<std::string> calls;

    int Count(const std::string& call) const {
        return int(std::count(calls.begin(), calls.end(), call));
    }

    // The controller's step ends an abort (state 5 to 1) when `endsAbort`.
    bool endsAbort = false;
    void OnTimer() override {
        calls.push_back("OnTimer");
        if (endsAbort && state == 5)
            state = 1;
    }
    bool IsConnected() const override { return connected; }
    KX_TransState GetState() const override { return KX_TransState(state); }
    // A change of state by the report is written down as "State <new state>". A stop reported
    // is one of the run while the run is sent or paused, or burns on the engraver
    // (`runOnEngraver`, which ends once all was sent and the timer's busy has fallen), as the
    // controller reads it from answers given during the run. `burning` keeps the busy the
    // timer reported with each report.
    bool runOnEngraver = false;
    std::vector<bool> burning;
    bool ReportEngraverStatus(bool stopped, bool busy, bool paused, bool busyShown) override {
        burning.push_back(busyShown);
        if (state == 1 && !busyShown)
            runOnEngraver = false;
        const bool runStopped = stopped && (state == 2 || state == 3 || runOnEngraver);
        const KX_TransState next = KX_Trans::StateAfterEngraverStatus(
            KX_TransState(state), KX_ProtocolType(type), runStopped, busy, paused);
        const bool ended = runStopped && next != KX_TransState(state);
        if (ended)
            runOnEngraver = false;
        if (next != KX_TransState(state))
            calls.push_back("State " + std::to_string(int(next)));
        state = int32_t(next);
        return ended;
    }
    // The engraver's answers tell nothing yet of the run sent (no answer since it took it).
    bool awaitsAnswer = false;
    bool AwaitsRunAnswer() const override { return awaitsAnswer; }
    std::string ReadLaserError() override {
        errorPortOpen = true;
        return laserError;
    }
    KX_ProtocolType GetProtocolType() const override { return KX_ProtocolType(type); }
    TP_ReceivedStatus* GetReceivedStatus() override { return connected ? &record : nullptr; }
    void Connect() override;
    bool IsErrorPortOpen() const override { return errorPortOpen; }
    void CloseErrorPort() override {
        errorPortOpen = false;
        calls.push_back("CloseErrorPort");
    }
    void BeginSendPlate(CPlatteDoc* document) override;
    void Stop() override {
        calls.push_back("Stop");
        state = 4;
        runOnEngraver = false;
    }
    void Pause() override {
        calls.push_back("Pause");
        state = 2;
    }
    void Resume() override {
        calls.push_back("Resume");
        state = 3;
    }
    void ResetOutput() override {
        calls.push_back("ResetOutput");
        runOnEngraver = false;
    }
    void RemoveFlaggedJobs() override { calls.push_back("RemoveFlaggedJobs"); }
    // What an intermediate plate asked for becomes (no job is begun).
    KX_IntermediateOutcome intermediate = KX_IntermediateOutcome::Prepared;
    KX_IntermediateOutcome CheckIntermediatePlate(const CPlatteDoc& document,
                                                  KX_IntermediateLeftOut& leftOut) const override;
    KX_IntermediateOutcome PreparePlate(CPlatteDoc* document,
                                        KX_IntermediateLeftOut& leftOut) override;
    bool IsTableHeightKnown() const override { return tableHeightKnown; }
    void ResetHead() override { calls.push_back("ResetHead"); }
    void UpdateHeadPosition(int32_t busy) override {
        calls.push_back("UpdateHeadPosition " + std::to_string(busy));
    }
    void MoveHead(const KX_COORD& position, int32_t focus) override;
    void MoveToFocus(int32_t focus) override {
        calls.push_back("MoveToFocus " + std::to_string(focus));
    }
    void SwitchOnInStream(int output) override {
        calls.push_back("SwitchOnInStream " + std::to_string(output));
    }
    void SwitchOnNow(int output) override {
        calls.push_back("SwitchOnNow " + std::to_string(output));
    }
    void SwitchOffNow(int output) override {
        calls.push_back("SwitchOffNow " + std::to_string(output));
    }
    void SendPauseKey() override { calls.push_back("SendPauseKey"); }
    void SendStartKey() override { calls.push_back("SendStartKey"); }
    void DelayMs(uint32_t ms) override { calls.push_back("DelayMs " + std::to_string(ms)); }
    // The information exchange: PollStatus answers `polls` in turn, then `lastPoll`; ReadData
    // hands out `reply` with the result `readResult`.
    std::vector<int16_t> polls;
    int16_t lastPoll = TP_ISREADY;
    int16_t sendResult = 1;
    int16_t readResult = 1;
    std::vector<unsigned char> reply;
    size_t pollCount = 0;
    int16_t PollStatus() override {
        ++pollCount;
        if (polls.empty())
            return lastPoll;
        const int16_t status = polls.front();
        polls.erase(polls.begin());
        return status;
    }
    void RequestGraverInfo() override { calls.push_back("RequestGraverInfo"); }
    int16_t SendData(const unsigned char* data, int32_t length) override {
        std::string call = "SendData";
        for (int32_t i = 0; i < length; ++i)
            call += " " + std::to_string(data[i]);
        calls.push_back(call);
        return sendResult;
    }
    int16_t ReadData(unsigned char* buffer, uint16_t* length) override {
        calls.push_back("ReadData " + std::to_string(*length));
        const size_t n = std::min<size_t>(*length, reply.size());
        std::copy(reply.begin(), reply.begin() + n, buffer);
        *length = uint16_t(n);
        return readResult;
    }
    void ClearStop() override { calls.push_back("ClearStop"); }
    void SetKeyFlag(int16_t on) override { calls.push_back("SetKeyFlag " + std::to_string(on)); }
    void SetExhaustFlag(int16_t on) override {
        calls.push_back("SetExhaustFlag " + std::to_string(on));
    }
};

// The indicators and texts the frame shows.
class FakeFrame : public KX_StatusFrame {
public:
    bool filterFull = true, exhaustReady = false, exhaustRunning = false;
    bool lamp174 = false, lamp175 = false;
    std::string message;
    CPlatteDoc* activePlate = nullptr;
    int rescans = 0;
    int pollMs = 0;

    void ShowFilterFull(bool full) override { filterFull = full; }
    void ShowExhaustReady(bool ready) override { exhaustReady = ready; }
    void ShowExhaustRunning(bool running) override { exhaustRunning = running; }
    void ShowLamps(bool a, bool b) override { lamp174 = a, lamp175 = b; }
    void ShowStatusMessage(const std::string&, const std::string& key) override { message = key; }
    void EndStatusMessage(const std::string&, const std::string& key) override {
        if (message == key)
            message.clear();
    }
    CPlatteDoc* GetActivePlatteDoc() const override { return activePlate; }
    void RescanSpool() override { ++rescans; }
    void SetPollInterval(int ms) override { pollMs = ms; }
    void ReArmTimer() override {}
    void SetRotaryFixture(const KX_RotaryFixture& fixture) override { fixtures.push_back(fixture); }
    std::vector<KX_RotaryFixture> fixtures; // what the settings were given
};

class FakeFrameHost : public KX_FrameHost {
public:
    CPlatteDoc* GetActivePlatteDoc() const override { return nullptr; }
    bool IsConnected() const override { return true; }
    KX_TransState GetTransState() const override { return KX_TransState::Idle; }
    bool IsRotaryFixtureInUse() const override { return false; }
    bool HasBar(int) const override { return false; }
    bool IsBarVisible(int) const override { return false; }
    void ShowBar(int, bool) override {}
    bool QueueHasSelection() const override { return false; }
    bool HasZoomCombo() const override { return false; }
    void UpdateZoomCombo(int) override {}
    void ArrangeWindows(int) override {}
};

struct Box {
    std::string text, caption;
    unsigned style;
};

// The status timer over the script, a job log in a folder of its own, a clock the test moves
// and message boxes answered as scripted (the default button when the script is used up).
class StatusTest : public ::testing::Test {
public:
    static constexpr const char* kLogPassword = "marblegrottos";

    StatusTest();
    ~StatusTest() override;

    // Back to a fresh engraver, frame and timer (the job log stays).
    void Reset();
    // One tick of timer 42 as the main frame runs it: the status, then the update handlers.
    void Tick();
    // The engraver idle, lid closed, exhaust ready, shown by one tick; the calls forgotten.
    void ShowIdleEngraver();
    // The engraver reports busy (or stops reporting it, in answers at the installation's 200 ms,
    // until the frame's busy state falls).
    void Busy(bool on);
    // A new answer of the engraver with the status record as it stands, `afterMs` after the last
    // one; then one tick.
    void Answer(uint32_t afterMs);
    void Paused(bool on);
    void Advance(int seconds) { clock += uint64_t(seconds) * 1000; }

    // A plate of jobs "Job i" (number 4000 + i, file "jobi.tsf", process Standard, resolution
    // value 2.0) of those areas in square millimetres, with a material that engraves.
    CPlatteDoc& MakePlate(const std::vector<int>& areasMm2);
    void SetMaterial(CPlatteDoc& plate, const std::vector<int16_t>& kinds, float thickness,
                     bool ppiCut);

    // The records written since the last ClearLog.
    std::vector<kx_joblog::Record> ReadLog();
    void ClearLog();
    std::vector<std::string> ZivoLines() const;

    kxtest::TempDir dir;
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;
    KX_JobLog log;
    FakePort port;
    FakeFrame frame;
    FakeFrameHost frameHost;
    KX_FrameCommands commands{frameHost};
    std::unique_ptr<KX_EngraverStatus> status;
    uint64_t clock = 1000000;
    std::vector<Box> boxes;
    std::vector<int> answers;
    std::vector<std::unique_ptr<CPlatteDoc>> plates;
    uint32_t logStart = 0;

private:
    void Report();
    bool m_busy = false;
    bool m_paused = false;
    std::string m_oldProgDir;
    bool m_hadProgDir = false;
};

} // namespace statustest
