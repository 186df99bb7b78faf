// Statistics of readings over sweeps, against sums worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
        {R::DBFS, 4, minusInfinity, minusInfinity, -3},  // the constant sweep's -∞ among them
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reading);
        const TRunningStatistic& s = statistics.Of(row.reading);
        EXPECT_EQ(s.Count(), row.count);
        EXPECT_EQ(*s.Minimum(), row.minimum);
        if (std::isinf(row.mean))
            EXPECT_EQ(*s.Mean(), row.mean);
        else
            EXPECT_NEAR(*s.Mean(), row.mean, 1e-12);
        EXPECT_EQ(*s.Maximum(), row.maximum);
    }

    statistics.Reset();
    EXPECT_EQ(statistics.Sweeps(), 0);
    for (int reading = 0; reading < R::READING_COUNT; ++reading) {
        const TRunningStatistic& s = statistics.Of(static_cast<R::Reading>(reading));
        EXPECT_EQ(s.Count(), 0);
        EXPECT_FALSE(s.Minimum() || s.Mean() || s.Maximum());
    }
}

// A sweep's RMS and its level in dBFS, 20·log10(RMS·√2/128): a silent sweep's 0 and -∞.
TMeasurements Level(double rms) {
    TMeasurements m;
    m.rms = rms;
    m.dbfs =
        rms == 0 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(rms * std::sqrt(2.0) / 128);
    return m;
}

TEST(ReadingStatistics, SilentSweepsCountForTheRmsAndItsLevelInDbfsAlike) {
    using R = TReadingStatistics;
    struct Case {
        const char* name;
        std::vector<double> rms;  // of each sweep
    };
    const Case cases[] = {
        {"a silent sweep between two tones", {64, 0, 32}},
        {"silent first", {0, 90.5}},
        {"silent only", {0, 0}},
        {"no silent sweep", {64, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReadingStatistics statistics;
        for (const double rms : c.rms) statistics.Add(Level(rms));
        const TRunningStatistic& rms = statistics.Of(R::RMS);
        const TRunningStatistic& dbfs = statistics.Of(R::DBFS);
        EXPECT_EQ(rms.Count(), static_cast<int64_t>(c.rms.size()));
        EXPECT_EQ(dbfs.Count(), rms.Count()) << "the same sweeps";
        // The level in dBFS rises with the RMS: the smallest and largest are those of the RMS.
        EXPECT_EQ(*dbfs.Minimum(), Level(*rms.Minimum()).dbfs);
        EXPECT_EQ(*dbfs.Maximum(), Level(*rms.Maximum()).dbfs);
        const bool silent = *rms.Minimum() == 0;
        if (silent)
            EXPECT_EQ(*dbfs.Mean(), -std::numeric_limits<double>::infinity());
        else  // 64 and 32 units: -3.0103 and -9.0309 dBFS
            EXPECT_NEAR(*dbfs.Mean(), (-3.0103 - 9.0309) / 2, 1e-4);
    }
}

TEST(ReadingStatistics, ThePhaseIsFollowedAcross180Degrees) {
    // 1 kHz: a degree is 1/360 ms.
    const auto phase = [](double degrees) {
        return std::optional(TPhaseDifference{1000, degrees, 0.01, degrees / 360, 0.00003});
    };
    TPhaseStatistics statistics;
    statistics.Add(phase(179.9));
    statistics.Add(phase(-179.9));  // 180.1
    statistics.Add(std::nullopt);   // no phase in this sweep: not counted
    statistics.Add(phase(179.8));
    statistics.Add(TPhaseDifference{1000, 179.95, 0.02, 179.95 / 360, 0.00006});
    EXPECT_EQ(statistics.Degrees().Count(), 4);
    EXPECT_DOUBLE_EQ(*statistics.Degrees().Minimum(), 179.8);
    EXPECT_NEAR(*statistics.Degrees().Mean(), (179.9 + 180.1 + 179.8 + 179.95) / 4, 1e-9);
    EXPECT_NEAR(*statistics.Degrees().Maximum(), 180.1, 1e-9);
    EXPECT_NEAR(*statistics.DelayMs().Maximum(), 180.1 / 360, 1e-12);
    EXPECT_NEAR(*statistics.DelayMs().Minimum(), 179.8 / 360, 1e-12);
    EXPECT_EQ(statistics.DegreesUncertainty(), 0.02) << "the largest";
    EXPECT_EQ(statistics.DelayUncertaintyMs(), 0.00006);

    // About 0 nothing is shifted.
    statistics.Reset();
    for (const double degrees : {-2.0, 3.0, -1.0}) statistics.Add(phase(degrees));
    EXPECT_EQ(*statistics.Degrees().Minimum(), -2.0);
    EXPECT_EQ(*statistics.Degrees().Maximum(), 3.0);
    EXPECT_NEAR(*statistics.Degrees().Mean(), 0.0, 1e-12);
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
