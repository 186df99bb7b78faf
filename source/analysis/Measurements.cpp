#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "CaptureFormat.h"
#include "Constants.h"
#include "Periodicity.h"

namespace {

// The mean and the RMS about it of the first `length` samples, `length` fractional: the last sample counts
// for its fraction, so that a span of whole periods that ends between two samples is weighed as it is.
struct Levels {
    double mean, rms;
};

// Exact integer sums, in 1/256 of a sample (which every sample is a whole number of): a sweep of 38,400
// samples keeps n·Σx² below 2^61, and a constant sweep reads an RMS of exactly 0.
Levels LevelsOverWholeSamples(std::span<const double> samples) {
    const int64_t n = static_cast<int64_t>(samples.size());
    int64_t sum = 0, sumOfSquares = 0;
    for (const double s : samples) {
        const auto fine = static_cast<int64_t>(std::lround(s * FINE_PER_SAMPLE));
        sum += fine;
        sumOfSquares += fine * fine;
    }
    const int64_t scaledVariance = n * sumOfSquares - sum * sum;  // n² times the variance about the mean
    return {static_cast<double>(sum) / static_cast<double>(n) / FINE_PER_SAMPLE,
            std::sqrt(static_cast<double>(scaledVariance)) / static_cast<double>(n) / FINE_PER_SAMPLE};
}

Levels LevelsOver(std::span<const double> samples, double length) {
    length = std::min(length, static_cast<double>(samples.size()));
    const size_t whole = std::min(samples.size(), static_cast<size_t>(length));
    const double part = length - static_cast<double>(whole);
    if (part < 1e-9) return LevelsOverWholeSamples(samples.first(whole));
    double sum = 0, sumOfSquares = 0;
    for (size_t i = 0; i < whole; ++i) sum += samples[i], sumOfSquares += samples[i] * samples[i];
    sum += part * samples[whole];
    sumOfSquares += part * samples[whole] * samples[whole];
    const double mean = sum / length;
    return {mean, std::sqrt(std::max(0.0, sumOfSquares / length - mean * mean))};
}

TMeasurements MeasureSamples(std::span<const double> sweep, double sampleRateHz, double step) {
    TMeasurements m;
    if (sweep.empty()) return m;
    const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
    m.minimum = *lowest;
    m.maximum = *highest;
    m.peakToPeak = *highest - *lowest;

    Levels levels = LevelsOverWholeSamples(sweep);
    if (const auto period = FindPeriod(sweep, step)) {
        m.frequencyHz = sampleRateHz / period->samples;
        m.periodMs = period->samples * 1000.0 / sampleRateHz;
        m.frequencyUncertaintyHz = *m.frequencyHz * period->uncertainty / period->samples;
        const double periods = std::floor(static_cast<double>(sweep.size()) / period->samples);
        if (periods >= 1) {
            levels = LevelsOver(sweep, periods * period->samples);
            m.overWholePeriods = true;
        }
    }
    m.mean = levels.mean;
    m.rms = levels.rms;
    m.dbfs = levels.rms == 0.0 ? -std::numeric_limits<double>::infinity()
                               : 20.0 * std::log10(levels.rms * std::numbers::sqrt2 / FULL_SCALE);
    return m;
}

}  // namespace

TMeasurements Measure(std::span<const float> sweep, double sampleRateHz, double step) {
    const std::vector<double> samples(sweep.begin(), sweep.end());
    return MeasureSamples(samples, sampleRateHz, step);
}
