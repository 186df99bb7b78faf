// AC coupling and inversion of a channel before the trigger: the DC blocker's step response against its time
// constant worked by hand (τ = 1/(2π·1 Hz) = 0.15915 s, so a step's remainder is 1/e of it after τ and 1 % of
// it after τ·ln 100 = 0.7329 s, at every rate), a sine on a DC level losing the level and keeping its
// amplitude, the settling that the band shows, and the default leaving every sample as it came.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ChannelConditioning.h"
#include "Settings.h"

namespace {

constexpr double kCutoffHz = settings::kAcCutoffHz;
const double kTauSeconds = 1.0 / (2.0 * std::numbers::pi * kCutoffHz);

TConditioning Ac(int channel) {
    TConditioning conditioning;
    conditioning.ac[channel] = true;
    return conditioning;
}

float Through(TChannelConditioning& conditioning, float sample) {
    float frame[2] = {sample, 0};
    conditioning.Apply(frame);
    return frame[0];
}

TEST(ChannelConditioning, TheDcBlockerIsOnePoleOf1HzAtEveryRate) {
    EXPECT_LE(kCutoffHz, 1.0);
    for (const double rate : {20000.0, 48000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        TChannelConditioning conditioning(1, rate, kCutoffHz);
        conditioning.Set(Ac(0));
        // Settled on zero for a while; then a step of 64 units.
        for (int i = 0; i < 100; ++i) Through(conditioning, 0);
        const double samplesPerTau = kTauSeconds * rate;  // 3183.1 at 20 kHz, 7639.4 at 48, 30557.7 at 192
        const auto oneTau = static_cast<int64_t>(std::llround(samplesPerTau));
        const auto onePercent = static_cast<int64_t>(std::ceil(samplesPerTau * std::log(100.0)));
        std::vector<float> out;
        for (int64_t n = 0; n <= onePercent + 1; ++n) out.push_back(Through(conditioning, 64));
        // After n + 1 samples of the step, 64·exp(-(n + 1)/(τ·rate)) is left.
        EXPECT_NEAR(out[oneTau - 1], 64 * std::exp(-static_cast<double>(oneTau) / samplesPerTau), 1e-3);
        EXPECT_NEAR(out[oneTau - 1], 64 / std::numbers::e, 0.01);
        EXPECT_GT(out[onePercent - 2], 0.64);  // after onePercent - 1 samples: still above 1 %
        EXPECT_LT(out[onePercent - 1], 0.64);  // after onePercent: below it
        EXPECT_EQ(SettlingSamples(kCutoffHz, rate, 0.01), onePercent);
    }
}

TEST(ChannelConditioning, ASineLosesItsLevelAndKeepsItsAmplitude) {
    // 250 Hz, amplitude 50, on a level of 30, at 20,000 Hz: 80 samples a period. After 2 s (12.6 τ) the level
    // is gone; a 1 Hz high-pass passes 250 Hz with a gain of 250/√(250² + 1²) = 0.999992.
    constexpr double kRate = 20000;
    TChannelConditioning conditioning(1, kRate, kCutoffHz);
    conditioning.Set(Ac(0));
    const auto sine = [](int i) {
        return static_cast<float>(30 + 50 * std::sin(2 * std::numbers::pi * i / 80));
    };
    int i = 0;
    for (; i < 40000; ++i) Through(conditioning, sine(i));
    double sum = 0, low = 1e9, high = -1e9;
    for (int end = i + 800; i < end; ++i) {  // ten whole periods
        const float out = Through(conditioning, sine(i));
        sum += out;
        low = std::min<double>(low, out);
        high = std::max<double>(high, out);
    }
    EXPECT_NEAR(sum / 800, 0.0, 0.05);
    EXPECT_NEAR(high, 50.0, 0.25);
    EXPECT_NEAR(low, -50.0, 0.25);
}

TEST(ChannelConditioning, ASteadyLevelShowsNoStepWhenSwitchedOn) {
    // The filter starts from the first sample it sees: a level of 40 reads 0 from the start.
    TChannelConditioning conditioning(1, 20000, kCutoffHz);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Through(conditioning, 40), 40.0f);  // DC: as recorded
    conditioning.Set(Ac(0));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Through(conditioning, 40), 0.0f);
}

TEST(ChannelConditioning, SettlesForTheTimeAStepTakesToFallTo1Percent) {
    constexpr double kRate = 20000;
    const int64_t settling = SettlingSamples(kCutoffHz, kRate, kSettledFraction);  // 14659: 0.733 s
    EXPECT_EQ(settling, 14659);
    TChannelConditioning conditioning(2, kRate, kCutoffHz);
    EXPECT_FALSE(conditioning.Settling(0));
    conditioning.Set(Ac(1));
    EXPECT_FALSE(conditioning.Settling(0));
    EXPECT_TRUE(conditioning.Settling(1));
    float frame[2] = {0, 0};
    for (int64_t n = 0; n < settling - 1; ++n) conditioning.Apply(frame);
    EXPECT_TRUE(conditioning.Settling(1));
    conditioning.Apply(frame);
    EXPECT_FALSE(conditioning.Settling(1));
    // Off and on again: it settles afresh.
    conditioning.Set(TConditioning{});
    conditioning.Apply(frame);
    EXPECT_FALSE(conditioning.Settling(1));
    conditioning.Set(Ac(1));
    EXPECT_TRUE(conditioning.Settling(1));
    conditioning.Apply(frame);
    EXPECT_TRUE(conditioning.Settling(1));
    EXPECT_FALSE(conditioning.Settling(2));  // no such channel
}

TEST(ChannelConditioning, InvertsEachChannelOnItsOwn) {
    TChannelConditioning conditioning(2, 48000, kCutoffHz);
    TConditioning inverted;
    inverted.inverted[1] = true;
    conditioning.Set(inverted);
    float frame[2] = {12.5f, -3.25f};
    conditioning.Apply(frame);
    EXPECT_EQ(frame[0], 12.5f);
    EXPECT_EQ(frame[1], 3.25f);
    // AC coupled and inverted: the level goes, then the sign turns.
    inverted.ac[1] = true;
    conditioning.Set(inverted);
    float first[2] = {0, 10};
    conditioning.Apply(first);
    float step[2] = {0, 30};
    conditioning.Apply(step);
    const double pole = std::exp(-2 * std::numbers::pi * kCutoffHz / 48000);
    EXPECT_NEAR(step[1], -20 * pole, 1e-4);
}

TEST(ChannelConditioning, TheDefaultLeavesEverySampleAsItCame) {
    TChannelConditioning conditioning(2, 20000, kCutoffHz);
    EXPECT_EQ(conditioning.Get(), TConditioning{});
    for (const float s : {-128.0f, -0.00390625f, 0.0f, 1.5f, 127.0f}) {
        float frame[2] = {s, -s};
        conditioning.Apply(frame);
        EXPECT_EQ(frame[0], s);
        EXPECT_EQ(frame[1], -s);
    }
}

TEST(ChannelConditioning, ItsBitsCarryEveryCombination) {
    for (unsigned bits = 0; bits < 16; ++bits) {
        const TConditioning conditioning = TConditioning::FromBits(static_cast<uint8_t>(bits));
        EXPECT_EQ(conditioning.Bits(), bits);
    }
}

}  // namespace
