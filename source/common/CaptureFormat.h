// The capture format: the rate, channels and width the sources record at. 8-bit mono at 20,000 Hz is the
// default and keeps its own road (a sample at a time through the sample ring); every other format travels in
// blocks of frames (FrameRing.h). Whatever the width, a sample is worth the same: full scale is ±128, and a
// 16-bit sample is its value divided by 256.
#pragma once

#include <cstdint>

#include "Constants.h"

struct TCaptureFormat {
    uint32_t rateHz = SAMPLE_RATE_HZ;
    uint16_t channels = 1;
    uint16_t bits = 8;

    bool operator==(const TCaptureFormat&) const = default;
    bool IsDefault() const { return *this == TCaptureFormat{}; }
    // Frames in a sweep of `spanMs` milliseconds.
    int32_t FramesIn(int spanMs) const { return static_cast<int32_t>(int64_t{rateHz} * spanMs / 1000); }
};

// The highest rate a source records at, and so the longest sweep (200 ms) in frames.
constexpr uint32_t MAX_RATE_HZ = 192000;
constexpr int32_t MAX_SWEEP_FRAMES = static_cast<int32_t>(MAX_RATE_HZ / 5);
constexpr int MAX_CHANNELS = 2;
// A 16-bit sample's value per unit of the 8-bit scale.
constexpr double FINE_PER_SAMPLE = 256.0;
