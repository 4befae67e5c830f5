// The manager's start-up as a user sees it: from the start of the process until its main window
// has painted (the program is told to end right then; its clean end is counted too), with a
// material database of 500 materials and a job log of 10,000 records. The yardstick of the same
// run is a main window of the same kind made as any Qt program makes it (`fair_window`: menus,
// toolbars of pictures, a status bar, a dock with a list, an MDI child), started and ended the
// same way; a bare Qt main window beside them gives the platform's own share. Each measurement
// is one whole process, and the processes run one after the other, never side by side.
#include "matlib/KVMatDlgExports.h"
#include "shellcore/KX_JobLog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class BenchFolders {
public:
    BenchFolders(int materials, int records) {
        m_root = fs::temp_directory_path() / ("kx_startup_bench_" + std::to_string(getpid()));
        fs::create_directories(m_root / "windows");
        fs::create_directories(m_root / "program");
        fs::create_directories(m_root / "data");
        setenv("KORVEX_WINDIR", (m_root / "windows").c_str(), 1);
        setenv("KORVEX_PROGDIR", (m_root / "program").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        const fs::path data = fs::path(KORVEX_SOURCE_DIR) / "data";
        fs::copy_file(data / "KORVEX.INI", m_root / "windows/KORVEX5.INI");
        fs::copy_file(data / "KXTEMPLATE.INI", m_root / "program/KXTEMPLATE.INI");
        fs::copy_file(data / "english.ini", m_root / "program/english.ini");
        std::ofstream(m_root / "windows/KORVEX5.INI", std::ios::app)
            << "[AdvancedSetup]\r\nApplicationPath=" << ProgramDir() << "\r\n";
        KVMAT_OPEN();
        for (int m = 0; m < materials; ++m) {
            KVMAT_ADDNEWMAT();
            std::string name = m == 0 ? "Standard" : "Material " + std::to_string(m);
            KVMAT_SETMATDATA(name.c_str(), "comment", 3.0, 0, 0xffffff);
            for (int16_t i = 0; i < 16; ++i)
                KVMAT_SETMATPROC(i, uint16_t(i < 8 ? 1 : 2), uint32_t(i + 1), 50 + i, 20 + i, 1000,
                                 uint16_t(i < 8 ? 1 : 2), 1, i % 2, 10);
            KVMAT_SAVEMAT();
        }
        KVMAT_CLOSE();
        WriteJobLog(records);
    }
    ~BenchFolders() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string ProgramDir() const { return (m_root / "program").string() + "/"; }

private:
    // Records of eight text fields, as the job log keeps them.
    void WriteJobLog(int records) {
        KX_JobLog log;
        if (log.Open(ProgramDir() + kx_joblog::kVolumeName, "marblegrottos") != 0) {
            std::fprintf(stderr, "the job log cannot be written\n");
            std::exit(1);
        }
        for (int r = 0; r < records; ++r) {
            kx_joblog::Record record;
            for (int f = 0; f < kx_joblog::kFieldCount; ++f)
                record[size_t(f)] = "job " + std::to_string(r) + " field " + std::to_string(f);
            KX_JobLog::WriteRecord(log.GetHandle(), record);
        }
        m_records = KX_JobLog::GetRecordCount(log.GetHandle());
    }

public:
    // What the manager finds, as a check of the set-up.
    double Materials() const {
        std::error_code ec;
        auto size = fs::file_size(m_root / "program/KXMaterial.dat", ec);
        return ec ? 0 : double(size / 1080);
    }
    double Records() const { return m_records; }

private:
    uint32_t m_records = 0;

    fs::path m_root;
};

// Seconds from fork to the clean end of the program; negative when it did not end cleanly.
double TimeStart(const std::string& program) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KORVEX_EXIT_AFTER_START", "1", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void TimeStarts(benchmark::State& state, const std::string& program) {
    for (auto _ : state) {
        double seconds = TimeStart(program);
        if (seconds < 0) {
            state.SkipWithError("the program did not start and end cleanly");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// Few starts a repetition and many repetitions: interleaved at random, the three programs take
// turns at short intervals, so that a change of the machine's load falls on all of them.
constexpr int kStartsPerRepetition = 3;

// The folders are made once for the whole run (a database of 500 materials and a log of 10,000
// records take seconds), and removed when the program ends.
const BenchFolders& Folders(int materials, int records) {
    static const BenchFolders folders(materials, records);
    return folders;
}

void BM_ManagerStartUp(benchmark::State& state) {
    const BenchFolders& folders = Folders(int(state.range(0)), int(state.range(1)));
    TimeStarts(state, std::string(KORVEX_BIN_DIR) + "/manager");
    state.counters["materials"] = folders.Materials();
    state.counters["log_records"] = folders.Records();
}
BENCHMARK(BM_ManagerStartUp)
    ->Args({500, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStartsPerRepetition);

void BM_FairWindowStartUp(benchmark::State& state) {
    TimeStarts(state, std::string(KORVEX_BENCH_BIN_DIR) + "/fair_window");
}
BENCHMARK(BM_FairWindowStartUp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStartsPerRepetition);

void BM_BareWindowStartUp(benchmark::State& state) {
    TimeStarts(state, std::string(KORVEX_BENCH_BIN_DIR) + "/bare_window");
}
BENCHMARK(BM_BareWindowStartUp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStartsPerRepetition);

} // namespace

BENCHMARK_MAIN();
