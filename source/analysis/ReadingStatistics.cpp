/*
 * Folds each sweep's readings into running figures one value at a time, storing no sweep; an
 * absent reading leaves its statistic unchanged.
 */
#include "ReadingStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TRunningStatistic::Add(double value) {
    if (std::isnan(value)) return;
    ++count;
    // The first value replaces the initial zero, which could otherwise stand as a false extreme.
    minimum = count == 1 ? value : std::min(minimum, value);
    maximum = count == 1 ? value : std::max(maximum, value);
    // Kept out of the running mean: one infinity there would turn the next finite update into NaN.
    if (std::isinf(value)) {
        ++(value < 0 ? belowAll : aboveAll);
        return;
    }
    ++finite;
    mean += (value - mean) / static_cast<double>(finite);
}

std::optional<double> TRunningStatistic::Minimum() const {
    return count > 0 ? std::optional(minimum) : std::nullopt;
}
std::optional<double> TRunningStatistic::Mean() const {
    if (count == 0) return std::nullopt;
    if (belowAll > 0 && aboveAll > 0) return std::numeric_limits<double>::quiet_NaN();
    if (belowAll > 0) return -std::numeric_limits<double>::infinity();
    if (aboveAll > 0) return std::numeric_limits<double>::infinity();
    return mean;
}
std::optional<double> TRunningStatistic::Maximum() const {
    return count > 0 ? std::optional(maximum) : std::nullopt;
}

void TReadingStatistics::Add(const TMeasurements& sweep) {
    ++sweeps;
    // Must follow the order of the Reading enum, as the index alone ties a value to its statistic.
    const std::optional<double> values[READING_COUNT] = {sweep.frequencyHz, sweep.periodMs, sweep.peakToPeak,
                                                         sweep.minimum,     sweep.maximum,  sweep.mean,
                                                         sweep.rms,         sweep.dbfs};
    for (int reading = 0; reading < READING_COUNT; ++reading)
        if (values[reading]) readings[reading].Add(*values[reading]);
}

void TPhaseStatistics::Add(const std::optional<TPhaseDifference>& sweep) {
    if (!sweep) return;
    double phase = sweep->degrees;
    // Adds the whole turns that bring the phase nearest the mean: with mean 179 and phase -179,
    // 358/360 rounds to 1, giving 181.
    if (const auto mean = degrees.Mean()) phase += 360.0 * std::round((*mean - phase) / 360.0);
    degrees.Add(phase);
    // For example, 90 degrees at 1000 Hz is 0.25 ms.
    delayMs.Add(phase / (360.0 * sweep->frequencyHz) * 1000.0);
    degreesUncertainty = std::max(degreesUncertainty, sweep->degreesUncertainty);
    delayUncertaintyMs = std::max(delayUncertaintyMs, sweep->delayUncertaintyMs);
}
