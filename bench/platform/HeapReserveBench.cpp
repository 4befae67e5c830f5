// A program's start as the allocator sees it: many small blocks, allocated and written once,
// in a fresh program, with and without the heap reserved first. Counts the page faults too.
#include "FreshProcess.h"
#include "platform/HeapReserve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// About what the manager allocates while it starts (5 MB), in blocks of the sizes it uses most.
constexpr std::size_t kReserve = 6 << 20;
constexpr int kBlocks = 40000;
constexpr std::size_t kBlockSizes[] = {24, 48, 96, 200, 400};

// The allocations of one start, in this fresh program: prints the seconds they took and the page
// faults they caused.
int RunAllocations(bool reserve) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    if (reserve)
        platform::ReserveHeap(kReserve);
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        const std::size_t size = kBlockSizes[std::size_t(i) % std::size(kBlockSizes)];
        void* block = std::malloc(size);
        std::memset(block, i, size);
        blocks.push_back(block);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    benchmark::DoNotOptimize(blocks.data());
    std::printf("%.9f %ld\n", seconds, after.ru_minflt - before.ru_minflt);
    return 0;
}

struct ChildResult {
    double seconds = -1;
    long faults = 0;
};

// The allocations in a program started anew, whose heap is as fresh as the manager's.
ChildResult RunInChild(bool reserve) {
    ChildResult result;
    std::optional<std::string> out = kxbench::RunFresh({reserve ? "1" : "0"});
    if (!out || std::sscanf(out->c_str(), "%lf %ld", &result.seconds, &result.faults) != 2)
        return {};
    return result;
}

void BM_StartAllocations(benchmark::State& state) {
    const bool reserve = state.range(0) != 0;
    long faults = 0;
    for (auto _ : state) {
        ChildResult result = RunInChild(reserve);
        if (result.seconds < 0) {
            state.SkipWithError("the child did not report");
            break;
        }
        state.SetIterationTime(result.seconds);
        faults = result.faults;
    }
    state.counters["page_faults"] = double(faults);
}
BENCHMARK(BM_StartAllocations)
    ->ArgName("reserved")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return kxbench::BenchmarkMain(argc, argv, [](const std::vector<std::string>& args) {
        return args.size() == 1 ? RunAllocations(args[0] == "1") : 2;
    });
}
