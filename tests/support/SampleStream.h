// Helpers for tests that watch samples travel through the ring: the painter, free running, hands every sample
// over once, so its sweeps laid end to end are the stream of samples the sources put into the ring.
#pragma once

#include <vector>

#include "GeneratorThread.h"
#include "support/SweepRecorder.h"

namespace testing_support {

inline std::vector<int> Stream(const SweepRecorder& recorder) {
    std::vector<int> stream;
    for (const RecordedSweep& sweep : recorder.sweeps)
        stream.insert(stream.end(), sweep.samples.begin(), sweep.samples.end());
    return stream;
}

inline size_t StreamLength(const SweepRecorder& recorder) {
    size_t length = 0;
    for (const RecordedSweep& sweep : recorder.sweeps) length += sweep.samples.size();
    return length;
}

// Whether `samples` are consecutive entries of the generator's `table`, from some position on.
inline bool IsRunOfTable(const std::vector<int>& samples, const WaveTable& table) {
    for (int start = 0; start < WAVE_TABLE_SIZE; ++start) {
        bool matches = true;
        for (size_t j = 0; j < samples.size() && matches; ++j)
            matches = samples[j] == table[(start + j) % WAVE_TABLE_SIZE];
        if (matches) return true;
    }
    return false;
}

}  // namespace testing_support
