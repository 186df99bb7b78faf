// Statistics of readings over sweeps, against sums worked by hand.
#include <gtest/gtest.h>

#include <limits>

#include "ReadingStatistics.h"

namespace {

TMeasurements Sweep(std::optional<double> hz, double peakToPeak, double dbfs) {
    TMeasurements m;
    m.frequencyHz = hz;
    m.periodMs = hz ? std::optional(1000 / *hz) : std::nullopt;
    m.peakToPeak = peakToPeak, m.minimum = -peakToPeak / 2, m.maximum = peakToPeak / 2;
    m.mean = 0, m.rms = peakToPeak / 4, m.dbfs = dbfs;
    return m;
}

TEST(ReadingStatistics, EachReadingKeepsItsSmallestMeanAndLargestOverTheSweepsThatHadIt) {
    TReadingStatistics statistics;
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    statistics.Add(Sweep(250, 100, -6));
    statistics.Add(Sweep(std::nullopt, 40, minusInfinity));  // no period; a constant sweep's level
    statistics.Add(Sweep(500, 160, -3));
    statistics.Add(Sweep(1000, 10, -30));
    EXPECT_EQ(statistics.Sweeps(), 4);

    using R = TReadingStatistics;
    struct Row {
        R::Reading reading;
        int64_t count;
        double minimum, mean, maximum;
    };
    const Row rows[] = {
        {R::FREQUENCY, 3, 250, (250 + 500 + 1000) / 3.0, 1000},
        {R::PERIOD, 3, 1, (4 + 2 + 1) / 3.0, 4},
        {R::PEAK_TO_PEAK, 4, 10, (100 + 40 + 160 + 10) / 4.0, 160},
        {R::MINIMUM, 4, -80, -(50 + 20 + 80 + 5) / 4.0, -5},
        {R::RMS, 4, 2.5, (25 + 10 + 40 + 2.5) / 4.0, 40},
        {R::DBFS, 3, -30, (-6 - 3 - 30) / 3.0, -3},  // -∞ has no mean: left out
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reading);
        const TRunningStatistic& s = statistics.Of(row.reading);
        EXPECT_EQ(s.Count(), row.count);
        EXPECT_DOUBLE_EQ(*s.Minimum(), row.minimum);
        EXPECT_NEAR(*s.Mean(), row.mean, 1e-12);
        EXPECT_DOUBLE_EQ(*s.Maximum(), row.maximum);
    }

    statistics.Reset();
    EXPECT_EQ(statistics.Sweeps(), 0);
    for (int reading = 0; reading < R::READING_COUNT; ++reading) {
        const TRunningStatistic& s = statistics.Of(static_cast<R::Reading>(reading));
        EXPECT_EQ(s.Count(), 0);
        EXPECT_FALSE(s.Minimum() || s.Mean() || s.Maximum());
    }
}

TEST(ReadingStatistics, TheMeanOfManySweepsKeepsTheirSmallDifferences) {
    // Ten million readings of 1000.0001 and 999.9999 in turn: their mean is 1000. A plain running sum would
    // reach 10¹⁰, where a double's step is about 2·10⁻⁶, and its roundings over ten million additions could
    // move the mean by up to about 10⁻⁶.
    TRunningStatistic s;
    for (int i = 0; i < 10'000'000; ++i) s.Add(i % 2 == 0 ? 1000.0001 : 999.9999);
    EXPECT_EQ(s.Count(), 10'000'000);
    EXPECT_NEAR(*s.Mean(), 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(*s.Minimum(), 999.9999);
    EXPECT_DOUBLE_EQ(*s.Maximum(), 1000.0001);
}

}  // namespace
