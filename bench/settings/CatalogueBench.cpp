// The catalogue's start-up: 500 materials of 16 processes read through the material library,
// with their limits and process colours.
#include "matlib/KVMatDlgExports.h"
#include "settings/KX_Catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A Windows directory and a program directory with the shipped files and a material database
// of `count` materials.
class BenchFolders {
public:
    explicit BenchFolders(int count) {
        m_root = fs::temp_directory_path() / ("kx_catalogue_bench_" + std::to_string(getpid()));
        fs::create_directories(m_root / "windows");
        fs::create_directories(m_root / "program");
        setenv("KORVEX_WINDIR", (m_root / "windows").c_str(), 1);
        setenv("KORVEX_PROGDIR", (m_root / "program").c_str(), 1);
        const fs::path data = fs::path(KORVEX_SOURCE_DIR) / "data";
        fs::copy_file(data / "KORVEX.INI", m_root / "windows/KORVEX5.INI");
        fs::copy_file(data / "KXTEMPLATE.INI", m_root / "program/KXTEMPLATE.INI");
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

BENCHMARK_MAIN();
