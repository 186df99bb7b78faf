// Autoset on a table of signals recorded at 20,000 Hz for 100 ms (2,000 samples, at 8 bits whole units): the
// finding, the strongest channel, the span chosen from the time base's 1-2-5 steps (or from the five spans of
// before), the scale, the position and the trigger's level, each worked out by hand from the signal; and for
// every periodic row, that the span shows 2 to 5 periods and the swing fills 50 to 80 % of the height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Autoset.h"
#include "Settings.h"

namespace {

constexpr double kRate = 20000;
constexpr int kLength = 2000;
constexpr double kPi = std::numbers::pi;

using Signal = std::function<double(int i)>;

std::vector<float> Record(const Signal& signal) {
    std::vector<float> samples(kLength);
    for (int i = 0; i < kLength; ++i) samples[i] = static_cast<float>(std::round(signal(i)));
    return samples;
}

Signal Sine(double hz, double amplitude, double level = 0) {
    return [=](int i) { return level + amplitude * std::sin(2 * kPi * hz * i / kRate + 0.3); };
}

// Spans of 1-2-5 steps from 0.5 ms to 10 s, as the time base has them at 20,000 Hz; and the five of before.
std::vector<double> TimeBase() {
    std::vector<double> spans;
    for (double decade = 0.1; decade < 1e4; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (const double span = m * decade; span >= 0.5 - 1e-9 && span <= 1e4 + 1e-6)
                spans.push_back(span);
    return spans;
}
const std::vector<double> kFiveSpans = {10, 20, 50, 100, 200};

struct Case {
    std::string name;
    Signal channel1;
    Signal channel2;  // empty: one channel
    double unit;      // of the strongest channel
    const std::vector<double>* spans;
    TAutosetFinding finding;
    int channel;
    double spanMs, scale, position;
    int triggerLevel;
    // With two channels, the other one's scale and position; a scale of 0: it keeps its own.
    double otherScale = 0, otherPosition = 0;
};

std::vector<Case> Cases() {
    static const std::vector<double> timeBase = TimeBase();
    std::mt19937 random(28);
    std::uniform_real_distribution<double> noise(-60, 60);
    std::vector<double> noiseSamples(kLength);
    for (double& s : noiseSamples) s = noise(random);
    const Signal none;
    using F = TAutosetFinding;
    return {
        // 1 kHz, amplitude 100: a period of 1 ms; 2 to 5 ms hold 2 ms and 5 ms, of which 2 ms is nearer 3
        // periods. The swing 200 fills 50..80 % of 8 divisions at 31.25..50 a division: 50 (fills 50 %).
        {"sine 1 kHz", Sine(1000, 100), none, 1, &timeBase, F::Periodic, 0, 2, 50, 0, 0},
        // 5 kHz at 20,000 Hz, 4 samples a period: 0.2 ms; 0.4 to 1 ms hold 0.5 and 1 ms: 0.5 (2.5 periods).
        // Amplitude 90 sampled at 0.3 rad + k·π/2: the samples are ±round(90·sin 0.3) = ±27 and ±86: swing
        // 172, 21.5..34.4 a division: 1-2-5 has none; the finer steps 25 and 30, the aim 172/(8·0.632)
        // = 34.0:
        // 30 is nearer.
        {"sine 5 kHz", Sine(5000, 90), none, 1, &timeBase, F::Periodic, 0, 0.5, 30, 0, 0},
        // With the five spans only, 10 ms (50 periods) is the nearest to the band.
        {"sine 5 kHz, five spans", Sine(5000, 90), none, 1, &kFiveSpans, F::Periodic, 0, 10, 30, 0, 0},
        // 250 Hz square from -64 to 64: 4 ms; 8..20 ms hold 10 and 20: 10. Swing 128: 20..32 a division: 20
        // (fills 80 %) is nearer the aim 25.3 than 50 is, and inside.
        {"square 250 Hz", [](int i) { return (i / 40) % 2 == 0 ? 64.0 : -64.0; }, none, 1, &timeBase,
         F::Periodic, 0, 10, 20, 0, 0},
        // 500 Hz pulses, 10 % duty, from 0 to 100: 2 ms; 4..10 ms hold 5 and 10: 5. Swing 100: 15.6..25 a
        // division: 20; the middle, 50, at the centre: position -50/20 = -2.5; the trigger at 50.
        {"pulses 10 % duty", [](int i) { return i % 40 < 4 ? 100.0 : 0.0; }, none, 1, &timeBase, F::Periodic,
         0, 5, 20, -2.5, 50},
        // 1 kHz and 1.5 kHz, 40 each: the wave repeats every 2 ms; span 5 ms.
        {"two tones",
         [](int i) {
             return 40 * std::sin(2 * kPi * 1000 * i / kRate) + 40 * std::sin(2 * kPi * 1500 * i / kRate);
         },
         none, 1, &timeBase, F::Periodic, 0, 5, 0, 0, 0},
        // 250 Hz, amplitude 40 on a level of 30: swing 80, 12.5..20 a division: 20 (aim 15.8: 20 is inside,
        // 10 is not); the middle 30 at the centre: -1.5 divisions; the trigger at 30.
        {"sine on a level", Sine(250, 40, 30), none, 1, &timeBase, F::Periodic, 0, 10, 20, -1.5, 30},
        // A calibrated channel of 0.01 V a unit: amplitude 100 units is a swing of 2 V: 0.3125..0.5 V a
        // division: 0.5 V.
        {"calibrated sine", Sine(1000, 100), none, 0.01, &timeBase, F::Periodic, 0, 2, 0.5, 0, 0},
        // Channel 2 the stronger: channel 1 at 10, channel 2 at 80 and 2 kHz (0.5 ms: 1 to 2.5 ms hold 1 and
        // 2 ms, 2 ms nearer 1.5; swing 160: 25..40 a division: no 1-2-5; aim 31.6: 30).
        // Channel 1's own swing of 20 (±10: the samples nearest the peaks round to 10) fills 50..80 % at
        // 3.125..5 a division: 5.
        {"channel 2 the stronger", Sine(1000, 10), Sine(2000, 80), 1, &timeBase, F::Periodic, 1, 2, 30, 0, 0,
         5, 0},
        // Two alike: the same scale for both, the first one the strongest.
        {"two channels alike", Sine(1000, 100), Sine(1000, 100), 1, &timeBase, F::Periodic, 0, 2, 50, 0, 0,
         50, 0},
        // Channel 2 weaker, on a level (as "sine on a level"): its own 20 a division, -1.5 divisions.
        {"channel 2 weaker, on a level", Sine(1000, 100), Sine(250, 40, 30), 1, &timeBase, F::Periodic, 0, 2,
         50, 0, 0, 20, -1.5},
        // Channel 2 silent: it keeps its scale.
        {"channel 2 silent", Sine(1000, 100), [](int) { return 0.0; }, 1, &timeBase, F::Periodic, 0, 2, 50, 0,
         0, 0, 0},
        {"noise", [=](int i) { return noiseSamples[i]; }, none, 1, &timeBase, F::Noise, 0, 0, 0, 0, 0},
        {"silence", [](int) { return 0.0; }, none, 1, &timeBase, F::Silence, 0, 0, 0, 0, 0},
        {"a bit of silence", [](int i) { return i % 7 == 0 ? 1.0 : 0.0; }, none, 1, &timeBase, F::Silence, 0,
         0, 0, 0, 0},
        // A level of 50: it fills 50..80 % of the upper half (4 divisions) at 15.6..25 a division: 20.
        {"DC", [](int) { return 50.0; }, none, 1, &timeBase, F::SteadyLevel, 0, 0, 20, 0, 0},
        {"DC with a little noise", [](int i) { return 50.0 + (i % 3) - 1; }, none, 1, &timeBase,
         F::SteadyLevel, 0, 0, 20, 0, 0},
    };
}

TEST(Autoset, ChoosesFromTheSignal) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<float> one = Record(c.channel1);
        const std::vector<float> two = c.channel2 ? Record(c.channel2) : std::vector<float>();
        TAutosetInput input;
        input.channels = {one, two};
        input.rateHz = kRate;
        input.unit = {c.unit, c.unit};
        input.spansMs = *c.spans;
        const TAutosetChoice choice = ChooseAutoset(input);
        ASSERT_EQ(choice.finding, c.finding);
        EXPECT_EQ(choice.channel, c.channel);
        if (c.finding == TAutosetFinding::SteadyLevel) {
            EXPECT_DOUBLE_EQ(choice.scale, c.scale);
        }
        if (c.finding != TAutosetFinding::Periodic) continue;
        EXPECT_DOUBLE_EQ(choice.spanMs, c.spanMs);
        if (c.scale > 0) {
            EXPECT_DOUBLE_EQ(choice.scale, c.scale);
        }
        EXPECT_DOUBLE_EQ(choice.position, c.position);
        EXPECT_EQ(choice.triggerLevel, c.triggerLevel);
        ASSERT_TRUE(choice.fits[c.channel].has_value());
        EXPECT_EQ(*choice.fits[c.channel], (TAutosetFit{choice.scale, choice.position}));
        const int other = 1 - c.channel;
        if (!c.channel2) {
            EXPECT_FALSE(choice.fits[1].has_value()) << "no channel 2";
        } else if (c.otherScale == 0) {
            EXPECT_FALSE(choice.fits[other].has_value()) << "a flat channel keeps its scale";
        } else {
            EXPECT_TRUE(choice.fits[other].has_value()) << "the other channel on a scale of its own";
        }
        if (c.otherScale > 0 && choice.fits[other]) {
            EXPECT_DOUBLE_EQ(choice.fits[other]->scale, c.otherScale);
            EXPECT_DOUBLE_EQ(choice.fits[other]->position, c.otherPosition);
            const std::vector<float>& samples = other == 0 ? one : two;
            const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
            const double fill =
                (*high - *low) * c.unit / (settings::kVerticalDivisions * choice.fits[other]->scale);
            EXPECT_GE(fill, 0.5 - 1e-9) << "the other channel's swing";
            EXPECT_LE(fill, 0.8 + 1e-9) << "the other channel's swing";
        }
        // What the choice shows, whatever the row: 2 to 5 periods (but with the five spans, which cannot),
        // and the swing filling 50 to 80 % of the height.
        const double periods = choice.spanMs / choice.periodMs;
        if (c.spans != &kFiveSpans) {
            EXPECT_GE(periods, 2 - 1e-6);
            EXPECT_LE(periods, 5 + 1e-6);
        }
        const double fill =
            (choice.maximum - choice.minimum) * c.unit / (settings::kVerticalDivisions * choice.scale);
        EXPECT_GE(fill, 0.5 - 1e-9);
        EXPECT_LE(fill, 0.8 + 1e-9);
    }
}

TEST(Autoset, AScaleToFillAnySwing) {
    // Every swing from 0.1 to 320 units (0.8 of 8 divisions of the coarsest scale, 50) in small steps: the
    // scale found fills 50 to 80 %.
    for (double swing = 0.1; swing <= 320; swing *= 1.01) {
        const double scale = ScaleToFill(swing, 1);
        const double fill = swing / (settings::kVerticalDivisions * scale);
        ASSERT_GE(fill, 0.5 - 1e-9) << swing;
        ASSERT_LE(fill, 0.8 + 1e-9) << swing;
    }
}

}  // namespace
