#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "CaptureFormat.h"
#include "Constants.h"

namespace {

// The crossing counts once the signal has gone from at or below mid − h to at or above mid + h, h being a
// tenth of the peak-to-peak (and at least one step of a sample, so that the last bit's flicker on a quiet
// input counts nothing). Noise smaller than that around the crossing cannot count it twice.
constexpr double kHysteresisFraction = 0.1;
// Intervals between crossings that spread more than this (standard deviation over mean) are no period.
constexpr double kMaximumIntervalSpread = 0.1;

// A rising crossing of the mid level between sample `index` and the next, `fraction` of the way. Kept in
// two parts so that crossings of the same shape a whole number of samples apart are exactly that far apart.
struct Crossing {
    int64_t index;
    double fraction;
};

double Distance(const Crossing& from, const Crossing& to) {
    return static_cast<double>(to.index - from.index) + (to.fraction - from.fraction);
}

// The first and last counted crossing, and the spread of the intervals between successive ones.
class CrossingTally {
  public:
    void Add(const Crossing& c) {
        if (count == 0)
            first = c;
        else {
            const double interval = Distance(last, c);
            sumOfSquares += interval * interval;
        }
        last = c;
        ++count;
    }
    std::optional<double> SteadyPeriod() const {
        if (count < 2) return std::nullopt;
        const double intervals = count - 1;
        const double period = Distance(first, last) / intervals;
        const double variance = std::max(0.0, sumOfSquares / intervals - period * period);
        if (std::sqrt(variance) > kMaximumIntervalSpread * period) return std::nullopt;
        return period;
    }

  private:
    Crossing first{}, last{};
    int64_t count = 0;
    double sumOfSquares = 0;
};

template <typename Sample>
std::optional<double> PeriodOf(std::span<const Sample> sweep, double step) {
    if (sweep.empty()) return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
    const double peakToPeak = static_cast<double>(*highest) - *lowest;
    if (peakToPeak == 0) return std::nullopt;
    const double mid = (*highest + *lowest) / 2.0;
    const double hysteresis = std::max(kHysteresisFraction * peakToPeak, step);
    const double below = mid - hysteresis, above = mid + hysteresis;

    // Where the signal was last seen beyond the band; unknown until it first leaves the band.
    enum class Side { Unknown, Below, Above } side = Side::Unknown;
    // The latest rising crossing of mid since the signal was last below the band.
    Crossing pending{};
    bool hasPending = false;
    CrossingTally tally;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double s = sweep[i];
        if (i > 0 && sweep[i - 1] < mid && s >= mid) {
            pending = Crossing{static_cast<int64_t>(i) - 1, (mid - sweep[i - 1]) / (s - sweep[i - 1])};
            hasPending = true;
        }
        if (s <= below) {
            side = Side::Below;
            hasPending = false;
        } else if (s >= above) {
            if (side == Side::Below && hasPending) tally.Add(pending);
            side = Side::Above;
        }
    }
    return tally.SteadyPeriod();
}

template <typename Sample>
TMeasurements MeasureOf(std::span<const Sample> sweep, double sampleRateHz, double step) {
    TMeasurements m;
    if (sweep.empty()) return m;
    const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
    m.minimum = *lowest;
    m.maximum = *highest;
    m.peakToPeak = static_cast<double>(*highest) - *lowest;

    // Exact integer sums, in 1/256 of a sample (which every sample is a whole number of): a sweep of 38,400
    // samples keeps n·Σx² below 2^61.
    const int64_t n = static_cast<int64_t>(sweep.size());
    int64_t sum = 0, sumOfSquares = 0;
    for (const Sample s : sweep) {
        const auto fine = static_cast<int64_t>(std::lround(s * FINE_PER_SAMPLE));
        sum += fine;
        sumOfSquares += fine * fine;
    }
    m.mean = static_cast<double>(sum) / static_cast<double>(n) / FINE_PER_SAMPLE;
    const int64_t scaledVariance = n * sumOfSquares - sum * sum;  // n² times the variance about the mean
    m.rms = std::sqrt(static_cast<double>(scaledVariance)) / static_cast<double>(n) / FINE_PER_SAMPLE;
    m.dbfs = *m.rms == 0.0 ? -std::numeric_limits<double>::infinity()
                           : 20.0 * std::log10(*m.rms * std::numbers::sqrt2 / FULL_SCALE);

    if (const auto period = PeriodOf(sweep, step)) {
        m.frequencyHz = sampleRateHz / *period;
        m.periodMs = *period * 1000.0 / sampleRateHz;
    }
    return m;
}

}  // namespace

std::optional<double> PeriodInSamples(std::span<const int8_t> sweep) { return PeriodOf(sweep, 1.0); }
std::optional<double> PeriodInSamples(std::span<const float> sweep, double step) {
    return PeriodOf(sweep, step);
}

TMeasurements Measure(std::span<const int8_t> sweep, double sampleRateHz) {
    return MeasureOf(sweep, sampleRateHz, 1.0);
}
TMeasurements Measure(std::span<const float> sweep, double sampleRateHz, double step) {
    return MeasureOf(sweep, sampleRateHz, step);
}
