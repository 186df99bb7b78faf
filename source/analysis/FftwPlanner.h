// FFTW's planner is not thread-safe (only executing a plan is): every plan of this program is made and
// destroyed under this one lock, whichever unit makes it.
#pragma once

#include <mutex>

inline std::mutex& FftwPlannerLock() {
    static std::mutex lock;
    return lock;
}
