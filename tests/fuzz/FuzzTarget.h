#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every fuzz target defines: the function that libFuzzer (or the corpus test) feeds one
// input to, and the seeds of its corpus, built by the fixture generators.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kxfuzz {

std::vector<std::string> Seeds();

// Reports a promise about the input that did not hold and aborts: a crash with its input saved
// to libFuzzer, a failed test to the corpus run.
[[noreturn]] void Fail(const char* file, int line, const char* what);

} // namespace kxfuzz

#define KX_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::kxfuzz::Fail(__FILE__, __LINE__, #condition);                                        \
    } while (0)
