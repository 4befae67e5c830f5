// The CRC-16 over one volume block's 2048 bytes (and a short input) on each path, in bytes per
// second: the sliced tables are the yardstick of the folding. Crc16Update is what the record
// store calls, with the path the processor supports.
#include "components/codec/Crc16.h"
#include "components/codec/Crc16Paths.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<uint8_t> Block(int64_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    uint32_t seed = 7;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

template <uint16_t (*Update)(uint16_t, const uint8_t*, uint32_t)>
void BM_Path(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Block(state.range(0));
    const auto n = static_cast<uint32_t>(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Update(0, bytes.data(), n));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc16Sliced(benchmark::State& state) {
    BM_Path<Crc16SlicedUpdate>(state);
}

void BM_Crc16Folded(benchmark::State& state) {
    if (!Crc16FoldingSupported()) {
        state.SkipWithError("this processor has no carry-less multiplication");
        return;
    }
    BM_Path<Crc16FoldedUpdate>(state);
}

void BM_Crc16Update(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Block(state.range(0));
    const auto n = static_cast<uint32_t>(bytes.size());
    Crc16Init();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16Update(bytes.data(), n, 1));
    Crc16Release();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Crc16Sliced)->Arg(64)->Arg(2048);
BENCHMARK(BM_Crc16Folded)->Arg(64)->Arg(2048);
BENCHMARK(BM_Crc16Update)->Arg(2048);

BENCHMARK_MAIN();
