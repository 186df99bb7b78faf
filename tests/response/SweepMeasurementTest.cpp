// The exponential sweep against systems whose response is known by formula: biquads behind a delay and a
// gain, with and without a reference channel; a polynomial distortion whose harmonics are worked by hand;
// and the recordings it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "Deconvolution.h"
#include "SweepMeasurement.h"
#include "response/ReferenceChannelCheck.h"
#include "response/SyntheticSystem.h"

namespace {

using namespace synthetic;
constexpr double kRate = 48000;

TSweepSettings Settings(bool withReference) {
    TSweepSettings settings;
    settings.response.startHz = 20;
    settings.response.stopHz = 0.4 * kRate;
    settings.response.rateHz = kRate;
    settings.response.level = 0.5;
    settings.response.withReference = withReference;
    return settings;
}

struct TSystemCase {
    const char* name;
    TBiquad filter;
};

std::vector<TSystemCase> Systems() {
    return {{"peaking +6 dB at 1 kHz", Peaking(1000, 0.7, 6, kRate)},
            {"high-pass at 30 Hz", HighPass(30, 0.707, kRate)},
            {"peaking -10 dB at 40 Hz", Peaking(40, 2, -10, kRate)}};
}

TEST(SweepMeasurement, RecoversABiquadBehindADelayAndAGainWithoutAReference) {
    // Without a reference the round trip is found and taken away: what is left is the biquad times the gain.
    for (const TSystemCase& system : Systems()) {
        SCOPED_TRACE(system.name);
        TSweepMeasurement measurement(Settings(false));
        constexpr int kDelay = 371;
        const std::vector<float> back = Through(measurement.Excitation(), system.filter, kDelay, 0.3);
        const TResponse response = measurement.Analyse({back, {}});
        ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
        EXPECT_DOUBLE_EQ(response.latencySeconds, kDelay / kRate);
        ASSERT_GT(response.points.size(), 100u);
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

TEST(SweepMeasurement, WithAReferenceGivesChannel1OverChannel2AndKeepsTheDevicesOwnDelay) {
    TSweepMeasurement measurement(Settings(true));
    ExpectTheDeviceOverTheReference(measurement, kRate);
}

TEST(SweepMeasurement, HarmonicsOfAKnownPolynomialDistortion) {
    // y = g (x + b x^2 + c x^3) with x = A sin: x^2 = A^2/2 (1 - cos 2wt), x^3 = A^3/4 (3 sin wt - sin 3wt).
    // The fundamental is g A (1 + 3 c A^2 / 4), the second harmonic g b A^2 / 2, the third g c A^3 / 4; over
    // the fundamental: (b A / 2) / (1 + 3 c A^2 / 4) and (c A^2 / 4) / (1 + 3 c A^2 / 4); no fourth or fifth.
    constexpr double kA = 0.5, kB = 0.1, kC = 0.2, kGain = 0.5;
    TSweepSettings settings = Settings(false);
    settings.response.level = kA;
    settings.response.stopHz = 4000;  // the sweep to 8 kHz: its third harmonic stays below half the rate
    TSweepMeasurement measurement(settings);
    std::vector<float> back = Distorted(measurement.Excitation(), kB, kC);
    for (float& sample : back) sample = static_cast<float>(kGain * sample);
    const TResponse response = measurement.Analyse({back, {}});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    const double compression = 1 + 3 * kC * kA * kA / 4;
    int checked = 0;
    for (const TResponsePoint& point : response.points) {
        SCOPED_TRACE(std::to_string(point.frequencyHz) + " Hz");
        EXPECT_LT(DbApart(point.gain, kGain * compression), 0.05);
        if (point.frequencyHz < 40 || std::isnan(point.harmonics[3])) continue;
        EXPECT_NEAR(point.harmonics[0], kB * kA / 2 / compression, 0.01 * kB * kA / 2);
        EXPECT_NEAR(point.harmonics[1], kC * kA * kA / 4 / compression, 0.01 * kC * kA * kA / 4);
        EXPECT_LT(point.harmonics[2], 1e-4);
        EXPECT_LT(point.harmonics[3], 1e-4);
        EXPECT_NEAR(point.Distortion(), std::hypot(kB * kA / 2, kC * kA * kA / 4) / compression, 1e-3);
        ++checked;
    }
    EXPECT_GT(checked, 40);
    // The harmonics' range: the fifth reaches 5 f only up to the sweep's top, short of its fade-out.
    EXPECT_TRUE(std::isnan(response.points.back().harmonics[3]));
}

std::vector<float> Noise(size_t count, double rms, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    std::vector<float> noise(count);
    for (float& sample : noise) sample = static_cast<float>(gauss(generator));
    return noise;
}

TEST(SweepMeasurement, AveragesOfNoisyRecordingsAndTheirCoherence) {
    TSweepSettings settings = Settings(false);
    settings.response.averages = 3;
    TSweepMeasurement measurement(settings);
    TSweepMeasurement single(Settings(false));
    EXPECT_EQ(measurement.Excitation().size(), 3 * single.Excitation().size());
    const TBiquad filter = Peaking(1000, 0.7, 6, kRate);
    std::vector<float> back = Through(measurement.Excitation(), filter, 100, 0.5);
    const std::vector<float> noise = Noise(back.size(), 1e-3, 7);
    for (size_t i = 0; i < back.size(); ++i) back[i] += noise[i];
    const TResponse response = measurement.Analyse({back, {}});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    for (const TResponsePoint& point : response.points) {
        SCOPED_TRACE(std::to_string(point.frequencyHz) + " Hz");
        ASSERT_TRUE(point.Measurable());
        EXPECT_LT(DbApart(point.gain, 0.5 * filter.At(point.frequencyHz, kRate)), 0.1);
        EXPECT_GT(point.coherence, 0.99);
        EXPECT_LE(point.coherence, 1.0 + 1e-12);
    }
    // One sweep has no coherence to tell.
    const TResponse once = single.Analyse({Through(single.Excitation(), filter, 100, 0.5), {}});
    EXPECT_TRUE(std::isnan(once.points.front().coherence));
}

TEST(SweepMeasurement, WhatFallsIntoTheNoiseIsMarkedAndTheRestStaysRight) {
    // A fourth-order low-pass at 300 Hz falls 80 dB a decade: at the top of the range it is deep in noise
    // of 1e-4 RMS. Every point called measurable is within the 20 dB that allows (under 1 dB) of the
    // formula; the lowest are measurable, the highest are not.
    TSweepMeasurement measurement(Settings(false));
    const TBiquad stage = LowPass(300, 0.707, kRate);
    std::vector<float> back = Through(Through(measurement.Excitation(), stage, 0, 1.0), stage, 0, 1.0);
    const std::vector<float> noise = Noise(back.size(), 1e-4, 3);
    for (size_t i = 0; i < back.size(); ++i) back[i] += noise[i];
    const TResponse response = measurement.Analyse({back, {}});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    EXPECT_TRUE(response.points.front().Measurable());
    EXPECT_FALSE(response.points.back().Measurable());
    for (const TResponsePoint& point : response.points) {
        const std::complex<double> expected =
            stage.At(point.frequencyHz, kRate) * stage.At(point.frequencyHz, kRate);
        if (point.Measurable()) {
            EXPECT_LT(DbApart(point.gain, expected), 1.0) << point.frequencyHz;
        }
    }
}

TEST(SweepMeasurement, RefusesAClippedInputASilentOneAndOneTooShort) {
    TSweepMeasurement measurement(Settings(false));
    const std::vector<float>& excitation = measurement.Excitation();

    // Three times the excitation's 0.5, held at the input's full scale.
    std::vector<float> clipped = Through(excitation, TBiquad{}, 50, 3.0);
    for (float& sample : clipped) sample = std::clamp(sample, -1.0f, 1.0f);
    EXPECT_EQ(measurement.Analyse({clipped, {}}).verdict, TResponseVerdict::ClippedInput);
    // Full scale of an 8-bit input is 127/128 on the positive side.
    std::vector<float> eightBit = Through(excitation, TBiquad{}, 50, 3.0);
    for (float& sample : eightBit) sample = std::clamp(sample, -1.0f, 127.0f / 128);
    TCapture capture{eightBit, {}, 127.0 / 128};
    EXPECT_EQ(measurement.Analyse(capture).verdict, TResponseVerdict::ClippedInput);

    const std::vector<float> silence = Noise(excitation.size(), 1e-3, 11);
    const TResponse none = measurement.Analyse({silence, {}});
    EXPECT_EQ(none.verdict, TResponseVerdict::NoSignalBack);
    EXPECT_TRUE(none.points.empty());
    EXPECT_FALSE(none.refusal.empty());

    // Signal on channel 1, but the reference channel silent.
    TSweepMeasurement referenced(Settings(true));
    const std::vector<float> back = Through(referenced.Excitation(), TBiquad{}, 50, 0.5);
    EXPECT_EQ(referenced.Analyse({back, Noise(back.size(), 1e-3, 12)}).verdict,
              TResponseVerdict::NoSignalBack);

    const std::vector<float> cut(excitation.begin(), excitation.end() - 1);
    EXPECT_EQ(measurement.Analyse({cut, {}}).verdict, TResponseVerdict::NoSignalBack);
}

TEST(SweepMeasurement, TheExcitationKeepsToTheOutputsLimitAndFadesInAndOut) {
    TSweepSettings settings = Settings(false);
    settings.response.level = 0.9;
    settings.response.levelLimit = 0.25;
    TSweepMeasurement measurement(settings);
    const std::vector<float>& excitation = measurement.Excitation();
    float peak = 0;
    for (const float sample : excitation) peak = std::max(peak, std::fabs(sample));
    EXPECT_LE(peak, 0.25f);
    EXPECT_GT(peak, 0.249f);
    EXPECT_EQ(excitation.front(), 0.0f);
    EXPECT_EQ(excitation.back(), 0.0f);
    // The first and the last sample that sound are far below the level; 10 ms in, it is reached.
    const auto first = std::find_if(excitation.begin(), excitation.end(), [](float s) { return s != 0; });
    const auto last = std::find_if(excitation.rbegin(), excitation.rend(), [](float s) { return s != 0; });
    EXPECT_LT(std::fabs(*first), 0.01 * 0.25);
    EXPECT_LT(std::fabs(*last), 0.01 * 0.25);
    EXPECT_EQ(measurement.SweepStartHz(), 5.0);
    EXPECT_EQ(measurement.SweepStopHz(), 0.48 * kRate);
}

TEST(ArrivalIndex, IsTheFirstSampleOfTheLargeOnesUpToThePeak) {
    const struct {
        const char* name;
        std::vector<double> response;
        int arrival;
    } rows[] = {
        {"a sharp peak", {0, 0.1, -1.0, 0.3, 0.1}, 2},
        {"a smooth low-pass, its second sample largest", {0, 0.05, 0.9, 1.0, 0.8, 0.6}, 2},
        {"a negative start half the peak", {0, -0.5, 1.0, 0.2}, 1},
        {"the peak first", {1.0, 0.9, 0.5}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ArrivalIndex(row.response, 0, static_cast<int>(row.response.size())), row.arrival);
    }
}

}  // namespace
