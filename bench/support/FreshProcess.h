#pragma once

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

// Runs this program anew (`/proc/self/exe`) as `--fresh-child args...`, with the environment of
// this process; returns what the child wrote to its standard output, or nothing when it did not
// end with status 0.
std::optional<std::string> RunFresh(const std::vector<std::string>& args);

// The processor time of this process so far (all threads), in milliseconds.
double ProcessCpuMs();
// A monotonic wall clock, in milliseconds.
double WallMs();

} // namespace kxbench
