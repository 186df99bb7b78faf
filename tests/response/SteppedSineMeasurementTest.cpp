// The stepped sine against the systems the sweep is tested on: biquads behind a delay and a gain, with and
// without a reference channel; a polynomial distortion's harmonics worked by hand; the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "SteppedSineMeasurement.h"
#include "response/ReferenceChannelCheck.h"
#include "response/SyntheticSystem.h"

namespace {

using namespace synthetic;
constexpr double kRate = 48000;

TSteppedSineSettings Settings(bool withReference) {
    TSteppedSineSettings settings;
    settings.response.startHz = 20;
    settings.response.stopHz = 0.4 * kRate;
    settings.response.rateHz = kRate;
    settings.response.level = 0.5;
    settings.response.pointsPerDecade = 12;
    settings.response.withReference = withReference;
    return settings;
}

std::vector<float> Noise(size_t count, double rms, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    std::vector<float> noise(count);
    for (float& sample : noise) sample = static_cast<float>(gauss(generator));
    return noise;
}

TEST(SteppedSineMeasurement, RecoversABiquadBehindADelayAndAGainWithoutAReference) {
    const struct {
        const char* name;
        TBiquad filter;
    } systems[] = {{"peaking +6 dB at 1 kHz", Peaking(1000, 0.7, 6, kRate)},
                   {"high-pass at 30 Hz", HighPass(30, 0.707, kRate)},
                   {"peaking -10 dB at 40 Hz", Peaking(40, 2, -10, kRate)}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        TSteppedSineMeasurement measurement(Settings(false));
        constexpr int kDelay = 371;
        const std::vector<float> back = Through(measurement.Excitation(), system.filter, kDelay, 0.3);
        const TResponse response = measurement.Analyse({back, {}});
        ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
        EXPECT_DOUBLE_EQ(response.latencySeconds, kDelay / kRate);
        ASSERT_EQ(response.points.size(), 37u);  // 20 Hz to 19.2 kHz: 2.98 decades at 12 a decade, both ends
        double worstDb = 0, worstDegrees = 0;
        for (const TResponsePoint& point : response.points) {
            const std::complex<double> expected = 0.3 * system.filter.At(point.frequencyHz, kRate);
            worstDb = std::max(worstDb, DbApart(point.gain, expected));
            worstDegrees = std::max(worstDegrees, PhaseDistance(point.gain, expected));
            EXPECT_TRUE(point.Measurable()) << point.frequencyHz;
        }
        EXPECT_LT(worstDb, 0.05);
        EXPECT_LT(worstDegrees, 0.5);
        std::printf("%s: within %.5f dB and %.4f degrees\n", system.name, worstDb, worstDegrees);
    }
}

TEST(SteppedSineMeasurement, PlaysTheFrequenciesAskedForToAPartInAThousand) {
    TSteppedSineMeasurement measurement(Settings(false));
    const std::vector<double> played = measurement.Frequencies();
    ASSERT_EQ(played.size(), 37u);  // 36 steps of 1/36 of the ratio 960, each under 1/12 of a decade
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_NEAR(played[i], 20 * std::pow(960.0, i / 36.0), 1e-3 * played[i]) << i;
}

TEST(SteppedSineMeasurement, WithAReferenceGivesChannel1OverChannel2AndKeepsTheDevicesOwnDelay) {
    TSteppedSineMeasurement measurement(Settings(true));
    ExpectTheDeviceOverTheReference(measurement, kRate);
}

TEST(SteppedSineMeasurement, HarmonicsOfAKnownPolynomialDistortion) {
    // As for the sweep: over the fundamental, (b A / 2) / (1 + 3 c A^2 / 4) at 2 f and (c A^2 / 4) / (1 + 3 c
    // A^2 / 4) at 3 f; nothing at 4 f and 5 f; only harmonics below 0.45 times the rate are read.
    constexpr double kA = 0.5, kB = 0.1, kC = 0.2;
    TSteppedSineSettings settings = Settings(false);
    settings.response.level = kA;
    settings.response.stopHz = 4000;
    TSteppedSineMeasurement measurement(settings);
    const TResponse response = measurement.Analyse({Distorted(measurement.Excitation(), kB, kC), {}});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    const double compression = 1 + 3 * kC * kA * kA / 4;
    for (const TResponsePoint& point : response.points) {
        SCOPED_TRACE(std::to_string(point.frequencyHz) + " Hz");
        EXPECT_LT(DbApart(point.gain, compression), 0.05);
        ASSERT_FALSE(std::isnan(point.harmonics[3]));  // 5 x 4 kHz is below 21.6 kHz
        EXPECT_NEAR(point.harmonics[0], kB * kA / 2 / compression, 1e-3 * kB * kA / 2);
        EXPECT_NEAR(point.harmonics[1], kC * kA * kA / 4 / compression, 1e-3 * kC * kA * kA / 4);
        EXPECT_LT(point.harmonics[2], 1e-5);
        EXPECT_LT(point.harmonics[3], 1e-5);
    }
    settings.response.stopHz = 19200;
    TSteppedSineMeasurement wide(settings);
    const TResponse top = wide.Analyse({wide.Excitation(), {}});
    EXPECT_TRUE(std::isnan(top.points.back().harmonics[0]));  // 38.4 kHz is beyond half the rate
}

TEST(SteppedSineMeasurement, AveragesAndCoherenceInNoise) {
    TSteppedSineSettings settings = Settings(false);
    settings.response.averages = 4;
    TSteppedSineMeasurement measurement(settings);
    const TBiquad filter = Peaking(1000, 0.7, 6, kRate);
    std::vector<float> back = Through(measurement.Excitation(), filter, 100, 0.5);
    const std::vector<float> noise = Noise(back.size(), 1e-3, 5);
    for (size_t i = 0; i < back.size(); ++i) back[i] += noise[i];
    const TResponse response = measurement.Analyse({back, {}});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    for (const TResponsePoint& point : response.points) {
        SCOPED_TRACE(std::to_string(point.frequencyHz) + " Hz");
        ASSERT_TRUE(point.Measurable());
        // n blocks of m samples of a sine of amplitude a in noise of variance s^2: the correlations add to
        // n a m / 2, their noise to n m s^2 in power; a ratio of n m a^2 / (4 s^2). A block holds at least 8
        // periods and 50 ms.
        const double a = 0.25 * std::abs(filter.At(point.frequencyHz, kRate));
        const double m =
            std::round(std::ceil(std::max(8.0, 0.05 * point.frequencyHz)) * kRate / point.frequencyHz);
        EXPECT_NEAR(point.signalToNoiseDb, 10 * std::log10(4 * m * a * a / (4 * 1e-6)), 0.5);
        EXPECT_LT(DbApart(point.gain, 0.5 * filter.At(point.frequencyHz, kRate)), 0.05);
        EXPECT_GT(point.coherence, 0.999);
    }
}

TEST(SteppedSineMeasurement, RefusesAClippedInputASilentOneAndOneTooShort) {
    TSteppedSineMeasurement measurement(Settings(false));
    const std::vector<float>& excitation = measurement.Excitation();
    std::vector<float> clipped = Through(excitation, TBiquad{}, 50, 3.0);
    for (float& sample : clipped) sample = std::clamp(sample, -1.0f, 1.0f);
    EXPECT_EQ(measurement.Analyse({clipped, {}}).verdict, TResponseVerdict::ClippedInput);

    const TResponse none = measurement.Analyse({Noise(excitation.size(), 1e-3, 2), {}});
    EXPECT_EQ(none.verdict, TResponseVerdict::NoSignalBack);
    EXPECT_TRUE(none.points.empty());

    const std::vector<float> cut(excitation.begin(), excitation.end() - 1);
    EXPECT_EQ(measurement.Analyse({cut, {}}).verdict, TResponseVerdict::NoSignalBack);
}

TEST(SteppedSineMeasurement, TheExcitationKeepsToTheOutputsLimitAndFadesEachTone) {
    TSteppedSineSettings settings = Settings(false);
    settings.response.level = 0.9;
    settings.response.levelLimit = 0.25;
    TSteppedSineMeasurement measurement(settings);
    const std::vector<float>& excitation = measurement.Excitation();
    float peak = 0, largestStep = 0;
    for (size_t i = 0; i < excitation.size(); ++i) {
        peak = std::max(peak, std::fabs(excitation[i]));
        if (i > 0) largestStep = std::max(largestStep, std::fabs(excitation[i] - excitation[i - 1]));
    }
    EXPECT_LE(peak, 0.25f);
    EXPECT_GT(peak, 0.249f);
    // No jump between tones: the steepest step is the highest tone's own, 2 pi f / rate of its peak.
    EXPECT_LT(largestStep, 0.25 * 2 * std::numbers::pi * 0.4 * 1.001);
    EXPECT_EQ(excitation.back(), 0.0f);
}

}  // namespace
