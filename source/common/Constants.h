// Constants shared by several units.
#pragma once

#include <cstdint>

// The rate of every source, and the duration of one sample that follows from it.
constexpr int32_t SAMPLE_RATE_HZ = 20000;
constexpr double SAMPLE_PERIOD_MS = 1000.0 / SAMPLE_RATE_HZ;

// A sample is a signed 8-bit value.
constexpr int SAMPLE_MIN = -128;
constexpr int SAMPLE_MAX = 127;
// Full scale: a sine of this amplitude reads 0 dBFS, in the readouts and in the spectrum alike.
constexpr double FULL_SCALE = 128.0;

// Slots of the sample ring that joins the sources to the painter: 0.5 s of signal.
constexpr int32_t SAMPLE_BUFFER_SIZE = SAMPLE_RATE_HZ / 2;
// The longest sweep, 200 ms.
constexpr int32_t SWEEP_BUFFER_SIZE = SAMPLE_RATE_HZ / 5;

static_assert(SAMPLE_BUFFER_SIZE == 10000 && SWEEP_BUFFER_SIZE == 4000);
static_assert(SAMPLE_PERIOD_MS == 0.05);
static_assert(SWEEP_BUFFER_SIZE < SAMPLE_BUFFER_SIZE, "a whole sweep fits in the ring");
