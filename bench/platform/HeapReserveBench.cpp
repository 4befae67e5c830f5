// A program's start as the allocator sees it: many small blocks, allocated and written once,
// in a fresh process, with and without the heap reserved first. Counts the page faults too.
#include "platform/HeapReserve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// About what the manager allocates while it starts (5 MB), in blocks of the sizes it uses most.
constexpr std::size_t kReserve = 6 << 20;
constexpr int kBlocks = 40000;
constexpr std::size_t kBlockSizes[] = {24, 48, 96, 200, 400};

struct ChildResult {
    double seconds = -1;
    long faults = 0;
};

// Runs the allocations in a child, whose heap is as fresh as a started program's.
ChildResult RunInChild(bool reserve) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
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
        ChildResult result;
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        result.faults = after.ru_minflt - before.ru_minflt;
        benchmark::DoNotOptimize(blocks.data());
        const bool sent = write(fds[1], &result, sizeof result) == ssize_t(sizeof result);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    ChildResult result;
    if (pid < 0 || read(fds[0], &result, sizeof result) != ssize_t(sizeof result))
        result = {};
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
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

BENCHMARK_MAIN();
