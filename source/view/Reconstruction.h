// The signal between a sweep's samples, as the sound card's band limit makes it: each sample weighs a
// windowed sin(x)/x (a Kaiser window over kHalfTaps samples either side) centred on it, the sum taken from a
// table of the kernel at kPhases places between two samples (a polyphase interpolator). A sine of up to 0.45
// times the rate comes back within 0.3 % of its amplitude.
//
// The kernel reaches kHalfTaps samples beyond either end of the sweep, where there are none: the sweep is
// continued there by linear prediction (Burg's method), which carries a sine or a sum of a few sines on as
// they were, so that a sweep of ten samples of a tone is drawn as that tone to its very ends.
//
// Plain arithmetic without Qt; the trace's renderer asks it for a value at each pixel column.
#pragma once

#include <span>
#include <vector>

class TReconstruction {
  public:
    static constexpr int kHalfTaps = 16;
    static constexpr int kPhases = 512;

    // Of `samples`, which it copies; an empty sweep gives 0 everywhere.
    explicit TReconstruction(std::span<const float> samples);

    // The value `position` samples after the first (0 the first sample, 1.5 half-way between the second and
    // the third). At a sample it is that sample, to within the kernel's rounding; beyond the ends, the
    // predicted continuation.
    double At(double position) const;

    size_t Samples() const { return samples; }

  private:
    size_t samples;
    std::vector<double> extended;  // kHalfTaps predicted, the samples, kHalfTaps predicted
};

// The continuation of `samples` by `count` values, predicted by an all-pole model of at most `order` poles
// fitted with Burg's method (stable by construction); a sweep too short for a model holds its last value.
// Reversed, the same model predicts the values before the first sample.
std::vector<double> PredictAfter(std::span<const double> samples, int count, int order);
