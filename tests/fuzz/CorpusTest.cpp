// Runs a fuzz target's seeds and every input kept in tests/fuzz/corpus/<target>/ as an ordinary
// test: a broken promise aborts, with the input's name printed first.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The name is printed before the call, so a failed check shows which input caused it.
void Feed(const std::string& name, const std::string& bytes) {
    std::fprintf(stderr, "input %s (%zu bytes)\n", name.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// An empty seed list fails, so a target always runs at least once.
TEST(FuzzCorpus, SeedsHold) {
    const std::vector<std::string> seeds = kxfuzz::Seeds();
    ASSERT_FALSE(seeds.empty());
    for (size_t i = 0; i < seeds.size(); ++i)
        Feed("seed " + std::to_string(i), seeds[i]);
}

// The folder comes from KORVEX_SOURCE_DIR and KX_FUZZ_TARGET, and the test is skipped when it does
// not exist.
TEST(FuzzCorpus, KeptInputsHold) {
    const std::filesystem::path folder =
        std::filesystem::path(KORVEX_SOURCE_DIR) / "tests/fuzz/corpus" / KX_FUZZ_TARGET;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no kept inputs for " << KX_FUZZ_TARGET;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Sorting gives the same order on every run, since directory order is unspecified.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        Feed(file.filename().string(),
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}

} // namespace
