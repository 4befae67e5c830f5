/*
 * Runs a program through fork and execv and collects its standard output through a pipe. RunFresh
 * reruns this same executable through /proc/self/exe with the child flag first. BenchmarkMain
 * checks for that flag: if present it calls the child function, otherwise it runs the registered
 * benchmarks. Two clock helpers return milliseconds as doubles.
 */
#include "FreshProcess.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxbench {

std::optional<std::string> RunFresh(const std::vector<std::string>& args) {
    std::vector<std::string> words{kChildFlag};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram("/proc/self/exe", words);
}

std::optional<std::string> RunProgram(const std::string& program,
                                      const std::vector<std::string>& args) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps the read end out of the executed program; the write end survives only as the
    // child's standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    // If execv fails, the child exits with 127, which the parent turns into no result.
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO); // dup2 clears close-on-exec on the copy
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has already closed its write end, so read reaches end of file once the child
    // exits.
    std::string out;
    char buffer[512];
    // EINTR retries the read; any other error stops with the output gathered so far.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    // A failed fork is checked only after both pipe ends are closed, so nothing leaks on that
    // path.
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

int BenchmarkMain(int argc, char** argv,
                  const std::function<int(const std::vector<std::string>& args)>& child) {
    // The flag must be argv[1]; the child receives argv[2] onward.
    if (argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0)
        return child(std::vector<std::string>(argv + 2, argv + argc));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
double Ms(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    // For example, 2 s and 500000 ns give 2000.5 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

double ProcessCpuMs() {
    return Ms(CLOCK_PROCESS_CPUTIME_ID);
}

double WallMs() {
    return Ms(CLOCK_MONOTONIC);
}

} // namespace kxbench
