// What the benchmarks measure with: CPU time of this thread or the whole process, a stretch of the GUI
// thread's event loop, the length of a run asked for on the command line, and the failure of a run.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace benchmark_support {

// The seconds of a run's measured stretch: `--seconds N` anywhere among the arguments (taken out of them, so
// that the positional ones keep their places), else `fallback`. A short run (the tests' smoke run of each
// benchmark, a few seconds) checks that the benchmark still runs; its figures mean little.
inline std::chrono::seconds SecondsAsked(int& argc, char** argv, std::chrono::seconds fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") != 0) continue;
        const long seconds = std::strtol(argv[i + 1], nullptr, 10);
        if (seconds < 1) {
            std::fprintf(stderr, "--seconds takes a whole number of seconds, 1 or more\n");
            std::exit(2);
        }
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        return std::chrono::seconds(seconds);
    }
    return fallback;
}

// A run that could not measure what it is for (nothing recorded, nothing plotted): says why and fails, so
// that the tests' smoke run of the benchmark fails too.
[[noreturn]] inline void FailRun(const std::string& why) {
    std::fprintf(stderr, "ERROR OCCURRED: %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Runs the GUI thread's event loop, which sleeps while it has nothing to do, for a while.
inline void RunEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace benchmark_support
