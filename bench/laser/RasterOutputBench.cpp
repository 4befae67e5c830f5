// The raster output engine producing a 600 x 400 mm plate at 1000 dpi and a 300 x 200 mm stamp
// with the flat shoulder: command bytes per second against the fastest link, the time of the
// slowest band, and the memory it holds. The memory is measured in a program started anew for
// the one plate (the benchmark program executes itself again): the peak of a process is the
// highest of all it did before, and the benchmarks run in one process in any order.
#include "FreshProcess.h"
#include "JobFileFixture.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobLoader.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "link/KX_LinkHost.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "platform/DocTemplate.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kFastestLinkBytesPerSecond = 46080; // 460800 baud, 10 bits a byte
constexpr int32_t kWidthPx = 23622;                  // 600 mm at 1000 dpi
constexpr int32_t kHeightPx = 15748;                 // 400 mm
constexpr int32_t kStampWidthPx = 11811;             // 300 mm
constexpr int32_t kStampHeightPx = 7874;             // 200 mm
constexpr int kFlatShoulder = 2;                     // the widest shoulder the settings give

// What is engraved: the plate's job of Standard process, or a stamp with its shoulder.
struct PlateKind {
    const char* fileName;
    const char* headerLines; // the job file's header records beyond name, number and size
    int32_t widthPx, heightPx;
};
constexpr PlateKind kStandardPlate{"plate.tsf", "<ProcessMode:Standard>\r\n", kWidthPx, kHeightPx};
constexpr PlateKind kStampPlate{"stamp.tsf", "<ProcessMode:Stamp>\r\n<StampShoulder:flat>\r\n",
                                kStampWidthPx, kStampHeightPx};

// Whether this program runs as the fresh child of the benchmark program (set first in main).
bool& FreshChild() {
    static bool child = false;
    return child;
}

// The folders of the run: settings, program directory and the job file. A fresh child uses the
// folder of the program that started it, which removes it.
struct Folder {
    fs::path path;
    bool owned;
    Folder() : owned(!FreshChild()) {
        const pid_t owner = owned ? ::getpid() : ::getppid();
        path = fs::temp_directory_path() / ("kx-output-bench-" + std::to_string(owner));
        fs::create_directories(path);
        ::setenv("KORVEX_WINDIR", path.c_str(), 1);
        ::setenv("KORVEX_PROGDIR", path.c_str(), 1);
        std::ofstream(path / "KORVEX5.INI")
            << "[Status]\nRunning=1\n[EngraverTypes]\nEngraverCount=1\n"
               "0=Bench/1.5/1/2/3/-5+40/-6+40/0+20/4/5/6/7/80/30/0+0/759/444/6.35\n"
               "[LENSTYPES]\nLensCount=1\n0=38.1\n[AdvancedSetup]\nEngraverType=1\n"
               "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
               "VelocityGravMax=100\nPPIMin=1\nPPIMax=5000\n";
        fs::copy_file(fs::path(KORVEX_SOURCE_DIR) / "data/KXTEMPLATE.INI", path / "KXTEMPLATE.INI",
                      fs::copy_options::overwrite_existing);
    }
    ~Folder() {
        std::error_code ignored;
        if (owned)
            fs::remove_all(path, ignored);
    }
};

const Folder& TheFolder() {
    static const Folder folder;
    return folder;
}

class BenchEnvironment : public KX_JobEnvironment {
public:
    std::string GetSpoolPath() const override { return folder; }
    std::string GetWorkPath() const override { return folder; }
    double GetUsableWidth() const override { return 759; }
    double GetUsableHeight() const override { return 444; }
    int32_t GetUsableWidthUm() const override { return 759000; }
    int32_t GetUsableHeightUm() const override { return 444000; }
    int32_t GetEngraverTypeNumber() const override { return 1; }
    const ZD_Material* FindMaterial(const std::string& name) const override {
        return name == material.GetName().str() ? &material : nullptr;
    }
    const ZD_Material* GetDefaultMaterial() const override { return &material; }
    void GetLevelTable(int mode, uint8_t* table, int& count) const override {
        KX_Settings::GetLevelTable(mode, table, count);
    }
    int FindProcessByColor(uint8_t& r, uint8_t& g, uint8_t& b) const override {
        (void)g;
        (void)b;
        return r == 255 ? 2 : 1;
    }
    std::string folder;
    ZD_Material material;
};

class NullView : public platform::CView {
public:
    void OnUpdate(platform::CView*, long, platform::CObject*) override {}
};

// Lettering-like stripes and blocks: every line has runs of many lengths.
uint8_t PlateByte(int32_t byteX, int32_t y) {
    const int32_t bx = byteX / 8, by = y / 48;
    if ((bx + by) % 3 == 0)
        return 0xFF;
    return (y % 48 == 20 || byteX % 8 == 3) ? 0x7E : 0x00;
}

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "raster_output_bench: %s\n", why);
    std::exit(2);
}

struct Plate {
    BenchEnvironment env;
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;
    CPlatteDoc doc;
    NullView view;
    uintmax_t jobFileBytes = 0;

    explicit Plate(const PlateKind& kind) {
        const Folder& f = TheFolder();
        env.folder = f.path.string() + "/";
        KX_JobEnvironment::Install(&env);
        catalogue = std::make_unique<KX_Catalogue>(env.folder);
        settings = std::make_unique<KX_Settings>(*catalogue, env.folder);
        settings->Load("KORVEX5.INI");
        settings->SetMaxGraveVelocity(2000000);
        settings->SetMaxCutVelocity(1000000);
        ZD_Process engrave;
        engrave.SetKind(ZD_Process::KindCO2Engrave);
        engrave.SetFrequencyUnit(ZD_Process::UnitPPI);
        engrave.SetFrequency(500);
        engrave.SetPower(80);
        engrave.SetVelocity(100);
        env.material.SetName("Standard");
        env.material.AddProcess(engrave);
        doc.AddView(&view);
        *doc.GetPlatte().GetWidthPtr() = 759;
        *doc.GetPlatte().GetHeightPtr() = 444;

        const std::string name = kind.fileName;
        char size[64];
        std::snprintf(size, sizeof size, "<Size:%.1f;%.1f>\r\n", kind.widthPx * 25.4 / 1000,
                      kind.heightPx * 25.4 / 1000);
        const std::string header = std::string("<BegGroup:Header>\r\n<JobName:Bench>\r\n"
                                               "<JobNumber:1>\r\n") +
                                   kind.headerLines + "<Resolution:1000>\r\n" + size +
                                   "<MaterialName:Standard>\r\n<EndGroup:Header>\r\n";
        kxfix::BitmapContent bitmap;
        bitmap.width = kind.widthPx;
        bitmap.height = kind.heightPx;
        const uint64_t bitmapBytes =
            kxfix::BitmapPixelOffset(bitmap) +
            uint64_t(kxfix::BitmapStride(1, kind.widthPx)) * uint64_t(kind.heightPx);
        const std::string head = header + "<STBmp:" + std::to_string(bitmapBytes) + ">";
        const fs::path path = f.path / name;
        if (!fs::exists(path))
            kxfix::WriteOneBitJob(path, head, kind.widthPx, kind.heightPx, PlateByte,
                                  "\r\n<EndJob>\r\n");
        jobFileBytes = fs::file_size(path);
        auto* job = new KX_Job;
        KX_JobLoader loader(env.folder, name);
        if (!loader.LoadJob(*job))
            Fail(("the job file does not load: parse status " +
                  std::to_string(int(loader.GetParseStatus())) + " records " +
                  std::to_string(loader.GetRecords().size()))
                     .c_str());
        job->InitGeometry();
        if (doc.CheckJobForPlatte(job, {.askAboutOtherMaterial = false}) != 1)
            Fail("the job is not placed");
        job->SetPosition(KX_COORD(0, 0));
    }
    ~Plate() {
        doc.DeleteContents();
        KX_JobEnvironment::Install(nullptr);
    }
    void ResetJobs() {
        for (int i = 0; i < doc.GetJobs().GetSize(); ++i) {
            KX_Job* job = doc.GetJobs().GetAt(i);
            job->FreeRaster();
            job->ClearState();
            job->SetProcessed(false);
        }
    }
};

// One plate at a time: each holds the job environment while it lives.
Plate& ThePlate(const PlateKind& kind) {
    TheFolder(); // made first, so that it outlives the plate
    static std::unique_ptr<Plate> plate;
    static const PlateKind* current = nullptr;
    if (current != &kind) {
        plate.reset();
        plate = std::make_unique<Plate>(kind);
        current = &kind;
    }
    return *plate;
}

// Peak resident memory of the process, in bytes (Linux).
long PeakRss() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}
double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The times of the bands, of one clock.
struct BandTimes {
    std::vector<double> ms;
    double slowest = 0;
    int64_t slowestIndex = 0;
    // What the slowest band met: page faults of the thread, and the times it was preempted.
    long slowestFaults = 0;
    long slowestPreempted = 0;
    void Add(double t, long faults, long preempted) {
        if (t > slowest) {
            slowest = t;
            slowestIndex = int64_t(ms.size());
            slowestFaults = faults;
            slowestPreempted = preempted;
        }
        ms.push_back(t);
    }
    void Report(benchmark::State& state, const std::string& clock) {
        state.counters["slowest_band_" + clock + "_ms"] = slowest;
        state.counters["slowest_band_" + clock + "_index"] = double(slowestIndex);
        state.counters["slowest_band_" + clock + "_faults"] = double(slowestFaults);
        state.counters["slowest_band_" + clock + "_preempted"] = double(slowestPreempted);
        std::sort(ms.begin(), ms.end());
        if (!ms.empty()) {
            state.counters["median_band_" + clock + "_ms"] = ms[ms.size() / 2];
            state.counters["p99_band_" + clock + "_ms"] = ms[ms.size() * 99 / 100];
        }
    }
};

// One run of the engine over the whole plate, its jobs reset, every band timed in both clocks;
// returns the command bytes produced.
int64_t ProduceOnce(Plate& plate, BandTimes& wall, BandTimes& cpu) {
    KX_LaserStream stream(*plate.settings);
    stream.Init();
    KX_RasterOutput engine(*plate.settings);
    engine.InitAndStart(plate.doc.GetJobs(), &plate.doc, stream, nullptr);
    int64_t bytes = int64_t(stream.GetJobLength());
    stream.Reset();
    while (!engine.IsFinished()) {
        rusage u0{}, u1{};
        getrusage(RUSAGE_THREAD, &u0);
        const double w0 = ClockMs(CLOCK_MONOTONIC);
        const double c0 = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        engine.Produce(stream);
        const double c1 = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        const double w1 = ClockMs(CLOCK_MONOTONIC);
        getrusage(RUSAGE_THREAD, &u1);
        const long faults = (u1.ru_minflt - u0.ru_minflt) + (u1.ru_majflt - u0.ru_majflt);
        const long preempted = u1.ru_nivcsw - u0.ru_nivcsw;
        cpu.Add(c1 - c0, faults, preempted);
        wall.Add(w1 - w0, faults, preempted);
        bytes += int64_t(stream.GetJobLength());
        benchmark::DoNotOptimize(stream.GetJobLength());
        stream.Reset();
    }
    return bytes;
}

// What a fresh child measures: the plate produced by the engine, the stamp, or the plate sent
// through the link.
enum class PeakOf { Plate, Stamp, Link };
constexpr const char* kPeakNames[] = {"plate", "stamp", "link"};

// The peak memory of a program started anew that does `what` once, against the job file:
// `process_peak_MB`, `peak_per_job_file`; beside them the peak before the plate was set up
// (the program and its libraries, `program_peak_MB`) and once it was (settings, the job loaded
// and placed, `setup_peak_MB`).
void ReportPeakOfFreshProgram(benchmark::State& state, PeakOf what, int type) {
    std::optional<std::string> out =
        kxbench::RunFresh({kPeakNames[int(what)], std::to_string(type)});
    double peak = 0, programPeak = 0, setupPeak = 0, fileBytes = 0;
    if (!out ||
        std::sscanf(out->c_str(), "%lf %lf %lf %lf", &peak, &programPeak, &setupPeak, &fileBytes) !=
            4 ||
        fileBytes <= 0) {
        state.SkipWithError("the fresh program did not report its peak");
        return;
    }
    state.counters["job_file_MB"] = fileBytes / 1e6;
    state.counters["process_peak_MB"] = peak / 1e6;
    state.counters["program_peak_MB"] = programPeak / 1e6;
    state.counters["setup_peak_MB"] = setupPeak / 1e6;
    state.counters["peak_per_job_file"] = peak / fileBytes;
    // What the plate costs beyond the program itself.
    state.counters["peak_beyond_program_per_job_file"] = (peak - programPeak) / fileBytes;
}

// The whole plate, protocol type 2 or 4: bytes produced per second of one core (`link_ratio`)
// and of the wall clock (`link_ratio_wall`), against the fastest link.
void ProduceWholePlate(benchmark::State& state, const PlateKind& kind, PeakOf peakOf) {
    Plate& plate = ThePlate(kind);
    const int type = int(state.range(0));
    SetProtocolType(KX_ProtocolType(type));
    int64_t bytes = 0;
    // Wall time is what the line waits for: a band that waits for the disk, a lock or the
    // scheduler is late though its thread did no work. The thread's processor time beside it
    // tells the engine's own work from the machine's load.
    BandTimes wall, cpu;
    double producingMs = 0; // wall time of the runs, the set-up of the jobs left out
    for (auto _ : state) {
        plate.ResetJobs();
        const double start = ClockMs(CLOCK_MONOTONIC);
        bytes += ProduceOnce(plate, wall, cpu);
        producingMs += ClockMs(CLOCK_MONOTONIC) - start;
    }
    const double bands = double(wall.ms.size());
    state.SetBytesProcessed(bytes);
    state.counters["link_ratio"] =
        benchmark::Counter(double(bytes) / kFastestLinkBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["link_ratio_wall"] =
        double(bytes) / kFastestLinkBytesPerSecond / (producingMs / 1e3);
    wall.Report(state, "wall");
    cpu.Report(state, "cpu");
    state.counters["bands"] = bands / double(state.iterations());
    ReportPeakOfFreshProgram(state, peakOf, type);
}
void BM_ProducePlate(benchmark::State& state) {
    ProduceWholePlate(state, kStandardPlate, PeakOf::Plate);
}
BENCHMARK(BM_ProducePlate)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// A stamp of lettering with the flat shoulder: every line is lowered near its edges.
void BM_ProduceStamp(benchmark::State& state) {
    ProduceWholePlate(state, kStampPlate, PeakOf::Stamp);
}
BENCHMARK(BM_ProduceStamp)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

struct NullHost : KX_LinkHost {
    void TraceLine(std::string_view) override {}
};

// The whole plate through the link to the simulated engraver on a pseudo-terminal (protocol
// type 4, the line not throttled, so that the run takes seconds): commands produced into two
// streams in turn, each handed to the transport as the controller does, framed, written and
// executed by the engraver. Returns the command bytes sent, or nothing with `error` set.
std::optional<int64_t> SendThroughLink(Plate& plate, std::string& error) {
    SetProtocolType(KX_ProtocolType::Type4);
    kxsim::SimPty pty;
    if (!pty.ok()) {
        error = "no pseudo-terminal";
        return std::nullopt;
    }
    ::setenv("KORVEX_COM9", pty.devicePath().c_str(), 1);
    NullHost quiet;
    SetLinkHost(&quiet);
    if (TP_Open("COM9", 460800, 4096, TP_STATUS_LONG) != 1) {
        SetLinkHost(nullptr);
        error = "transport did not open";
        return std::nullopt;
    }
    kxsim::SimConfig config;
    config.protocolType = 4;
    kxsim::SimThread sim(pty.master(), config);
    sim.With([](kxsim::SimEngraver& e) {
        e.SetKeepDelivered(false);
        e.burner().SetLogging(false);
    });
    int64_t bytes = 0;
    plate.ResetJobs();
    KX_LaserStream first(*plate.settings), second(*plate.settings);
    first.Init();
    second.Init();
    KX_LaserStream* filling = &first;
    KX_LaserStream* sending = &second;
    KX_RasterOutput engine(*plate.settings);
    engine.InitAndStart(plate.doc.GetJobs(), &plate.doc, *filling, nullptr);
    bool pending = filling->GetJobLength() > 0;
    for (;;) {
        int16_t r = TP_Service();
        if (r < 0) {
            error = "the link failed";
            break;
        }
        if (!pending && !engine.IsFinished())
            pending = engine.Produce(*filling);
        if (pending && ((r & TP_ISREADY) || TP_TakesNextBlock())) {
            std::swap(filling, sending);
            size_t length = 0;
            const unsigned char* data = sending->GetJobData(length);
            if (TP_SendNext(data, int32_t(length), nullptr, 0) <= 0) {
                error = "the transport refused a stream";
                break;
            }
            bytes += int64_t(length);
            filling->Reset();
            pending = false;
        } else if (!pending && engine.IsFinished() && (r & TP_ISREADY)) {
            break;
        } else {
            ::usleep(200); // the window is full: the engraver takes frames meanwhile
        }
    }
    TP_Close();
    SetLinkHost(nullptr);
    if (!error.empty())
        return std::nullopt;
    return bytes;
}

// What counts is the peak memory of a program that sends the plate, against the job file.
void BM_SendPlateThroughLink(benchmark::State& state) {
    Plate& plate = ThePlate(kStandardPlate);
    int64_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        std::optional<int64_t> sent = SendThroughLink(plate, error);
        if (!sent) {
            state.SkipWithError(error.c_str());
            return;
        }
        bytes += *sent;
    }
    state.SetBytesProcessed(bytes);
    ReportPeakOfFreshProgram(state, PeakOf::Link, 4);
}
BENCHMARK(BM_SendPlateThroughLink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The fresh child: sets the plate up, does `what` once and prints the process's peak memory,
// the peaks before and after the plate was set up, and the job file's size.
int PeakOfOneRun(const char* what, int type) {
    const auto* named =
        std::find_if(std::begin(kPeakNames), std::end(kPeakNames),
                     [&](const char* name) { return std::strcmp(name, what) == 0; });
    if (named == std::end(kPeakNames))
        return 2;
    const PeakOf peakOf = PeakOf(named - std::begin(kPeakNames));
    const long programPeak = PeakRss();
    Plate& plate = ThePlate(peakOf == PeakOf::Stamp ? kStampPlate : kStandardPlate);
    const long setupPeak = PeakRss();
    if (peakOf == PeakOf::Link) {
        std::string error;
        if (!SendThroughLink(plate, error))
            Fail(error.c_str());
    } else {
        SetProtocolType(KX_ProtocolType(type));
        plate.ResetJobs();
        BandTimes wall, cpu;
        ProduceOnce(plate, wall, cpu);
    }
    std::printf("%ld %ld %ld %ju\n", PeakRss(), programPeak, setupPeak, plate.jobFileBytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return kxbench::BenchmarkMain(argc, argv, [](const std::vector<std::string>& args) {
        if (args.size() != 2)
            return 2;
        FreshChild() = true;
        return PeakOfOneRun(args[0].c_str(), std::atoi(args[1].c_str()));
    });
}
