/*
 * Builds one generated language file in a temporary folder and times three things against it:
 * loading and indexing the whole file through IniOpen and IniClose, and two lookups through the
 * shared language object, one in STRINGS and one for a menu command. File() creates the file on
 * first use and its static's destructor deletes it at program exit. Each lookup benchmark points
 * the language object at the folder, selects English and closes it when done.
 */
#include "foundation/Ini.h"
#include "foundation/QLLangIni.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A language file of about 200 KB: menus, many dialogs and a long STRINGS section.
class LanguageFile {
public:
    LanguageFile() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; m_dir
        // copies the result before the array goes out of scope.
        char folder[] = "/tmp/korvex-bench-XXXXXX";
        m_dir = mkdtemp(folder);
        std::string text = "[INI_INTERN]\r\nCHARSET=1\r\n[Menu]\r\n_plus_=Plus\r\n";
        for (int i = 0; i < 400; ++i)
            text += "Command" + std::to_string(i) + "_=Runs command number " + std::to_string(i) +
                    " of the menu\\nCommand " + std::to_string(i) + "\r\n";
        for (int d = 0; d < 120; ++d) {
            text += "[Dialog-Dialog" + std::to_string(d) + "]\r\nDialogHeader=Dialog " +
                    std::to_string(d) + "\r\n";
            for (int k = 0; k < 15; ++k)
                text += "Control" + std::to_string(k) + "=&Text of control " + std::to_string(k) +
                        "\r\n";
        }
        text += "[STRINGS]\r\n";
        // Appends entries until the text reaches 200 KB, so the number of STRINGS entries depends
        // on the length of the earlier sections.
        for (int i = 0; text.size() < 200 * 1024; ++i)
            text += "S_TEXT_" + std::to_string(i) + "=A message text of ordinary length, number " +
                    std::to_string(i) + "\r\n";
        m_size = text.size();
        // Binary mode writes the "\r\n" line ends exactly as built.
        std::ofstream(Path(), std::ios::binary) << text;
    }
    ~LanguageFile() {
        // The file goes first, because rmdir only removes an empty folder.
        std::remove(Path().c_str());
        rmdir(m_dir.c_str());
    }
    std::string Dir() const { return m_dir + "/"; }
    std::string Path() const { return Dir() + "english.ini"; }
    size_t Size() const { return m_size; }

private:
    std::string m_dir;
    size_t m_size = 0;
};

const LanguageFile& File() {
    static LanguageFile file;
    return file;
}

void BM_LoadAndIndexLanguageFile(benchmark::State& state) {
    std::string path = File().Path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(IniOpen(path.c_str(), nullptr, 1, true));
        IniClose(path.c_str());
    }
    // Each iteration counts as one whole file, so the reported rate is in file bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().Size()));
}
BENCHMARK(BM_LoadAndIndexLanguageFile)->Unit(benchmark::kMillisecond);

void BM_GetText(benchmark::State& state) {
    TheLangIni().SetLanguageDir(File().Dir());
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    const std::string section = "STRINGS", key = "S_TEXT_1234";
    for (auto _ : state)
        benchmark::DoNotOptimize(TheLangIni().GetText(section, key));
    // Closes the language so that the next benchmark starts from its own SetLanguage.
    TheLangIni().Close();
}
BENCHMARK(BM_GetText);

void BM_GetTextOfAMenuCommand(benchmark::State& state) {
    TheLangIni().SetLanguageDir(File().Dir());
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    const std::string key = ":Command123_";
    for (auto _ : state)
        benchmark::DoNotOptimize(TheLangIni().GetText("Menu", key));
    TheLangIni().Close();
}
BENCHMARK(BM_GetTextOfAMenuCommand);

} // namespace

BENCHMARK_MAIN();
