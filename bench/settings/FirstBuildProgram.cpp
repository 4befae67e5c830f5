// The catalogue's first build as the manager meets it, in a program started anew for every
// measurement. The manager's loader brings the material library in before `main`, and the
// library parses the settings and opens the material file as it loads; then `main` reserves the
// heap and the application builds the catalogue. This program has Qt loaded as the manager has,
// and times the same steps in the same order: it loads the material library (its code, its
// relocations and its work as it loads), then the catalogue's code (not counted: the manager's
// own code), reserves the heap or not, and builds the catalogue.
//
//     settings_first_build <program directory> <reserve: 1 or 0>
//
// Prints the processor time (all threads) and the wall time of the counted steps, then the
// processor time of each step, the processor time before `main` and the count of materials.
#include "FreshProcess.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

// The heap the manager reserves as its start begins (platform::ReserveHeap).
constexpr std::size_t kManagerStartHeap = 6 << 20;

struct Mark {
    double cpu, wall;
};

Mark Now() {
    return {kxbench::ProcessCpuMs(), kxbench::WallMs()};
}

int Fail(const char* what) {
    const char* error = dlerror();
    std::fprintf(stderr, "settings_first_build: %s: %s\n", what, error ? error : "");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const bool reserve = std::strcmp(argv[2], "1") == 0;
    const Mark start = Now();
    // Bound as the manager's loader binds it: lazily, its symbols for all that follows.
    if (!dlopen(KX_MATERIAL_LIBRARY, RTLD_LAZY | RTLD_GLOBAL))
        return Fail("the material library");
    const Mark library = Now();
    void* code = dlopen(KX_CATALOGUE_MODULE, RTLD_LAZY);
    if (!code)
        return Fail("the catalogue's code");
    auto reserveHeap = reinterpret_cast<void (*)(std::size_t)>(dlsym(code, "KxBenchReserveHeap"));
    auto build = reinterpret_cast<int (*)(const char*)>(dlsym(code, "KxBenchBuildCatalogue"));
    if (!reserveHeap || !build)
        return Fail("the catalogue's functions");
    const Mark ownCode = Now();
    if (reserve)
        reserveHeap(kManagerStartHeap);
    const Mark reserved = Now();
    const int count = build(argv[1]);
    const Mark built = Now();

    const double cpu = (library.cpu - start.cpu) + (built.cpu - ownCode.cpu);
    const double wall = (library.wall - start.wall) + (built.wall - ownCode.wall);
    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %d\n", cpu, wall, library.cpu - start.cpu,
                reserved.cpu - ownCode.cpu, built.cpu - reserved.cpu, ownCode.cpu - library.cpu,
                start.cpu, count);
    return 0;
}
