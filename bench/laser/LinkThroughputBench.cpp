// Payload bytes per second that the packet transport brings to the simulated engraver over a
// pseudo-terminal, as a share of the line's byte rate (baud / 10), with and without faults.
// The payload is counted at both ends of the measured time: what the engraver delivers in it
// had to cross the line in it, or had crossed it before (a frame in part, frames held, the
// line's unused time the engraver may still read at once), and those bytes count as line time
// of the measurement; what it holds at the end (a frame in part, frames held for an earlier
// one) crossed the line in it and counts as payload. The share can pass the line by no more
// than the header of the frame in part at the end.
#include "link/KX_LinkHost.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "tests/sim/SimEngraver.h"
#include "tests/sim/SimPty.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct NullHost : KX_LinkHost {
    void TraceLine(std::string_view) override {}
};

using Clock = std::chrono::steady_clock;

// The engraver's counters after one service call, with the times before and after it.
struct LineSample {
    Clock::time_point before, after;
    uint64_t delivered = 0;
    uint64_t lineBytes = 0;
    size_t held = 0;
    double budget = 0;
    uint64_t faults = 0;
};

void LinkThroughput(benchmark::State& state) {
    const int type = int(state.range(0));
    const uint32_t baud = uint32_t(state.range(1));
    const unsigned faultPercent = unsigned(state.range(2));
    // Faults are rare per frame: give them time to happen.
    const double seconds = faultPercent ? 40.0 : 12.0;

    kxsim::SimPty pty;
    if (!pty.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    setenv("KORVEX_COM9", pty.devicePath().c_str(), 1);
    NullHost quiet;
    SetLinkHost(&quiet);
    SetProtocolType(KX_ProtocolType(type));
    if (TP_Open("COM9", baud, 4096, 2) != 1) {
        state.SkipWithError("transport did not open");
        return;
    }
    kxsim::SimConfig config;
    config.protocolType = type;
    config.baud = baud;
    config.faultPercent = faultPercent;
    config.seed = 42;
    kxsim::SimEngraver sim(pty.master(), config);
    sim.SetKeepDelivered(false);
    std::atomic<bool> running{true};
    std::mutex sampleLock;
    LineSample latest;
    std::thread engraver([&] {
        while (running) {
            const Clock::time_point before = Clock::now();
            sim.Service(2);
            LineSample s{
                before,          Clock::now(),     sim.deliveredCount(), sim.lineBytesRead(),
                sim.heldBytes(), sim.readBudget(), sim.randomFaults()};
            std::lock_guard<std::mutex> hold(sampleLock);
            latest = s;
        }
    });
    auto sample = [&] {
        std::lock_guard<std::mutex> hold(sampleLock);
        return latest;
    };

    // Command blocks as the controller hands them over: 16 KB streams of raster-like data.
    std::mt19937 random(1);
    std::vector<unsigned char> block(16384);
    for (auto& b : block)
        b = uint8_t(random());

    auto run = [&](double duration) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
        while (std::chrono::steady_clock::now() < end) {
            int16_t r = TP_Poll();
            if (r < 0) {
                TP_ClearError();
                continue;
            }
            if (r & TP_ISREADY)
                TP_SendData(block.data(), int32_t(block.size()), nullptr, 0);
            usleep(2000); // the caller's timer paces the polls
        }
    };
    // The first frame takes a while to cross the line; measure the flowing link only.
    run(2.0);
    const double lineRate = baud / 10.0;
    for (auto _ : state) {
        const LineSample start = sample();
        run(seconds);
        const LineSample end = sample();
        // From before the first sample's service call (its reads were allowed from then on) to
        // after the last one's.
        const double elapsed = std::chrono::duration<double>(end.after - start.before).count();
        const double capacity = lineRate * elapsed + start.budget;
        const double payload = double(end.delivered - start.delivered);
        state.counters["payload_B_per_s"] = payload / elapsed;
        state.counters["line_share"] =
            (payload + double(end.held)) / (capacity + double(start.held));
        // What crossed the line against what it could carry: at most 1 by the line's speed.
        state.counters["line_bytes_share"] = double(end.lineBytes - start.lineBytes) / capacity;
        state.counters["faults"] = double(end.faults - start.faults);
    }
    running = false;
    engraver.join();
    TP_Close();
    SetLinkHost(nullptr);
}

BENCHMARK(LinkThroughput)
    ->Args({2, 57600, 0})
    ->Args({2, 57600, 1})
    ->Args({4, 460800, 0})
    ->Args({4, 460800, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
