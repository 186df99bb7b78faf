/*
 * Folds each sweep into one running statistic per reading; a reading the sweep lacks leaves its
 * statistic untouched, so counts can differ between readings.
 */
#include "ReadingStatistics.h"

#include <algorithm>
#include <cmath>

void TRunningStatistic::Add(double value) {
    if (!std::isfinite(value)) return;
    ++count;
    // The first value replaces the initial zero, which would otherwise remain the minimum of
    // all-positive values.
    minimum = count == 1 ? value : std::min(minimum, value);
    maximum = count == 1 ? value : std::max(maximum, value);
    // Needs count already raised: after 2 and 4, adding 9 gives 3 + (9 - 3) / 3 = 5.
    mean += (value - mean) / static_cast<double>(count);
}

std::optional<double> TRunningStatistic::Minimum() const {
    return count > 0 ? std::optional(minimum) : std::nullopt;
}
std::optional<double> TRunningStatistic::Mean() const { return count > 0 ? std::optional(mean) : std::nullopt; }
std::optional<double> TRunningStatistic::Maximum() const {
    return count > 0 ? std::optional(maximum) : std::nullopt;
}

void TReadingStatistics::Add(const TMeasurements& sweep) {
    ++sweeps;
    // Must keep the order of the Reading enum, which Of() uses as index.
    const std::optional<double> values[READING_COUNT] = {sweep.frequencyHz, sweep.periodMs, sweep.peakToPeak,
                                                         sweep.minimum,     sweep.maximum,  sweep.mean,
                                                         sweep.rms,         sweep.dbfs};
    for (int reading = 0; reading < READING_COUNT; ++reading)
        if (values[reading]) readings[reading].Add(*values[reading]);
}
