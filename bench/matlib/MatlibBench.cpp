// The material database as the manager meets it at start-up: every material with its 16
// processes read and clamped; and the compaction when the library unloads.
#include "matlib/ZD_Material.h"
#include "matlib/ZD_MaterialFile.h"
#include "platform/ProfileStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Size of one material record; the compaction benchmark multiplies it by the record count to
// report bytes processed.
constexpr int kRec = ZD_MaterialFile::kRecordSize;

// A Windows directory with a settings file holding every limit, and a program directory.
struct BenchDirs {
    fs::path root;
    // Each instance makes its own unique folder under the temp directory and points KORVEX_WINDIR
    // at its win subfolder, so that settings are read from there.
    BenchDirs() {
        std::string tmpl = (fs::temp_directory_path() / "korvex-bench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        fs::create_directories(root / "win");
        setenv("KORVEX_WINDIR", (root / "win").c_str(), 1);
        // ApplicationPath names the root with a trailing slash, the same folder where
        // MaterialFileWith writes KXMaterial.dat; every limit the process setters may consult is
        // given.
        std::ofstream(root / "win" / "KORVEX5.INI")
            << "[AdvancedSetup]\r\nApplicationPath=" << root.string() << "/\r\n"
            << "Lasertype_Prim=CO2\r\n[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=100\r\n"
            << "PassesMin=1\r\nPassesMax=10\r\nPPIMin=100\r\nPPIMax=1000\r\n"
            << "[LaserLimits_CO2]\r\nPowerGravMin=0\r\nPowerGravMax=100\r\nPowerCutMin=0\r\n"
            << "PowerCutMax=100\r\nVelocityGravMin=0\r\nVelocityGravMax=100\r\n"
            << "VelocityCutMin=0\r\nVelocityCutMax=100\r\nFrequencyMin=100\r\n"
            << "FrequencyMax=10000\r\n";
    }
    // Removes the whole tree, the material file included, when the benchmark function returns.
    ~BenchDirs() { fs::remove_all(root); }
};

// Writes `records` records to KXMaterial.dat in the root, each with thickness 2 and 16 processes;
// with firstFree, record 0 gets an empty name.
std::string MaterialFileWith(const BenchDirs& dirs, int records, bool firstFree) {
    std::string path = (dirs.root / "KXMaterial.dat").string();
    ZD_MaterialFile file;
    file.SetFileName(path);
    file.Open();
    for (int i = 0; i < records; ++i) {
        file.Append();
        file.SetName(firstFree && i == 0 ? "" : "Material " + std::to_string(i));
        file.SetThickness(2);
        for (int16_t p = 0; p < 16; ++p) {
            // The first two processes get kind and unit 1 and 2; the rest get kind 3 and unit 0,
            // e.g. p = 5 gives kind 3, unit 0.
            file.SetKind(p, p < 2 ? p + 1 : 3);
            file.SetUnit(p, p < 2 ? p + 1 : 0);
            file.SetPower(p, 50);
            file.SetSpeed(p, 20);
            file.SetFrequency(p, 500);
            file.SetPasses(p, 1);
        }
        file.Save();
    }
    file.Close();
    return path;
}

void ReadAllMaterialsWithClamps(benchmark::State& state) {
    BenchDirs dirs;
    std::string path = MaterialFileWith(dirs, 500, false);
    ZD_MaterialFile file;
    file.SetFileName(path);
    for (auto _ : state) {
        // The catalogue reads the whole database in one go.
        platform::ProfileReadBatch batch;
        file.Open();
        int materials = 0;
        for (file.First(); file.IsValid(); file.Next()) {
            // Each record becomes a material with Library rules, its 16 processes set through the
            // same setters the manager uses.
            ZD_Material m(ZD_RecordRules::Library);
            m.SetName(file.GetName());
            m.SetThickness(float(file.GetThickness()));
            for (int16_t i = 0; i < 16; ++i) {
                ZD_Process p(ZD_RecordRules::Library);
                p.SetKind(int16_t(file.GetKind(i)));
                p.SetFrequencyUnit(int16_t(file.GetUnit(i)));
                p.SetPower(float(file.GetPower(i)));
                p.SetVelocity(float(file.GetSpeed(i)));
                p.SetFrequency(int32_t(file.GetFrequency(i)));
                p.SetPasses(file.GetPasses(i));
                m.AddProcess(p);
            }
            ++materials;
        }
        file.Close();
        benchmark::DoNotOptimize(materials);
    }
}
BENCHMARK(ReadAllMaterialsWithClamps)->Unit(benchmark::kMillisecond);

void CompactWithTheFirstRecordFree(benchmark::State& state) {
    BenchDirs dirs;
    for (auto _ : state) {
        // The 1000-record file is rebuilt and opened untimed, so only Compact and the file
        // object's destruction at the iteration's end are timed.
        state.PauseTiming();
        std::string path = MaterialFileWith(dirs, 1000, true);
        ZD_MaterialFile file;
        file.SetFileName(path);
        file.Open();
        state.ResumeTiming();
        file.Compact();
        benchmark::DoNotOptimize(file.GetLength());
    }
    // Counts every record written, e.g. 3 iterations give 3 × 1000 × kRec bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * kRec);
}
BENCHMARK(CompactWithTheFirstRecordFree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
