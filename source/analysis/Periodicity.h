// The period of a sweep, and how finely it is known. Three methods, each where the one before gives up:
//   - rising crossings of the mid level, over every whole period the sweep holds (a plain tone, a square);
//   - the normalised autocorrelation (the McLeod pitch method), for a complex wave that crosses its mid level
//     several times a period (two tones, a harmonic-rich wave);
//   - the strongest line of the spectrum, for a tone of only a few samples a period, near half the rate.
// Plain functions of the samples, without Qt.
#pragma once

#include <optional>
#include <span>

struct TPeriod {
    double samples;      // the period, in samples (fractional)
    double uncertainty;  // its standard uncertainty, in samples
};

// `step` is the smallest step between two samples (1 at 8 bits, 1/256 at 16): a signal of less than two steps
// peak-to-peak has no period that can be told. Empty when no method finds one: a flat or aperiodic sweep, or
// one that holds less than about a period and a quarter.
std::optional<TPeriod> FindPeriod(std::span<const double> sweep, double step);

// Each method on its own, for the tests.
std::optional<TPeriod> PeriodFromCrossings(std::span<const double> sweep, double step);
std::optional<TPeriod> PeriodFromAutocorrelation(std::span<const double> sweep);
std::optional<TPeriod> PeriodFromSpectrum(std::span<const double> sweep);
