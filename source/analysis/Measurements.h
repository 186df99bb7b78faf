// Measurements of one sweep: what a user reads off a trace (frequency and period, peak-to-peak, minimum,
// maximum, mean, RMS about the mean and its level in dBFS). Plain functions of the samples, without Qt, so
// that they can be checked against values worked out by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct TMeasurements {
    // Empty when the sweep holds no period that can be told (see Periodicity.h): a flat trace, noise, or less
    // than about a period and a quarter.
    std::optional<double> frequencyHz;
    std::optional<double> periodMs;
    // Empty only for an empty sweep.
    std::optional<double> minimum, maximum, peakToPeak;
    // Over the whole periods the sweep holds where a period is found (overWholePeriods), else over the sweep:
    // a part of a period left over would pull both towards the value of that part.
    std::optional<double> mean;
    std::optional<double> rms;  // of the signal about its mean, in sample units
    // 20·log10(rms·√2 / 128): a sine of amplitude 128 is 0 dBFS. Minus infinity for a constant sweep.
    std::optional<double> dbfs;
    bool overWholePeriods = false;
    // The frequency's standard uncertainty, which sets the digits shown; empty with the frequency.
    std::optional<double> frequencyUncertaintyHz{};
};

// Of samples in sample units of any resolution: `step` is the smallest step between two of them (1 at 8
// bits, 1/256 at 16), below which a wiggle tells no period.
TMeasurements Measure(std::span<const float> sweep, double sampleRateHz, double step = 1.0);
