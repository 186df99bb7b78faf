// What the benchmarks measure with: CPU time of this thread or the whole process, and a stretch of the GUI
// thread's event loop.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace benchmark_support {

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
