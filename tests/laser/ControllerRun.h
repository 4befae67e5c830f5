#pragma once

#include "OutputEnv.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "TestClock.h"
#include "jobs/CPlatteDoc.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransHost.h"
#include "matlib/ZD_Process.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// The main frame as a whole run sees it: errors are recorded, nothing is shown, and the
// connection's settling waits are shortened.
class QuietHost : public KX_TransHost {
public:
    void ShowStatusText(const std::string&, const std::string&) override {}
    void ReportError(const KX_Exception& error) override;
    void ShowErrorBox(const std::string& key) override { boxes.push_back(key); }
    KX_GraverInfo* GetGraverInfo() override { return nullptr; }
    void BeginConnect() override {}
    void ConnectProgress(const std::string&, double) override {}
    void ConnectWait(int ms) override;
    void RunStatusTimer() override {}
    void EndConnect() override {}

    std::vector<int> errors;
    std::vector<std::string> boxes;
};

// Whether the engraver reports itself busy, as the transport last heard it.
bool EngraverReportsBusy();

// A real transmission controller, with the command stream and the raster output engine, over a
// plate of job files, sending to the simulated engraver on a pseudo-terminal reached as "COM9".
// The settings (one engraver type, open limits, no photo optimisation) and the plate's folder
// and material "Standard" (one engrave process at 100 % power, 50 % velocity, 500 PPI) are the
// object's own; everything it installed (clock, job environment, port, protocol type) is reset
// when it goes. Failures are gtest failures of the calling test.
class ControllerRun {
public:
    static constexpr double kPitch = 50.8; // micrometres a pixel of the jobs (500 dpi)

    ControllerRun();
    ~ControllerRun();
    ControllerRun(const ControllerRun&) = delete;
    ControllerRun& operator=(const ControllerRun&) = delete;

    // Writes a striped job file of w x h pixels, loads it and places it on the plate with its
    // corner at cell (cellX, cellY) of 0.254 mm. An 8-bit job's stripes alternate between the
    // colours of processes 1 and 2 and pixels that no process burns. The job's process mode
    // ("Standard", "Layer", "Relief", "Stamp"; a Layer job has the layers of SetLayers) and
    // its cut line ("rectangular" etc.; none when empty).
    void AddJob(int index, int32_t w, int32_t h, int32_t cellX, int32_t cellY, int bitsPerPixel = 1,
                const std::string& mode = "Standard", const std::string& cutline = "");
    // The layers of a Layer plate and the table's step between them, as placing its first job
    // sets them.
    void SetLayers(int32_t count, float stepMm);
    // The material "Standard" with these processes instead, for the jobs added after it.
    void SetProcesses(const std::vector<ZD_Process>& processes);
    // Starts the engraver (protocol type 2 or 4, faults on that share of frames) and connects
    // the controller; the process clock then runs fifty times as fast, so that re-sends of lost
    // acknowledgements pass quickly. The calling test fails when it does not connect.
    void Connect(int type, unsigned faultPercent = 0, uint32_t seed = 1);

    // One tick of the controller's timer and what the status timer does with a stop (the
    // abort finishes once the engraver is no longer busy), then a moment for the engraver's
    // thread.
    void Tick();
    // Ticks while `going` holds, for at most `deadline` of real time; true when it stopped.
    bool TickWhile(const std::function<bool()>& going,
                   std::chrono::seconds deadline = std::chrono::seconds(120));
    // Sends the plate and ticks until the run is over; true when the controller is idle again.
    bool SendPlate();
    // Ticks until the link has nothing left to send or to be acknowledged, then waits until the
    // engraver has taken all that reached it; true when both happened.
    bool Settle();
    // Waits until the engraver has read everything the host wrote and written its answers;
    // false when it has not within 10 s.
    bool EngraverCaughtUp();

    template <class F> auto Sim(F&& f) { return m_sim->With(std::forward<F>(f)); }

    // Every job's state bits cleared, as Start all jobs does: the whole plate goes again.
    void ClearJobStates();
    // The plate's jobs written by the engine straight into one stream of protocol `type` and
    // executed by the engraver's interpreter; the job states are cleared again afterwards.
    // False, with a gtest failure, when the stream does not parse.
    bool BurnReference(int type, kxsim::SimBurnDecoder& burner);
    // What arrived at the engraver since it was last cleared, executed by the interpreter, the
    // immediate commands (protocol type 4) where they arrived among the job bytes.
    bool BurnDelivered(kxsim::SimBurnDecoder& burner);
    // Motor steps a pixel of the jobs.
    double PixelSteps() { return kPitch / Settings().GetStepSize(); }

    KX_Settings& Settings() { return m_settingsEnv.Settings(); }
    CPlatteDoc& Doc() { return m_doc; }
    RecordingView& View() { return m_view; }
    const std::string& Folder() const { return m_folder; }
    KX_Trans* Trans() { return m_trans.get(); }
    QuietHost& Host() { return m_host; }
    TestClock& Clock() { return m_clock; }

private:
    TestClock m_clock;
    kxsim::SimPty m_pty;
    ScopedEnv m_port;
    OutputEnv m_settingsEnv;
    TempDir m_dir;
    std::string m_folder;
    PlateEnvironment m_env;
    CPlatteDoc m_doc;
    RecordingView m_view;
    QuietHost m_host;
    std::unique_ptr<kxsim::SimThread> m_sim;
    std::unique_ptr<KX_Trans> m_trans;
};

} // namespace kxtest
