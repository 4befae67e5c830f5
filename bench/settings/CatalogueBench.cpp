// The catalogue's start-up: 500 materials of 16 processes read through the material library,
// with their limits and process colours. The manager builds its catalogue once, in a process
// that has just started: the goal is on that first build, in a fresh program for every
// measurement (settings_first_build), with the material library's work as it loads and the
// heap's reserve counted. The builds again and again in one warm process are kept beside it.
#include "FreshProcess.h"
#include "matlib/KVMatDlgExports.h"
#include "settings/KX_Catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// What settings_first_build reports, in milliseconds: the processor time and the wall time of
// the counted steps, the processor time of each step (the material library's loading, the
// reserve, the build; the catalogue's code loading and the program before main, not counted).
struct FirstBuildFigures {
    double cpu = 0, wall = 0, library = 0, reserve = 0, build = 0, ownCode = 0, beforeMain = 0;
};

void BM_CatalogueFirstBuild(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool reserve = state.range(1) != 0;
    BenchFolders folders(count);
    FirstBuildFigures sum;
    for (auto _ : state) {
        std::optional<std::string> out = kxbench::RunProgram(
            KX_FIRST_BUILD_PROGRAM, {folders.ProgramDir(), reserve ? "1" : "0"});
        FirstBuildFigures f;
        int materials = 0;
        if (!out ||
            std::sscanf(out->c_str(), "%lf %lf %lf %lf %lf %lf %lf %d", &f.cpu, &f.wall, &f.library,
                        &f.reserve, &f.build, &f.ownCode, &f.beforeMain, &materials) != 8 ||
            materials != count) {
            state.SkipWithError("the fresh program did not build the catalogue");
            break;
        }
        state.SetIterationTime(f.cpu / 1e3);
        sum.wall += f.wall;
        sum.library += f.library;
        sum.reserve += f.reserve;
        sum.build += f.build;
        sum.ownCode += f.ownCode;
        sum.beforeMain += f.beforeMain;
    }
    const double n = double(state.iterations());
    state.counters["wall_ms"] = sum.wall / n;
    state.counters["library_load_cpu_ms"] = sum.library / n;
    state.counters["reserve_cpu_ms"] = sum.reserve / n;
    state.counters["build_cpu_ms"] = sum.build / n;
    state.counters["own_code_load_cpu_ms"] = sum.ownCode / n;
    state.counters["cpu_before_main_ms"] = sum.beforeMain / n;
    state.SetLabel("processor time: material library loading, reserve, first build");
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
