// The phase and the delay between two channels at the fundamental found on channel 1: a bench user's first
// question with two channels. Plain functions of the samples, without Qt.
//
// Each channel is fitted by least squares with a sine at that frequency and a constant, over the whole
// periods the sweep holds (the last sample weighed by the part of it that belongs to them), so that the
// harmonics of a square or a triangle, orthogonal to the fundamental over whole periods, move nothing.
// The phase is channel 1's sine's phase minus channel 2's: positive where channel 2 lags channel 1 (its wave
// comes later), as a bench scope's phase and delay "from channel 1 to channel 2".
#pragma once

#include <optional>
#include <span>

#include "Measurements.h"

struct TPhaseDifference {
    double frequencyHz;         // channel 1's fundamental, at which both channels are compared
    double degrees;             // in (-180, 180]; positive where channel 2 lags
    double degreesUncertainty;  // standard uncertainty, from the noise about each channel's fitted sine
    double delayMs;             // degrees / (360·f): how much later channel 2's wave comes, within a period
    double delayUncertaintyMs;  // from the phase's and the frequency's
};

// `channel1Measured` is Measure() of `channel1`, whose frequency is taken; `step` is the smallest step
// between two samples (1 at 8 bits, 1/256 at 16). Empty where there is nothing to compare: no period found on
// channel 1, a channel whose fitted sine is under half a step (a silent or constant channel), or a phase
// that the noise leaves uncertain by more than kWidestPhaseUncertainty (channel 2 at another frequency, or
// noise alone). Over the samples both channels hold.
std::optional<TPhaseDifference> MeasurePhaseDifference(std::span<const float> channel1,
                                                       std::span<const float> channel2, double sampleRateHz,
                                                       const TMeasurements& channel1Measured, double step);

// Beyond this standard uncertainty, in degrees, a phase tells nothing worth a digit.
inline constexpr double kWidestPhaseUncertainty = 5.0;
