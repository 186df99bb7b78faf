// A sweep handed to the trace as the painter hands one over at the default format: one channel at 20,000
// samples/s, in sample units.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "SweepSink.h"
#include "Trace.h"

namespace testing_support {

inline void PlotOneChannel(TTrace& trace, std::span<const float> samples) { trace.Plot(TSweep{{samples}}); }

// 8-bit samples, which the painter turns into sample units of the same values.
inline void PlotOneChannel(TTrace& trace, std::span<const int8_t> samples) {
    const std::vector<float> inSampleUnits(samples.begin(), samples.end());
    PlotOneChannel(trace, inSampleUnits);
}

}  // namespace testing_support
