// The measurements of a sweep against values worked out by hand or from closed-form formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "GeneratorThread.h"
#include "Measurements.h"

namespace {

constexpr double kRate = 20000.0;
constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

// 8-bit samples as the program measures them: whole sample values, as floats.
using Sweep = std::vector<float>;

Sweep Samples(int count, const std::function<double(int)>& at) {
    Sweep sweep;
    for (int i = 0; i < count; ++i) sweep.push_back(static_cast<float>(std::lround(at(i))));
    return sweep;
}

// A sine of `amplitude` about `offset`, `period` samples long, rounded to whole sample values.
Sweep Sine(int count, double amplitude, double period, double offset = 0, double phase = 0) {
    return Samples(count, [=](int i) { return offset + amplitude * std::sin(2 * kPi * i / period + phase); });
}

// How far rounding moves the RMS of such a sine at most: by Minkowski's inequality, by no more than the RMS
// of the rounding errors themselves.
double RoundingBound(int count, double amplitude, double period) {
    double squares = 0;
    for (int i = 0; i < count; ++i) {
        const double exact = amplitude * std::sin(2 * kPi * i / period);
        squares += std::pow(std::round(exact) - exact, 2);
    }
    return std::sqrt(squares / count);
}

Sweep Square(int count, int high, int low, int period) {
    return Samples(count, [=](int i) { return i % period < period / 2 ? high : low; });
}

// Whole numbers spread evenly over -a..a: variance a(a+1)/3, mean 0.
Sweep UniformNoise(int count, int a, unsigned seed) {
    std::mt19937 generator(seed);
    return Samples(count, [&](int) { return static_cast<int>(generator() % (2 * a + 1)) - a; });
}

double Dbfs(double rms) { return 20 * std::log10(rms * std::sqrt(2.0) / 128); }

struct Expected {
    std::optional<double> frequencyHz;  // empty: "—"
    int minimum, maximum;
    double mean, rms, dbfs;
    double meanTolerance = 1e-9, rmsTolerance = 1e-9, frequencyTolerance = 1e-9;
};

struct Row {
    std::string name;
    Sweep sweep;
    Expected expected;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    // 50 periods of 80 samples (250 Hz) in a 200 ms sweep. A sine of amplitude A has RMS A/√2 over whole
    // periods, up to the rounding; rounding half away from zero keeps it symmetric (mean 0).
    rows.push_back({"sine of amplitude 100",
                    Sine(4000, 100, 80),
                    {250.0, -100, 100, 0.0, 100 / std::sqrt(2.0), Dbfs(100 / std::sqrt(2.0)), 1e-9,
                     RoundingBound(4000, 100, 80)}});
    // Four samples a period (5 kHz) need no rounding: 0, 100, 0, −100, whose mean square is 100²/2.
    rows.push_back({"sine of 5 kHz",
                    Sine(4000, 100, 4),
                    {5000.0, -100, 100, 0.0, 100 / std::sqrt(2.0), Dbfs(100 / std::sqrt(2.0))}});
    rows.push_back({"square of ±80", Square(4000, 80, -80, 80), {250.0, -80, 80, 0.0, 80.0, Dbfs(80.0)}});
    // Clipped at the sample's limits: mean (127 − 128)/2, RMS about it half the peak-to-peak, +3 dBFS.
    rows.push_back(
        {"clipped square", Square(4000, 127, -128, 80), {250.0, -128, 127, -0.5, 127.5, Dbfs(127.5)}});
    // The generator's triangle, one period: 0, ±4m twice for m = 1..19, 0 again, 80 and −80. Its sum is 0;
    // its sum of squares 2·2·16·(19·20·39/6) + 2·6400 = 170,880, so the mean square is 170,880/80 = 2,136.
    {
        const WaveTable triangle = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_TRIANGLE];
        rows.push_back({"the generator's triangle",
                        Samples(4000, [&](int i) { return triangle[i % WAVE_TABLE_SIZE]; }),
                        {250.0, -80, 80, 0.0, std::sqrt(2136.0), Dbfs(std::sqrt(2136.0))}});
    }
    rows.push_back({"silence", Sweep(4000, 0), {std::nullopt, 0, 0, 0.0, 0.0, -kInf}});
    rows.push_back({"a DC offset alone", Sweep(4000, 37), {std::nullopt, 37, 37, 37.0, 0.0, -kInf}});
    rows.push_back({"a sine on a DC offset",
                    Sine(4000, 50, 80, 30),
                    {250.0, -20, 80, 30.0, 50 / std::sqrt(2.0), Dbfs(50 / std::sqrt(2.0)), 1e-9,
                     RoundingBound(4000, 50, 80)}});
    // 10 ms of a 50 Hz tone: half a period, from 0 up to 100 and back. Its mean, Σ sin(πi/200)/200 for
    // i = 0..199, is cot(π/400)/200 of the amplitude.
    {
        const double mean = 100 / std::tan(kPi / 400) / 200;
        double squares = 0;
        for (int i = 0; i < 200; ++i) squares += std::pow(100 * std::sin(kPi * i / 200) - mean, 2);
        rows.push_back({"half a period of 50 Hz in 10 ms",
                        Sine(200, 100, 400),
                        {std::nullopt, 0, 100, mean, std::sqrt(squares / 200), Dbfs(std::sqrt(squares / 200)),
                         0.05, 0.05}});
    }
    // Noise spread evenly over −30..30: RMS √(30·31/3) = √310 ≈ 17.6 expected, within a few tenths for
    // 4,000 samples; its crossings come at no steady interval, so there is no frequency to read.
    rows.push_back({"uniform noise of ±30",
                    UniformNoise(4000, 30, 11),
                    {std::nullopt, -30, 30, 0.0, std::sqrt(310.0), Dbfs(std::sqrt(310.0)), 1.0, 0.5}});
    // The same noise on a sine: the hysteresis keeps every crossing counted once.
    {
        const Sweep noise = UniformNoise(4000, 10, 12);
        const Sweep sine = Sine(4000, 80, 80);
        Sweep sum(4000);
        for (size_t i = 0; i < sum.size(); ++i) sum[i] = sine[i] + noise[i];
        // RMS √(80²/2 + 10·11/3) ≈ 57.1, as sine and noise are uncorrelated.
        const double rms = std::sqrt(3200 + 110.0 / 3);
        Row row{"sine with noise of ±10", sum, {250.0, 0, 0, 0.0, rms, Dbfs(rms), 1.0, 0.5, 250 * 0.002}};
        row.expected.minimum = *std::min_element(sum.begin(), sum.end());  // anywhere in -90..-70
        row.expected.maximum = *std::max_element(sum.begin(), sum.end());
        rows.push_back(row);
    }
    // A glitch before each rising edge (−80, 10, −5, 80) crosses the mid level three times; it must count
    // once. A period holds 40 × 80, 38 × −80, 10 and −5: sum 165, sum of squares 78·6,400 + 125.
    {
        Sweep glitchy = Square(4000, 80, -80, 80);
        for (size_t i = 78; i + 1 < glitchy.size(); i += 80) glitchy[i] = 10, glitchy[i + 1] = -5;
        const double mean = 165.0 / 80, rms = std::sqrt((78 * 6400 + 125) / 80.0 - mean * mean);
        rows.push_back({"square with a glitch before each rising edge",
                        glitchy,
                        {250.0, -80, 80, mean, rms, Dbfs(rms)}});
    }
    return rows;
}

TEST(Measurements, ATableOfSignalsReadsTheirKnownValues) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const TMeasurements m = Measure(row.sweep, kRate);
        const Expected& e = row.expected;
        if (e.frequencyHz) {
            ASSERT_TRUE(m.frequencyHz.has_value());
            EXPECT_NEAR(*m.frequencyHz, *e.frequencyHz, e.frequencyTolerance);
            EXPECT_NEAR(*m.periodMs, 1000.0 / *e.frequencyHz, 1000.0 / *e.frequencyHz * 0.002);
        } else {
            EXPECT_FALSE(m.frequencyHz.has_value()) << *m.frequencyHz;
            EXPECT_FALSE(m.periodMs.has_value());
        }
        EXPECT_EQ(m.minimum, e.minimum);
        EXPECT_EQ(m.maximum, e.maximum);
        EXPECT_EQ(m.peakToPeak, e.maximum - e.minimum);
        EXPECT_NEAR(*m.mean, e.mean, e.meanTolerance);
        EXPECT_NEAR(*m.rms, e.rms, e.rmsTolerance);
        if (std::isinf(e.dbfs))
            EXPECT_EQ(*m.dbfs, e.dbfs);
        else
            EXPECT_NEAR(*m.dbfs, e.dbfs, -20 * std::log10(1 - e.rmsTolerance / e.rms) + 1e-9);
    }
}

TEST(Measurements, TheLevelInDbfsTakesASineOfAmplitude128AsFullScale) {
    EXPECT_NEAR(*Measure(Sine(4000, 64, 80), kRate).dbfs, -6.0206, 0.01);  // half scale: 20·log10(1/2)
    EXPECT_NEAR(*Measure(Sine(4000, 127, 80), kRate).dbfs, 20 * std::log10(127.0 / 128), 0.01);
    // A square of ±90 has the RMS of a sine of amplitude 90·√2 ≈ 127.3, just below full scale.
    EXPECT_NEAR(*Measure(Square(4000, 90, -90, 80), kRate).dbfs, 20 * std::log10(90 * std::sqrt(2.0) / 128),
                1e-9);
}

TEST(Measurements, TheGeneratorsSignalsReadExactly250HzAtEveryTimeSpanAndPhase) {
    const auto tables = TGeneratorThread::BuildWaveTables();
    const char* names[] = {"sine", "square", "triangle"};
    for (int waveform = 0; waveform < 3; ++waveform)
        for (int length : {200, 400, 1000, 2000, 4000})
            for (int phase = 0; phase < WAVE_TABLE_SIZE; ++phase) {
                SCOPED_TRACE(std::string(names[waveform]) + ", " + std::to_string(length) +
                             " samples from entry " + std::to_string(phase));
                const Sweep sweep =
                    Samples(length, [&](int i) { return tables[waveform][(i + phase) % WAVE_TABLE_SIZE]; });
                const TMeasurements m = Measure(sweep, kRate);
                ASSERT_TRUE(m.frequencyHz.has_value());
                EXPECT_EQ(*m.frequencyHz, 250.0);
                EXPECT_EQ(*m.periodMs, 4.0);
            }
}

TEST(Measurements, FewerThanTwoRisingCrossingsGiveNoFrequency) {
    struct Case {
        const char* name;
        Sweep sweep;
    };
    const Case cases[] = {
        {"one step up", Samples(200, [](int i) { return i < 100 ? -50 : 50; })},
        {"one ramp", Samples(200, [](int i) { return i - 100; })},
        {"one period of a square, falling first", Square(80, 80, -80, 80)},
        {"two samples", {-10, 10}},
        {"one sample", {5}},
        {"the last bit flickering", Samples(4000, [](int i) { return i % 3 == 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Measure(c.sweep, kRate).frequencyHz.has_value());
    }
    // Half a period of 50 Hz in 10 ms, whatever the phase at which the sweep begins.
    for (int phase = 0; phase < 400; phase += 7) {
        SCOPED_TRACE("50 Hz from phase " + std::to_string(phase));
        EXPECT_FALSE(Measure(Sine(200, 100, 400, 0, 2 * kPi * phase / 400), kRate).frequencyHz.has_value());
    }
}

TEST(Measurements, TheFrequencyIsInterpolatedBetweenSamples) {
    // Periods that are no whole number of samples: 20000/441 Hz has 441/20000 s per period = 22.05 samples.
    for (const double period : {22.05, 33.3, 80.5, 1234.5}) {
        SCOPED_TRACE("period " + std::to_string(period) + " samples");
        const TMeasurements m = Measure(Sine(4000, 100, period), kRate);
        ASSERT_TRUE(m.frequencyHz.has_value());
        EXPECT_NEAR(*m.frequencyHz, kRate / period, kRate / period * 0.001);
    }
}

TEST(Measurements, AnEmptySweepMeasuresNothing) {
    const TMeasurements m = Measure(std::span<const float>(), kRate);
    EXPECT_FALSE(m.frequencyHz || m.periodMs || m.minimum || m.maximum || m.peakToPeak || m.mean || m.rms ||
                 m.dbfs);
}

}  // namespace
