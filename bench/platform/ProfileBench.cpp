// Repeated reads of a settings file as the system does them thousands of times, and writes.
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string g_folder;
std::string g_path;
const char* const kFile = "KORVEX5.INI"; // bare: found in the Windows directory

// A settings file of the usual shape: about 300 keys in a dozen sections, CR LF lines.
void WriteSettings(const std::string& path) {
    const char* sections[] = {"Status",          "UserSetup",       "AdvancedSetup",
                              "EngraverTypes",   "LENSTYPES",       "LaserLimits",
                              "LaserLimits_CO2", "LaserLimits_YAG", "CurrentMaterial",
                              "Flanke",          "Testpulse",       "Overtook"};
    std::ofstream out(path, std::ios::binary);
    out << "; KORVEX settings\r\n";
    int n = 0;
    for (const char* section : sections) {
        out << "[" << section << "]\r\n";
        for (int i = 0; i < 25; ++i, ++n)
            out << "Key" << n << "(mm)=" << (n % 3 == 0 ? "\"" : "") << n * 37 % 1000 << "."
                << n % 10 << (n % 3 == 0 ? "\"" : "") << "\r\n";
        out << "\r\n";
    }
}

// The floor under every read: the one stat that tells whether the cached file is still current.
void BM_StatOfTheFile(benchmark::State& state) {
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(stat(g_path.c_str(), &st));
}
BENCHMARK(BM_StatOfTheFile);

void BM_GetPrivateProfileString(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        unsigned n = platform::GetPrivateProfileString("AdvancedSetup", "Key60(mm)", "", buffer,
                                                       sizeof buffer, kFile);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GetPrivateProfileString);

void BM_GetPrivateProfileStringByPath(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        unsigned n = platform::GetPrivateProfileString("overtook", "KEY290(MM)", "", buffer,
                                                       sizeof buffer, g_path.c_str());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GetPrivateProfileStringByPath);

void BM_GetPrivateProfileStringDefault(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        unsigned n = platform::GetPrivateProfileString("UserSetup", "NoSuchKey", "default", buffer,
                                                       sizeof buffer, kFile);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GetPrivateProfileStringDefault);

void BM_GetPrivateProfileInt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::GetPrivateProfileInt("Status", "Key3(mm)", -42, kFile));
}
BENCHMARK(BM_GetPrivateProfileInt);

// The cost when the cache cannot serve: read and parse the whole file.
void BM_ReadAfterChange(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        platform::ForgetProfiles();
        unsigned n = platform::GetPrivateProfileString("AdvancedSetup", "Key60(mm)", "", buffer,
                                                       sizeof buffer, kFile);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReadAfterChange);

// A write that changes the file: parse check, edit, temporary file, fsync, rename.
void BM_WritePrivateProfileString(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        std::string value = std::to_string(i++ % 2);
        benchmark::DoNotOptimize(
            platform::WritePrivateProfileString("UserSetup", "Key30(mm)", value.c_str(), kFile));
    }
}
BENCHMARK(BM_WritePrivateProfileString)->Unit(benchmark::kMicrosecond);

// A save of the settings holder: about fifty keys of two sections, one by one (each replaces the
// file) or in one write batch (one replacement).
void SaveFiftyKeys(int round) {
    for (int k = 0; k < 50; ++k) {
        std::string key = "Key" + std::to_string(25 + k) + "(mm)";
        std::string value = std::to_string((round + k) % 7);
        platform::WritePrivateProfileString(k < 25 ? "UserSetup" : "AdvancedSetup", key.c_str(),
                                            value.c_str(), kFile);
    }
}

void BM_SaveFiftyKeysOneByOne(benchmark::State& state) {
    int round = 0;
    for (auto _ : state)
        SaveFiftyKeys(++round);
}
BENCHMARK(BM_SaveFiftyKeysOneByOne)->Unit(benchmark::kMillisecond);

void BM_SaveFiftyKeysInABatch(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        platform::ProfileWriteBatch batch;
        SaveFiftyKeys(++round);
    }
}
BENCHMARK(BM_SaveFiftyKeysInABatch)->Unit(benchmark::kMillisecond);

// A settings file with `sections` junk sections behind its own: the usual file and 0.8 MB, 8 MB.
std::string JunkSettings(int64_t sections) {
    std::string text = "[Status]\r\nRunning=1\r\n[UserSetup]\r\nKey0(mm)=1\r\n";
    char line[32];
    for (int64_t i = 0; i < sections; ++i) {
        std::snprintf(line, sizeof line, "[junk%08llx]\r\n",
                      static_cast<unsigned long long>(i * 2654435761u));
        text += line;
    }
    return text;
}

// What a start does with a settings file of junk sections: read it once, then add the keys it
// lacks (the settings holder's save), each into its section. The time per file byte is the
// figure: it stays flat from the usual file to one of 8 MB when reading and adding keys take
// time in proportion to the file (before, every added key indexed the whole file again).
void BM_ReadAndAddKeysToJunkSettings(benchmark::State& state) {
    const std::string text = JunkSettings(state.range(0));
    for (auto _ : state) {
        platform::IniDocument document = platform::IniDocument::Parse(text);
        for (int k = 0; k < 100; ++k)
            document.SetValue(k % 2 ? "UserSetup" : "AdvancedSetup",
                              "New" + std::to_string(k) + "(mm)", "1");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAndAddKeysToJunkSettings)
    ->Arg(0)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond);

// The yardstick of the same run: the bytes parsed alone.
void BM_ReadJunkSettings(benchmark::State& state) {
    const std::string text = JunkSettings(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::IniDocument::Parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadJunkSettings)->Arg(0)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Under /var/tmp so that the writes meet a disk rather than a memory file system.
    std::string tmpl = "/var/tmp/korvex-bench-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return 1;
    g_folder = tmpl;
    g_path = g_folder + "/Korvex5.ini";
    WriteSettings(g_path);
    setenv("KORVEX_WINDIR", g_folder.c_str(), 1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
