// Autoset: from a record of the signal, the settings that show it well. On the strongest channel (the one of
// the largest RMS about its mean) it finds the period (Periodicity.h) and the swing, and chooses a span that
// shows 2 to 5 periods, a scale per division at which the swing fills 50 to 80 % of the plot's height, the
// position that puts the swing's middle at the plot's centre, and a rising trigger at that middle. Each other
// channel with a swing gets a scale and position of its own by the same rule, so that two alike signals are
// drawn alike; a flat one keeps its own. A record
// without a period is told apart as silence (flat at zero), a steady level (flat elsewhere, or noise far
// smaller than its level; it gets a scale that shows the level and no trigger) or noise. Plain functions of
// the samples, without Qt.
#pragma once

#include <array>
#include <optional>
#include <span>

struct TAutosetInput {
    // The latest samples of each recorded channel, contiguous, in sample units; channel 2 empty for one.
    std::array<std::span<const float>, 2> channels;
    double rateHz = 0;
    double step = 1.0;  // the smallest step between two samples (1 at 8 bits, 1/256 at 16)
    // One sample unit in each channel's unit: the calibration's volts per unit, or 1.
    std::array<double, 2> unit{1.0, 1.0};
    // The spans that may be chosen, in ms, shortest first.
    std::span<const double> spansMs;
};

// A channel's scale per division (in its unit) and position (divisions, its swing's middle at the centre).
struct TAutosetFit {
    double scale = 0;
    double position = 0;

    bool operator==(const TAutosetFit&) const = default;
};

enum class TAutosetFinding { Periodic, SteadyLevel, Noise, Silence };

struct TAutosetChoice {
    TAutosetFinding finding = TAutosetFinding::Silence;
    int channel = 0;                  // the strongest channel
    double minimum = 0, maximum = 0;  // its swing, in sample units
    double periodMs = 0;              // Periodic
    double spanMs = 0;                // Periodic: one of the spans given
    double scale = 0;                 // Periodic and SteadyLevel: per division, in the channel's unit
    double position = 0;              // Periodic: divisions, the swing's middle at the centre
    int triggerLevel = 0;             // Periodic: the swing's middle in whole sample units
    // Periodic and SteadyLevel: each channel's fit, the strongest's being scale and position; empty for a
    // channel not recorded or flat, which keeps its own.
    std::array<std::optional<TAutosetFit>, 2> fits;
};

TAutosetChoice ChooseAutoset(const TAutosetInput& input);

// The part of the plot's height the swing fills, and the bounds Autoset keeps it within.
constexpr double kLeastFill = 0.5;
constexpr double kMostFill = 0.8;
// The periods a chosen span shows.
constexpr double kFewestPeriods = 2;
constexpr double kMostPeriods = 5;
// Of the spans within those, the one nearest to this many periods.
constexpr double kAimedPeriods = 3;

// A scale per division at which `swing` (in the channel's unit) fills kLeastFill to kMostFill of
// settings::kVerticalDivisions: the 1-2-5 step nearest to the middle of that band if one lies in it, else
// the nearest of the finer steps 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 and 8 (no two more than a third apart, so
// one always lies in it); kept within the channel's finest and coarsest scales.
double ScaleToFill(double swing, double unit);
