// The catalogue's start-up: 500 materials of 16 processes read through the material library,
// with their limits and process colours. The manager builds its catalogue once, in a process
// that has just started: the goal is on that first build, in a fresh program for every
// measurement. The builds again and again in one warm process are kept beside it.
#include "FreshProcess.h"
#include "matlib/KVMatDlgExports.h"
#include "platform/HeapReserve.h"
#include "settings/KX_Catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder of this run's Windows and program directories (the pid stays the same when the
// program executes itself again in main).
fs::path Root() {
    return fs::temp_directory_path() / ("kx_catalogue_bench_" + std::to_string(getpid()));
}

// The material library opens its file in the program directory as it loads, before main runs:
// the variables naming the directories must be set before this program starts, or the library
// makes an empty material file in the folder of the program. Sets them and executes the program
// again unless that was done; returns only when they are set.
void StartWithFolders(char** argv) {
    const fs::path root = Root();
    const char* progDir = std::getenv("KORVEX_PROGDIR");
    if (progDir != nullptr && fs::path(progDir) == root / "program")
        return;
    fs::create_directories(root / "windows");
    fs::create_directories(root / "program");
    setenv("KORVEX_WINDIR", (root / "windows").c_str(), 1);
    setenv("KORVEX_PROGDIR", (root / "program").c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("settings_bench: executing itself again");
    std::exit(1);
}

// A Windows directory and a program directory with the shipped files and a material database
// of `count` materials.
class BenchFolders {
public:
    explicit BenchFolders(int count) : m_root(Root()) {
        // The variables naming them were set before this program started (main); the fresh
        // programs inherit them.
        fs::create_directories(m_root / "windows");
        fs::create_directories(m_root / "program");
        const fs::path data = fs::path(KORVEX_SOURCE_DIR) / "data";
        const auto replace = fs::copy_options::overwrite_existing;
        fs::copy_file(data / "KORVEX.INI", m_root / "windows/KORVEX5.INI", replace);
        fs::copy_file(data / "KXTEMPLATE.INI", m_root / "program/KXTEMPLATE.INI", replace);
        std::ofstream(m_root / "windows/KORVEX5.INI", std::ios::app)
            << "[AdvancedSetup]\r\nApplicationPath=" << ProgramDir() << "\r\n";
        KVMAT_OPEN();
        for (int m = 0; m < count; ++m) {
            KVMAT_ADDNEWMAT();
            std::string name = m == 0 ? "Standard" : "Material " + std::to_string(m);
            KVMAT_SETMATDATA(name.c_str(), "comment~rnsecond line", 3.0, 0, 0xffffff);
            for (int16_t i = 0; i < 16; ++i)
                KVMAT_SETMATPROC(i, uint16_t(i < 8 ? 1 : 2), uint32_t(i + 1), 50 + i, 20 + i, 1000,
                                 uint16_t(i < 8 ? 1 : 2), 1, i % 2, 10);
            KVMAT_SAVEMAT();
        }
        KVMAT_CLOSE();
    }
    ~BenchFolders() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string ProgramDir() const { return (m_root / "program").string() + "/"; }

private:
    fs::path m_root;
};

// The heap the manager reserves as its start begins (platform::ReserveHeap), before it builds
// the catalogue.
constexpr std::size_t kManagerStartHeap = 6 << 20;

// The first build in this fresh program, with the heap reserved first as the manager does or
// not: prints its processor time (all threads), its wall time, and the processor time the
// program had spent before it (loading the libraries).
int FirstBuild(const char* programDir, bool reserve) {
    if (reserve)
        platform::ReserveHeap(kManagerStartHeap);
    const double cpuBefore = kxbench::ProcessCpuMs();
    const double wall0 = kxbench::WallMs();
    KX_Catalogue catalogue(programDir);
    const double cpu = kxbench::ProcessCpuMs() - cpuBefore;
    const double wall = kxbench::WallMs() - wall0;
    const int count = catalogue.GetMaterialList().GetCount();
    std::printf("%.6f %.6f %.6f %d\n", cpu, wall, cpuBefore, count);
    return 0;
}

void BM_CatalogueFirstBuild(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool reserve = state.range(1) != 0;
    BenchFolders folders(count);
    double wallMs = 0, beforeMs = 0;
    for (auto _ : state) {
        std::optional<std::string> out =
            kxbench::RunFresh({folders.ProgramDir(), reserve ? "1" : "0"});
        double cpu = 0, wall = 0, before = 0;
        int materials = 0;
        if (!out ||
            std::sscanf(out->c_str(), "%lf %lf %lf %d", &cpu, &wall, &before, &materials) != 4 ||
            materials != count) {
            state.SkipWithError("the fresh program did not build the catalogue");
            break;
        }
        state.SetIterationTime(cpu / 1e3);
        wallMs += wall;
        beforeMs += before;
    }
    const double n = double(state.iterations());
    state.counters["wall_ms"] = wallMs / n;
    state.counters["cpu_before_build_ms"] = beforeMs / n;
    state.SetLabel("processor time of the first build");
}
BENCHMARK(BM_CatalogueFirstBuild)
    ->ArgNames({"materials", "reserved"})
    ->Args({500, 1})
    ->Args({500, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_CatalogueStartUp(benchmark::State& state) {
    BenchFolders folders(int(state.range(0)));
    for (auto _ : state) {
        KX_Catalogue catalogue(folders.ProgramDir());
        benchmark::DoNotOptimize(catalogue.GetMaterialList().GetCount());
    }
}
BENCHMARK(BM_CatalogueStartUp)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_LoadMaterials(benchmark::State& state) {
    BenchFolders folders(int(state.range(0)));
    KX_Catalogue catalogue(folders.ProgramDir());
    for (auto _ : state) {
        catalogue.LoadMaterials();
        benchmark::DoNotOptimize(catalogue.GetMaterialList().GetCount());
    }
}
BENCHMARK(BM_LoadMaterials)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kxbench::kChildFlag) == 0)
        return FirstBuild(argv[2], std::strcmp(argv[3], "1") == 0);
    StartWithFolders(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Root(), ec);
    return 0;
}
