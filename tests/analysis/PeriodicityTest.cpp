// Periods found where the mid-level crossings give up, and the levels over whole periods that follow from
// them, against signals built here whose period, mean and RMS are known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Measurements.h"
#include "Periodicity.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Samples of `at(i)`, rounded to the steps of 8-bit samples or (bits 16) of 16-bit ones.
std::vector<float> Samples(int count, int bits, const std::function<double(int)>& at) {
    const double steps = bits == 8 ? 1.0 : 256.0;
    std::vector<float> sweep;
    for (int i = 0; i < count; ++i) sweep.push_back(static_cast<float>(std::round(at(i) * steps) / steps));
    return sweep;
}
double StepOf(int bits) { return bits == 8 ? 1.0 : 1.0 / 256; }

double Decibels(double ratio) { return 20 * std::log10(ratio); }

TEST(CycleLevels, ASineReadsItsRmsAndMeanOverWholePeriodsWhateverPartOfAPeriodTheSweepAdds) {
    // A sine of amplitude A about an offset c has, over whole periods, mean c and RMS A/√2 about it; over a
    // sweep that ends part-way through a period, both are pulled towards that part.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    for (const int bits : {8, 16})
        for (const double periods : {1.3, 2.5, 10.0})
            for (const double samplesPerPeriod : {80.0, 153.85, 44.1, 1000.0})
                for (int trial = 0; trial < 8; ++trial) {
                    const double amplitude = 90, offset = -10, start = phase(random);
                    const int count = static_cast<int>(std::lround(periods * samplesPerPeriod));
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(periods) + " periods of " +
                                 std::to_string(samplesPerPeriod) + " samples from phase " +
                                 std::to_string(start));
                    const auto sweep = Samples(count, bits, [&](int i) {
                        return offset + amplitude * std::sin(2 * kPi * i / samplesPerPeriod + start);
                    });
                    const TMeasurements m = Measure(sweep, 20000, StepOf(bits));
                    ASSERT_TRUE(m.overWholePeriods);
                    EXPECT_NEAR(Decibels(*m.rms / (amplitude / std::sqrt(2.0))), 0.0, 0.05);
                    EXPECT_NEAR(*m.mean, offset, 0.5);
                    EXPECT_NEAR(*m.dbfs, Decibels(amplitude / 128), 0.05);
                }
}

TEST(CycleLevels, WithoutAPeriodTheLevelsAreOverTheWholeSweep) {
    // Noise spread evenly over -30..30 (mean 0, RMS √310) holds no period.
    std::mt19937 random(3);
    const auto noise = Samples(4000, 8, [&](int) { return static_cast<int>(random() % 61) - 30; });
    const TMeasurements m = Measure(noise, 20000);
    EXPECT_FALSE(m.frequencyHz.has_value());
    EXPECT_FALSE(m.overWholePeriods);
    EXPECT_NEAR(*m.rms, std::sqrt(310.0), 0.5);
}

// Where a method's period must fall: within three of its standard uncertainties of the truth.
void ExpectPeriod(const std::optional<TPeriod>& found, double truth) {
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->samples, truth, 3 * found->uncertainty) << "uncertainty " << found->uncertainty;
    EXPECT_GT(found->uncertainty, 0);
}

TEST(Periodicity, TwoTonesFindTheirCommonFundamental) {
    // 1,000 and 1,500 Hz repeat together every 2 ms: 500 Hz, which neither tone is, and which crosses the
    // mid level twice at uneven places each period.
    struct Case {
        const char* name;
        double rate, low, high;
    };
    const Case cases[] = {
        {"1000 + 1500 Hz at 20 kHz", 20000, 1000, 1500},
        {"1500 + 2000 Hz at 48 kHz", 48000, 1500, 2000},
        {"2000 + 2500 Hz at 44.1 kHz", 44100, 2000, 2500},
    };
    for (const Case& c : cases)
        for (const int bits : {8, 16})
            for (const double spanMs : {10.0, 50.0, 200.0}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits, " +
                             std::to_string(spanMs) + " ms");
                const int count = static_cast<int>(c.rate * spanMs / 1000);
                const auto sweep = Samples(count, bits, [&](int i) {
                    const double t = i / c.rate;
                    return 50 * std::sin(2 * kPi * c.low * t + 0.3) +
                           50 * std::sin(2 * kPi * c.high * t + 1.1);
                });
                const std::vector<double> samples(sweep.begin(), sweep.end());
                EXPECT_FALSE(PeriodFromCrossings(samples, StepOf(bits)).has_value()) << "uneven crossings";
                ExpectPeriod(FindPeriod(samples, StepOf(bits)), c.rate / 500);
                const TMeasurements m = Measure(sweep, c.rate, StepOf(bits));
                ASSERT_TRUE(m.frequencyHz.has_value());
                EXPECT_NEAR(*m.frequencyHz, 500, 3 * *m.frequencyUncertaintyHz);
                // 100 periods place it to better than ±0.005 Hz, so that five digits are shown (500.00).
                if (spanMs == 200.0) {
                    EXPECT_LT(*m.frequencyUncertaintyHz, 0.005);
                }
            }
}

TEST(Periodicity, AToneOfAFewSamplesAPeriodIsReadFromTheSpectrum) {
    // 9.5 kHz at 20 kHz is 2.1 samples a period: its samples beat at 500 Hz, so that the crossings come at
    // no steady interval and the autocorrelation's first peak is two samples away (10 kHz).
    struct Case {
        double rate, hz;
    };
    for (const Case c : {Case{20000, 9500}, Case{20000, 7777.7}, Case{48000, 21000}, Case{44100, 15000}})
        for (const int bits : {8, 16})
            for (const double spanMs : {10.0, 200.0}) {
                SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.rate) + ", " +
                             std::to_string(bits) + " bits, " + std::to_string(spanMs) + " ms");
                const int count = static_cast<int>(c.rate * spanMs / 1000);
                const auto sweep = Samples(
                    count, bits, [&](int i) { return 100 * std::sin(2 * kPi * c.hz * i / c.rate + 0.7); });
                const TMeasurements m = Measure(sweep, c.rate, StepOf(bits));
                ASSERT_TRUE(m.frequencyHz.has_value());
                EXPECT_NEAR(*m.frequencyHz, c.hz, 3 * *m.frequencyUncertaintyHz);
                // A few samples a period place each crossing coarsely: 10 ms still gives about four digits,
                // 200 ms five or more.
                EXPECT_LT(*m.frequencyUncertaintyHz, c.hz * (spanMs == 10.0 ? 5e-4 : 1e-5));
                EXPECT_TRUE(m.overWholePeriods);
                EXPECT_NEAR(Decibels(*m.rms / (100 / std::sqrt(2.0))), 0.0, 0.05);
            }
}

TEST(Periodicity, WhatHoldsNoPeriodFindsNone) {
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0, 20);
    struct Case {
        const char* name;
        std::vector<float> sweep;
    };
    const Case cases[] = {
        {"gaussian noise", Samples(4000, 8, [&](int) { return gauss(random); })},
        {"gaussian noise, 16 bits", Samples(9600, 16, [&](int) { return gauss(random); })},
        {"one ramp", Samples(2000, 8, [](int i) { return i / 20.0 - 50; })},
        {"one step", Samples(2000, 8, [](int i) { return i < 700 ? -40 : 40; })},
        {"half a period", Samples(2000, 8, [](int i) { return 100 * std::sin(kPi * i / 2000); })},
        {"nine tenths of a period",
         Samples(900, 8, [](int i) { return 100 * std::sin(2 * kPi * i / 1000); })},
        {"a decaying chirp",
         Samples(4000, 8, [](int i) { return 100 * std::exp(-i / 800.0) * std::sin(i * i / 4e4); })},
        {"one bit flickering", Samples(4000, 8, [](int i) { return i % 3 == 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> samples(c.sweep.begin(), c.sweep.end());
        const auto period = FindPeriod(samples, 1.0);
        EXPECT_FALSE(period.has_value()) << period->samples;
    }
}

TEST(Periodicity, EachMethodPlacesAKnownPeriodWithinItsUncertainty) {
    // Periods that are no whole number of samples, read by each method on its own, 8 and 16 bits.
    for (const int bits : {8, 16})
        for (const double period : {8.3, 22.05, 80.0, 153.85, 777.7}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(period) + " samples a period");
            // A harmonic-rich wave (fundamental, second and third harmonics) for the autocorrelation.
            const auto wave = Samples(8000, bits, [&](int i) {
                const double x = 2 * kPi * i / period;
                return 60 * std::sin(x) + 30 * std::sin(2 * x + 0.5) + 20 * std::sin(3 * x + 1.0);
            });
            const auto tone =
                Samples(8000, bits, [&](int i) { return 100 * std::sin(2 * kPi * i / period); });
            const std::vector<double> waveSamples(wave.begin(), wave.end()),
                toneSamples(tone.begin(), tone.end());
            ExpectPeriod(PeriodFromCrossings(toneSamples, StepOf(bits)), period);
            // The autocorrelation's peaks lie between whole lags: a third harmonic of under 6 samples a
            // period blurs them, and such short periods are the spectrum's.
            if (period >= 16) ExpectPeriod(PeriodFromAutocorrelation(waveSamples), period);
            if (period < 16) ExpectPeriod(PeriodFromSpectrum(toneSamples), period);
            ExpectPeriod(FindPeriod(waveSamples, StepOf(bits)), period);
        }
}

// The uncertainty that sets the readouts' digits against the scatter of the period over 400 sweeps of the
// same signal at random phases in fresh noise (the standard deviation known to about 4 %): a sweep of 200
// samples at 20,000 samples/s, 10 ms, rounded to 8 bits.
TEST(Periodicity, ItsUncertaintyIsTheScatterFromSweepToSweep) {
    struct Case {
        const char* name;
        std::function<double(int, double)> at;  // the sample at `i` for a phase
        double noise;                           // its standard deviation, in units
    };
    const auto tone = [](double hz, double amplitude) {
        return [=](int i, double phase) { return amplitude * std::sin(2 * kPi * hz * i / 20000 + phase); };
    };
    const Case cases[] = {
        {"crossings: 1 kHz, a little noise", tone(1000, 100), 2},
        {"crossings: 1 kHz in noise a sixth of it", tone(1000, 30), 5},
        {"autocorrelation: 1 and 1.5 kHz",
         [](int i, double phase) {
             return 50 * (std::sin(2 * kPi * 1000 * i / 20000 + phase) +
                          std::sin(2 * kPi * 1500 * i / 20000 + 2 * phase));
         },
         1},
        {"spectrum: 9.5 kHz", tone(9500, 100), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(1);
        std::normal_distribution<double> gaussian(0.0, c.noise);
        std::uniform_real_distribution<double> phases(0.0, 2 * kPi);
        constexpr int kSweeps = 400;
        double sum = 0, squares = 0, uncertainties = 0;
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            const double phase = phases(random);
            std::vector<double> samples(200);
            for (int i = 0; i < 200; ++i) samples[i] = std::round(c.at(i, phase) + gaussian(random));
            const auto found = FindPeriod(samples, 1.0);
            ASSERT_TRUE(found);
            sum += found->samples;
            squares += found->samples * found->samples;
            uncertainties += found->uncertainty;
        }
        const double mean = sum / kSweeps;
        const double scatter = std::sqrt(squares / kSweeps - mean * mean);
        const double uncertainty = uncertainties / kSweeps;
        EXPECT_GT(uncertainty, 0.8 * scatter);
        EXPECT_LT(uncertainty, 1.6 * scatter);
    }
}

}  // namespace
