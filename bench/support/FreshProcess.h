#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A measurement that must meet the program as a start meets it (a heap nobody has used, the
// libraries just loaded, no cache filled by an earlier run) runs in a fresh program: the
// benchmark program executes itself again with the child's flag first, and the child writes its
// figures to its standard output. A forked child would inherit the parent's heap and caches.
namespace kxbench {

// The first argument that makes a benchmark program run as the child.
inline constexpr const char* kChildFlag = "--fresh-child";

// Runs `program` with `args`, with the environment of this process; returns what it wrote to
// its standard output, or nothing when it did not end with status 0.
std::optional<std::string> RunProgram(const std::string& program,
                                      const std::vector<std::string>& args);
// Runs this program anew (`/proc/self/exe`) as `--fresh-child args...`, as RunProgram.
std::optional<std::string> RunFresh(const std::vector<std::string>& args);

// The main of a benchmark program that runs itself anew: `child` with the arguments behind the
// child's flag where it is the first argument, else the benchmarks.
int BenchmarkMain(int argc, char** argv,
                  const std::function<int(const std::vector<std::string>& args)>& child);

// The processor time of this process so far (all threads), in milliseconds.
double ProcessCpuMs();
// A monotonic wall clock, in milliseconds.
double WallMs();

} // namespace kxbench
