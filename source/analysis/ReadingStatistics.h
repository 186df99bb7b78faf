// Statistics of the readings over the sweeps since they were started or reset: for each reading its
// smallest, mean and largest value, over the sweeps in which it could be measured. Plain values, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Measurements.h"

// One reading's values over sweeps.
class TRunningStatistic {
  public:
    // Skips what is not finite (a constant sweep's -∞ dBFS), which has no mean.
    void Add(double value);
    int64_t Count() const { return count; }
    // Empty before the first value.
    std::optional<double> Minimum() const;
    std::optional<double> Mean() const;
    std::optional<double> Maximum() const;

  private:
    int64_t count = 0;
    double minimum = 0, maximum = 0;
    // Welford's running mean: no sum that grows with the sweeps and loses the small differences between them.
    double mean = 0;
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
