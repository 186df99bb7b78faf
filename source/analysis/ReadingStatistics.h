// Statistics of the readings over the sweeps since they were started or reset: for each reading its
// smallest, mean and largest value, over the sweeps in which it could be measured. Plain values, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Measurements.h"
#include "PhaseDifference.h"

// One reading's values over sweeps.
class TRunningStatistic {
  public:
    // An infinite value counts like any other: a silent sweep's -∞ dBFS is the smallest, and the mean of
    // values among which there is one is -∞ too, so that the level in dBFS covers the same sweeps as the RMS
    // (whose 0 they are). NaN, which is no reading, is skipped.
    void Add(double value);
    int64_t Count() const { return count; }
    // Empty before the first value.
    std::optional<double> Minimum() const;
    std::optional<double> Mean() const;
    std::optional<double> Maximum() const;

  private:
    int64_t count = 0;
    double minimum = 0, maximum = 0;
    // Welford's running mean of the finite values: no sum that grows with the sweeps and loses the small
    // differences between them.
    int64_t finite = 0;
    double mean = 0;
    int64_t belowAll = 0, aboveAll = 0;  // the -∞ and +∞ values
};

class TReadingStatistics {
  public:
    enum Reading { FREQUENCY, PERIOD, PEAK_TO_PEAK, MINIMUM, MAXIMUM, MEAN, RMS, DBFS, READING_COUNT };

    void Add(const TMeasurements& sweep);
    void Reset() { *this = TReadingStatistics(); }
    int64_t Sweeps() const { return sweeps; }
    const TRunningStatistic& Of(Reading reading) const { return readings[reading]; }

  private:
    int64_t sweeps = 0;
    std::array<TRunningStatistic, READING_COUNT> readings{};
};

// The phase and the delay of channel 2 behind channel 1 over the sweeps in which they could be measured.
// A phase that wanders about ±180° is followed across it: each sweep's is taken within 180° of the mean so
// far, so that 179.9° and -179.9° read a mean of 180.0°, not 0 (the smallest and largest may then lie a
// little beyond ±180°). The delay is of the phase so taken.
class TPhaseStatistics {
  public:
    void Add(const std::optional<TPhaseDifference>& sweep);
    void Reset() { *this = TPhaseStatistics(); }
    const TRunningStatistic& Degrees() const { return degrees; }
    const TRunningStatistic& DelayMs() const { return delayMs; }
    // The largest standard uncertainties of the sweeps counted, which set the digits of their statistics.
    double DegreesUncertainty() const { return degreesUncertainty; }
    double DelayUncertaintyMs() const { return delayUncertaintyMs; }

  private:
    TRunningStatistic degrees, delayMs;
    double degreesUncertainty = 0, delayUncertaintyMs = 0;
};
