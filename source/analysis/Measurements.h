// Measurements of one sweep: what a user reads off a trace (frequency and period, peak-to-peak, minimum,
// maximum, mean, RMS about the mean and its level in dBFS). Plain functions of the samples, without Qt, so
// that they can be checked against values worked out by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct TMeasurements {
    // Empty when the sweep holds no period that can be told: fewer than two rising crossings of the mid
    // level, a flat trace, or crossings that come at no steady interval (noise).
    std::optional<double> frequencyHz;
    std::optional<double> periodMs;
    // Empty only for an empty sweep.
    std::optional<double> minimum, maximum, peakToPeak;
    std::optional<double> mean;
    std::optional<double> rms;  // of the signal about its mean, in sample units
    // 20·log10(rms·√2 / 128): a sine of amplitude 128 is 0 dBFS. Minus infinity for a constant sweep.
    std::optional<double> dbfs;
};

TMeasurements Measure(std::span<const int8_t> sweep, double sampleRateHz);
// The same for samples in sample units of any resolution: `step` is the smallest step between two of them
// (1 at 8 bits, 1/256 at 16), below which a wiggle counts no crossing.
TMeasurements Measure(std::span<const float> sweep, double sampleRateHz, double step = 1.0);

// The period in samples, from interpolated rising crossings of the mid level (halfway between minimum and
// maximum) with hysteresis, over as many whole periods as the sweep holds; empty as for frequencyHz.
std::optional<double> PeriodInSamples(std::span<const int8_t> sweep);
std::optional<double> PeriodInSamples(std::span<const float> sweep, double step = 1.0);
