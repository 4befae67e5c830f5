#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kxfuzz {

void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

} // namespace kxfuzz

#ifdef KX_LIBFUZZER
// With KX_FUZZ_WRITE_SEEDS set to a folder, writes the seeds there and ends: scripts/fuzz hands
// that folder to the run as a corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("KX_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return 0;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const std::string& seed : kxfuzz::Seeds()) {
        std::ofstream out(std::filesystem::path(folder) / ("seed-" + std::to_string(n++)),
                          std::ios::binary);
        out.write(seed.data(), std::streamsize(seed.size()));
    }
    std::exit(0);
}
#endif
