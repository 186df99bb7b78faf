// Helpers for tests that watch samples travel through the ring: the painter, free running, plots every sample
// once, so its traces laid end to end are the stream of samples the sources put into the ring.
#pragma once

#include <vector>

#include "GeneratorThread.h"
#include "support/TraceRecorder.h"

namespace testing_support {

inline std::vector<int> Stream(const TraceRecorder& recorder) {
    std::vector<int> stream;
    for (const Trace& trace : recorder.traces) stream.insert(stream.end(), trace.y.begin(), trace.y.end());
    return stream;
}

inline size_t StreamLength(const TraceRecorder& recorder) {
    size_t length = 0;
    for (const Trace& trace : recorder.traces) length += trace.y.size();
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
