// The phase and delay of channel 2 behind channel 1, on two-channel sweeps built here with known offsets and
// seeded noise, and the sweeps on which there is no phase to tell.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Measurements.h"
#include "PhaseDifference.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Channel = std::vector<float>;

// `amplitude`·sin(2π·f·t − lag) plus Gaussian noise of `noise` RMS, rounded to the steps of `bits`-bit
// samples (whole units at 8 bits, 1/256 at 16). A channel `lagDegrees` behind one with lag 0 reads a phase
// of +lagDegrees.
Channel Tone(int count, double rateHz, double hz, double amplitude, double lagDegrees, double noise, int bits,
             unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    const double steps = bits > 8 ? 256.0 : 1.0;
    Channel samples;
    for (int i = 0; i < count; ++i) {
        const double exact =
            amplitude * std::sin(2 * kPi * hz * i / rateHz - lagDegrees * kPi / 180) + gauss(generator);
        samples.push_back(static_cast<float>(std::clamp(std::round(exact * steps) / steps, -128.0, 127.0)));
    }
    return samples;
}

double StepOf(int bits) { return bits > 8 ? 1.0 / 256 : 1.0; }

std::optional<TPhaseDifference> Compare(const Channel& one, const Channel& two, double rateHz, int bits) {
    return MeasurePhaseDifference(one, two, rateHz, Measure(one, rateHz, StepOf(bits)), StepOf(bits));
}

// How far apart two phases are around the circle, in degrees.
double CircularDistance(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST(PhaseDifference, KnownOffsetsOfA1kHzToneAt48kHzWith60dBOfNoiseReadWithinATenthOfADegree) {
    // 60 dB SNR: (A²/2)/σ² = 10⁶, σ = A/√2·10⁻³. Fitted over L samples, each channel's phase scatters by
    // σ·√(2/L)/A = 10⁻³/√L radians, and the difference of two by √2 times that. The rounding to a step q
    // adds q²/12 to σ², and, as it repeats with each period of P samples, q²/12·2/P/A² on its own.
    constexpr double kRate = 48000, kHz = 1000, kAmplitude = 100;
    const double noise = kAmplitude / std::sqrt(2.0) * 1e-3;
    const double lags[] = {-170, -90, 0, 7.5, 45, 179.9, 180};
    const int lengths[] = {480, 2400, 9600,
                           1000};  // 10, 50 and 200 ms; and 20.8 periods, of which 20 are fitted
    unsigned seed = 1;
    for (const int bits : {8, 16})
        for (const int length : lengths)
            for (const double lag : lags) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(length) + " samples, " +
                             std::to_string(lag) + " degrees");
                const Channel one = Tone(length, kRate, kHz, kAmplitude, 0, noise, bits, ++seed);
                const Channel two = Tone(length, kRate, kHz, kAmplitude, lag, noise, bits, ++seed);
                const auto d = Compare(one, two, kRate, bits);
                ASSERT_TRUE(d.has_value());
                EXPECT_GT(d->degrees, -180.0);
                EXPECT_LE(d->degrees, 180.0);
                EXPECT_LT(CircularDistance(d->degrees, lag), 0.1) << d->degrees;
                EXPECT_NEAR(d->frequencyHz, kHz, 0.1);
                EXPECT_NEAR(d->delayMs, d->degrees / (360 * d->frequencyHz) * 1000, 1e-12);

                // The rounding repeats every period of 48 samples: it averages over 48 samples only.
                const int fitted = length / 48 * 48;
                const double rounding = StepOf(bits) * StepOf(bits) / 12;
                const double perChannel =
                    std::sqrt((noise * noise + rounding) * 2 / fitted + rounding * 2 / 48) / kAmplitude;
                const double expected = std::sqrt(2.0) * perChannel * 180 / kPi;
                EXPECT_NEAR(d->degreesUncertainty, expected, 0.25 * expected);
                // What it says of itself holds: the error stays within 2.5 times the uncertainty it gives.
                EXPECT_LT(CircularDistance(d->degrees, lag), 2.5 * d->degreesUncertainty) << d->degrees;
            }
}

TEST(PhaseDifference, AToneWhosePeriodIsNoWholeNumberOfSamplesIsFittedOverItsWholePeriods) {
    // 1 kHz at 44,100 Hz: 44.1 samples a period. A square on channel 1, whose harmonics are orthogonal to
    // the fundamental over whole periods only, and a sine 30° behind on channel 2.
    constexpr double kRate = 44100;
    for (const int length : {441, 1000, 8820}) {
        SCOPED_TRACE(std::to_string(length) + " samples");
        Channel square;
        for (int i = 0; i < length; ++i)
            square.push_back(std::sin(2 * kPi * 1000 * i / kRate) >= 0 ? 90.0f : -90.0f);
        const Channel sine = Tone(length, kRate, 1000, 60, 30, 0.01, 16, 7);
        const auto d = Compare(square, sine, kRate, 16);
        ASSERT_TRUE(d.has_value());
        // The square's edges fall on samples: its fundamental's phase is that of the sampled square, within
        // half a sample (4.1°) of the sine's; over many periods the rounding evens out.
        EXPECT_LT(CircularDistance(d->degrees, 30), length > 1000 ? 0.5 : 4.1) << d->degrees;
        EXPECT_NEAR(d->delayMs, 30.0 / 360, length > 1000 ? 0.5 / 360 : 4.1 / 360);
    }
}

TEST(PhaseDifference, NothingToCompareGivesNoPhase) {
    constexpr double kRate = 48000;
    const Channel tone = Tone(4800, kRate, 1000, 100, 0, 0.07, 16, 3);
    const Channel silence(4800, 0.0f);
    Channel noise;
    {
        std::mt19937 generator(5);
        std::normal_distribution<double> gauss(0.0, 30.0);
        for (int i = 0; i < 4800; ++i)
            noise.push_back(static_cast<float>(std::round(gauss(generator) * 256) / 256));
    }
    struct Case {
        const char* name;
        Channel one, two;
    };
    const Case cases[] = {
        {"channel 1 silent", silence, tone},
        {"channel 2 silent", tone, silence},
        {"channel 2 a constant", tone, Channel(4800, 37.5f)},
        {"channel 1 noise alone: no period", noise, tone},
        {"channel 2 noise alone", tone, noise},
        {"channel 2 at 3 kHz", tone, Tone(4800, kRate, 3000, 100, 0, 0.07, 16, 4)},
        {"less than a period", Channel(tone.begin(), tone.begin() + 40),
         Channel(tone.begin(), tone.begin() + 40)},
        {"channel 2 empty", tone, Channel()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = Compare(c.one, c.two, kRate, 16);
        EXPECT_FALSE(d.has_value()) << d->degrees << " ± " << d->degreesUncertainty;
    }
    // The same tone on both channels, as a check that the cases above fail for their own reason.
    const auto same = Compare(tone, tone, kRate, 16);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->degrees, 0.0);
}

}  // namespace
