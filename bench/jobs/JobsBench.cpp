// Speed of the job file parser, row decoding and the stamp shoulder, each next to a yardstick
// measured in the same run: a plain chunked read of the same file, memcpy of the row's bytes.
// The parse and the reads of the file report the processor time of all the process's
// threads beside the wall time: the parse takes its bitmap's pages on a thread of its own.
#include "JobFileFixture.h"
#include "jobs/KX_BlobBytes.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_JobFile.h"
#include "jobs/KX_RasterImage.h"
#include "jobs/KX_RowDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder of the generated files, removed again when the program ends (an exit handler
// registered while the folder's path was being made would run after the path is gone).
struct BenchFolder {
    fs::path path;
    BenchFolder()
        : path(fs::temp_directory_path() / ("kx_jobs_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& Folder() {
    static const BenchFolder folder;
    return folder.path;
}

// A 1-bit job file: header records, some drawing records and a bitmap of width x height with
// engraved blocks and lettering-like stripes.
struct BigJob {
    std::string path;
    uint32_t bitmapOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
};

uint8_t StampByte(int32_t byteX, int32_t y) {
    // Blocks of 64 x 48 pixels, every third left blank, with thin gaps inside.
    int32_t bx = byteX / 8;
    int32_t by = y / 48;
    if ((bx + by) % 3 == 0) {
        return 0x00;
    }
    return (y % 48 == 20 || byteX % 8 == 3) ? 0x81 : 0xFF;
}

BigJob MakeBigJob(const std::string& name, int32_t width, int32_t height) {
    BigJob job{(Folder() / name).string(), 0, width, height};
    std::string head =
        "<BegGroup:Header>\r\n<JobName:Bench>\r\n<ProcessMode:Stamp>\r\n<Resolution:1000>\r\n"
        "<Size:600.0;400.0>\r\n<EndGroup:Header>\r\n";
    for (int i = 0; i < 200; ++i) {
        head += "<DrawLine:10;20;110;20;255;0;0>\r\n";
    }
    head += "<STBmp:1>";
    job.bitmapOffset =
        kxfix::WriteOneBitJob(job.path, head, width, height, StampByte, "\r\n<EndJob>\r\n");
    return job;
}

// About 50 MB: 600 x 400 mm at 1000 dpi is 46.5 MB; a little taller gives 50.
const BigJob& FiftyMegabytes() {
    static const BigJob job = MakeBigJob("big.tsf", 23622, 16930);
    return job;
}

void BM_PlainRead(benchmark::State& state) {
    const BigJob& job = FiftyMegabytes();
    std::vector<char> buffer(KX_TaggedFile::ChunkSize);
    int64_t total = 0;
    for (auto _ : state) {
        int fd = ::open(job.path.c_str(), O_RDONLY);
        ssize_t n;
        total = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            total += n;
            benchmark::DoNotOptimize(buffer.data());
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["held_bytes"] = benchmark::Counter(static_cast<double>(buffer.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Reads the whole file into `buffer`, which holds its size.
void ReadWhole(const std::string& path, std::vector<char>& buffer) {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t done = 0;
    ssize_t n = 0;
    while (done < buffer.size() &&
           (n = ::read(fd, buffer.data() + done, buffer.size() - done)) > 0) {
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// One buffer of the file's size for the whole program: allocated, filled and read into once
// before any timing. A buffer made per repetition would time the kernel faulting in and zeroing
// 50 MB on its first read (ten times a warm read), not the reading.
std::vector<char>& WarmBuffer() {
    static std::vector<char> buffer = [] {
        const BigJob& job = FiftyMegabytes();
        std::vector<char> b(static_cast<size_t>(fs::file_size(job.path)), 1);
        ReadWhole(job.path, b);
        return b;
    }();
    return buffer;
}

// The yardstick of a parse that keeps the bitmap: the whole file read into the warm buffer.
void BM_PlainReadIntoWarmBuffer(benchmark::State& state) {
    const BigJob& job = FiftyMegabytes();
    std::vector<char>& buffer = WarmBuffer();
    for (auto _ : state) {
        ReadWhole(job.path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
    state.counters["held_bytes"] = benchmark::Counter(static_cast<double>(buffer.size()));
}
BENCHMARK(BM_PlainReadIntoWarmBuffer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The work a parse that keeps the bitmap cannot avoid, beside the goal's yardstick: the whole
// file read into fresh memory of its size, taken as the parse takes its blob's (huge pages
// where the system has them). The kernel hands fresh memory out zeroed, page by page. With
// `prefault`, the pages are taken on a thread of their own while the file is read into them,
// as the parse does.
void BM_PlainReadIntoFreshBuffer(benchmark::State& state) {
    const BigJob& job = FiftyMegabytes();
    const size_t size = WarmBuffer().size();
    const bool prefault = state.range(0) != 0;
    for (auto _ : state) {
        KX_BlobBytes bytes = KX_AllocateBlobBytes(size);
        // Declared after the bytes, so that it stops before they are freed.
        std::optional<KX_BlobPrefault> pages;
        if (prefault) {
            pages.emplace(bytes, size);
        }
        int fd = ::open(job.path.c_str(), O_RDONLY);
        size_t done = 0;
        ssize_t n = 0;
        while (done < size && (n = ::read(fd, bytes.get() + done, size - done)) > 0) {
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainReadIntoFreshBuffer)
    ->ArgName("prefault")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_ParseJobFile(benchmark::State& state) {
    const BigJob& job = FiftyMegabytes();
    WarmBuffer(); // the file read once, so that the parse too finds it in the page cache
    const bool countOnly = state.range(0) != 0;
    int64_t size = static_cast<int64_t>(fs::file_size(job.path));
    int64_t held = 0;
    for (auto _ : state) {
        KX_BlobTaggedFile file(Folder().string() + "/", "big.tsf");
        file.SetCountOnly(countOnly);
        if (file.Parse() != KX_ParseStatus::Complete || file.GetBlobOffset() != job.bitmapOffset) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(file.GetRecords().data());
        // Memory the parse holds at its end: the chunk buffer and the kept blob's bytes.
        held = file.GetBufferSize();
        for (const KX_TaggedRecord& record : file.GetRecords()) {
            held += static_cast<int64_t>(record.GetBlob().size());
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetLabel(countOnly ? "count only" : "blob kept");
    state.counters["held_bytes"] = benchmark::Counter(static_cast<double>(held));
}
BENCHMARK(BM_ParseJobFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

constexpr int32_t RowPixels = 23622;

std::vector<uint8_t> RowBytes(int depth) {
    std::vector<uint8_t> bytes(static_cast<size_t>((RowPixels * depth + 7) / 8));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
    }
    return bytes;
}

void BM_MemcpyRowBytes(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    std::vector<uint8_t> bytes = RowBytes(depth);
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(depth) + " bpp row, " + std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_MemcpyRowBytes)->Arg(1)->Arg(4)->Arg(8);

void BM_MemcpyOutputLine(benchmark::State& state) {
    std::vector<uint8_t> from(RowPixels, 1);
    std::vector<uint8_t> out(RowPixels + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), from.data(), from.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("23622 bytes");
}
BENCHMARK(BM_MemcpyOutputLine);

void BM_DecodeRow(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const bool mirror = state.range(1) != 0;
    const bool portable = state.range(2) != 0;
    const KX_DecodeLevel level = portable ? KX_DecodeLevel::Portable : KX_BestDecodeLevel();
    std::vector<uint8_t> bytes = RowBytes(depth);
    std::vector<uint8_t> out(RowPixels + 1);
    std::vector<uint8_t> mask(256);
    for (int i = 0; i < 256; ++i) {
        mask[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 4);
    }
    for (auto _ : state) {
        bool fired =
            KX_DecodeRowAt(level, bytes.data(), static_cast<int32_t>(bytes.size()), depth, 0,
                           RowPixels, out.data(), RowPixels + 1, 0, mirror, mask.data());
        benchmark::DoNotOptimize(fired);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(depth) + " bpp" + (mirror ? ", mirrored" : "") +
                   (portable ? ", portable" : ""));
}
BENCHMARK(BM_DecodeRow)
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({4, 0, 0})
    ->Args({4, 1, 0})
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({1, 0, 1})
    ->Args({4, 0, 1})
    ->Args({8, 0, 1});

// One stamp line per iteration, read in ascending order through the shoulder; the yardstick
// reads the same lines straight from the data file.
const BigJob& StampJob() {
    static const BigJob job = MakeBigJob("stamp.tsf", 23622, 1200);
    return job;
}

void BM_StampLine(benchmark::State& state) {
    const BigJob& job = StampJob();
    // The level tables of the steep, medium and flat shoulders (n + 1 entries).
    static const std::vector<std::vector<uint8_t>> tables = {
        {0, 1, 3, 5, 7, 9, 11},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 11, 11},
    };
    const int shape = static_cast<int>(state.range(0));
    KX_JobFile file(job.path);
    file.SetDataOffset(static_cast<int32_t>(job.bitmapOffset));
    file.Open();
    KX_WorkpieceSize w{1.0, 600, 400, false, 0, 0};
    file.ReadHeader(w);
    const std::vector<uint8_t>* table = shape >= 0 ? &tables[static_cast<size_t>(shape)] : nullptr;
    KX_RasterImage image(&file, table ? static_cast<int>(table->size()) - 1 : 0,
                         table ? table->data() : nullptr, 4);
    image.Open(false);
    int32_t y = 0;
    for (auto _ : state) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (shape == -1) {
            file.ReadRow(data, size, y, false, false);
        } else {
            image.GetLine(data, size, y, false, false);
        }
        benchmark::DoNotOptimize(data);
        y = (y + 1) % job.height;
    }
    static const char* names[] = {"straight rows (no shoulder)", "steep", "medium", "flat"};
    state.SetLabel(names[shape + 1]);
}
BENCHMARK(BM_StampLine)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
