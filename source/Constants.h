// Constants shared by several units.
#pragma once

#include <cstdint>

// Slots of the sample ring that joins the sources to the painter: 0.5 s of signal at 20,000 samples/s.
constexpr int32_t SAMPLE_BUFFER_SIZE = 10000;
// The longest sweep, 200 ms.
constexpr int32_t SWEEP_BUFFER_SIZE = 4000;
// One sample lasts 0.05 ms at 20,000 samples per second.
constexpr double SAMPLE_PERIOD_MS = 0.05;
