// Link utilisation of a whole plate run: the controller sends a dense plate to the simulated
// engraver over a pseudo-terminal throttled to the line's rate, ticked every 45 ms as during a
// plate. Utilisation is the job bytes the engraver received, as they crossed the line, over what
// the line could carry in the run's time (baud / 10 bytes a second). Protocol type 2 run-length
// codes its frames: the job bytes decoded are reported beside it, and may pass the line. With
// faults, the time lost per fault is reported.
#include "MatlibEnv.h"
#include "TestEngine.h"
#include "TestStream.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_LinkHost.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

struct NullHost : KX_LinkHost {
    void TraceLine(std::string_view) override {}
};

constexpr auto kTick = std::chrono::milliseconds(45);

// One plate run; returns seconds, job bytes delivered (decoded and as they crossed the line),
// all bytes the engraver took from the line, the line's unused time at the start (bytes it may
// take at once), random faults and injected faults that hit an acknowledgement.
struct RunResult {
    double seconds = 0;
    uint64_t bytes = 0;
    uint64_t payloadLineBytes = 0;
    uint64_t lineBytes = 0;
    double startBudget = 0;
    uint64_t faults = 0;
    uint64_t injected = 0;
    bool ok = false;
};

// Faults injected one at a time, spread evenly over the plate.
enum class Fault { None, LostAck, DamagedHeader, Noise };

RunResult RunPlate(int type, uint32_t baud, unsigned faultPercent, int jobs, int faults = 0,
                   Fault kind = Fault::None) {
    RunResult result;
    kxtest::MatlibEnv env;
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/KORVEX.INI",
                               env.SettingsFile(),
                               std::filesystem::copy_options::overwrite_existing);
    KX_Catalogue catalogue(env.ProgramDir());
    KX_Settings settings(catalogue, env.ProgramDir());
    settings.Load("KORVEX5.INI");
    settings.SetSerialPort("COM9");

    kxsim::SimPty pty;
    if (!pty.ok())
        return result;
    setenv("KORVEX_COM9", pty.devicePath().c_str(), 1);
    kxsim::SimConfig config = kxsim::SimConfig::Firmware(
        type == 4 ? (baud == 460800 ? "4.02" : "4.00") : "2.01", type, baud);
    config.lineFd = pty.slave();
    config.throttleToLine = true;
    config.faultPercent = faultPercent;
    config.seed = 42;
    kxsim::SimThread sim(pty.master(), config);
    sim.With([](kxsim::SimEngraver& e) {
        e.SetKeepDelivered(false);
        e.burner().SetLogging(false);
    });

    // A dense plate: long raster lines, a band of ten a stream.
    kxtest::TestPlate plate;
    plate.linesPerJob = 100;
    plate.bytesPerLine = 400;
    KX_Trans trans(
        settings, [] { return std::make_unique<kxtest::TestStream>(); },
        [&plate] { return std::make_unique<kxtest::TestEngine>(plate); });
    try {
        trans.Connect();
    } catch (...) {
        return result;
    }
    CPlatteDoc document;
    for (int i = 0; i < jobs; ++i) {
        auto* job = new KX_Job;
        job->GetWerkstueck().SetProcess(CPlatteDoc::Standard);
        job->SetActive(true); // as with its data file attached: the plate sends it
        document.GetJobs().Add(job);
    }
    struct Counts {
        uint64_t delivered, payloadLineBytes, lineBytes, faults;
        double budget;
    };
    auto counts = [&sim] {
        return sim.With([](kxsim::SimEngraver& e) {
            return Counts{e.deliveredCount(), e.payloadLineBytes(), e.lineBytesRead(),
                          e.randomFaults(), e.readBudget()};
        });
    };
    const Counts start = counts();
    auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    try {
        trans.BeginSendPlate(&document);
    } catch (const KX_Exception&) {
        return result; // a plate the controller refuses is a run that did not finish
    }
    // One fault each time another share of the plate has arrived.
    const uint64_t total =
        uint64_t(jobs) * uint64_t(plate.linesPerJob) * uint64_t(plate.bytesPerLine);
    int dropped = 0;
    while (trans.GetState() == KX_TransState::Sending) {
        next += kTick;
        std::this_thread::sleep_until(next);
        trans.OnTimer();
        uint64_t arrived = sim.With([](kxsim::SimEngraver& e) { return e.deliveredCount(); });
        if (dropped < faults &&
            arrived - start.delivered > total * uint64_t(dropped + 1) / uint64_t(faults + 1)) {
            sim.With([&](kxsim::SimEngraver& e) {
                // On the reply to a frame of job data: the loss of a poll frame's reply is
                // covered by the next one and would cost nothing.
                e.faults().dataFramesOnly = true;
                switch (kind) {
                case Fault::LostAck:
                    e.faults().dropAck = 1;
                    break;
                case Fault::DamagedHeader:
                    e.faults().corruptHeader = 1;
                    break;
                case Fault::Noise:
                    e.faults().noiseBytes = 3;
                    break;
                case Fault::None:
                    break;
                }
            });
            ++dropped;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const Counts end = counts();
    result.bytes = end.delivered - start.delivered;
    result.payloadLineBytes = end.payloadLineBytes - start.payloadLineBytes;
    result.lineBytes = end.lineBytes - start.lineBytes;
    result.startBudget = start.budget;
    result.faults = end.faults - start.faults;
    result.injected = sim.With([](kxsim::SimEngraver& e) { return e.injectedFaults(); });
    result.ok = trans.GetState() == KX_TransState::Idle;
    trans.Close();
    return result;
}

void PlateRunUtilisation(benchmark::State& state) {
    const int type = int(state.range(0));
    const uint32_t baud = uint32_t(state.range(1));
    const unsigned faultPercent = unsigned(state.range(2));
    // About eight seconds of line time per run; with faults longer, so that some happen.
    const int jobs = std::max(1, int(baud / 10 * 8 / (100 * 410))) * int(state.range(3));
    NullHost quiet;
    SetLinkHost(&quiet);
    for (auto _ : state) {
        RunResult clean = faultPercent ? RunPlate(type, baud, 0, jobs) : RunResult{};
        RunResult run = RunPlate(type, baud, faultPercent, jobs);
        if (!run.ok) {
            state.SkipWithError("the plate did not finish");
            break;
        }
        state.SetIterationTime(run.seconds);
        // The line's unused time at the start counts as line time of the run: the engraver may
        // take that many bytes at once.
        const double capacity = baud / 10.0 * run.seconds + run.startBudget;
        state.counters["utilisation"] = double(run.payloadLineBytes) / capacity;
        // What crossed the line against what it could carry: at most 1 by the line's speed.
        state.counters["line_bytes_share"] = double(run.lineBytes) / capacity;
        // The job bytes decoded: beyond the utilisation by what the run-length coding saved.
        state.counters["job_bytes_share"] = double(run.bytes) / capacity;
        state.counters["payload_B"] = double(run.payloadLineBytes);
        state.counters["job_B"] = double(run.bytes);
        state.counters["run_s"] = run.seconds;
        state.counters["faults"] = double(run.faults);
        if (faultPercent && run.faults)
            state.counters["s_lost_per_fault"] = (run.seconds - clean.seconds) / run.faults;
    }
    SetLinkHost(nullptr);
    SetProtocolType(KX_ProtocolType::Unknown);
}

BENCHMARK(PlateRunUtilisation)
    ->Args({4, 460800, 0, 1})
    ->Args({4, 460800, 1, 1})
    ->Args({2, 57600, 0, 1})
    ->Args({2, 57600, 1, 6})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// What one fault of a kind costs a run: a reply to a frame of job data that does not arrive
// whole leaves its frame waiting to be written again (type 4 has no negative acknowledgement).
// Eight faults are spread over the plate; the run counts only when all of them hit.
constexpr int kFaults = 8;

void FaultCost(benchmark::State& state) {
    const int type = int(state.range(0));
    const uint32_t baud = uint32_t(state.range(1));
    const Fault kind = Fault(state.range(2));
    const int jobs = std::max(1, int(baud / 10 * 8 / (100 * 410)));
    NullHost quiet;
    SetLinkHost(&quiet);
    for (auto _ : state) {
        RunResult clean = RunPlate(type, baud, 0, jobs);
        RunResult lost = RunPlate(type, baud, 0, jobs, kFaults, kind);
        if (!clean.ok || !lost.ok) {
            state.SkipWithError("the plate did not finish");
            break;
        }
        if (lost.injected != uint64_t(kFaults)) {
            state.SkipWithError("not every fault hit an acknowledgement of job data");
            break;
        }
        state.SetIterationTime(lost.seconds);
        state.counters["clean_s"] = clean.seconds;
        state.counters["with_faults_s"] = lost.seconds;
        state.counters["s_per_fault"] = (lost.seconds - clean.seconds) / kFaults;
    }
    SetLinkHost(nullptr);
    SetProtocolType(KX_ProtocolType::Unknown);
}

// Fault kinds: 1 lost acknowledgement, 2 damaged reply header, 3 stray bytes before a reply.
BENCHMARK(FaultCost)
    ->Args({4, 460800, 1})
    ->Args({4, 460800, 2})
    ->Args({4, 460800, 3})
    ->Args({2, 57600, 1})
    ->Args({2, 57600, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
