// The signal between samples: sines up to 0.45 times the rate against their own formula, at every place
// between the samples and up to the sweep's ends, from sweeps of ten samples to hundreds; the samples
// themselves, constants, quantised samples and the ends of sweeps too short for a prediction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Reconstruction.h"

namespace {

constexpr double kFullScale = 128;
// Places looked at between two samples: finer than the pixels of any plot.
constexpr int kPlacesPerSample = 37;

struct TTone {
    double cyclesPerSample, amplitude, phase, offset;
    double At(double position) const {
        return offset + amplitude * std::sin(2 * M_PI * cyclesPerSample * position + phase);
    }
};

// `count` samples of the tone, rounded to `step` (none if 0).
std::vector<float> Samples(const TTone& tone, int count, double step = 0) {
    std::vector<float> samples;
    for (int i = 0; i < count; ++i) {
        const double v = tone.At(i);
        samples.push_back(static_cast<float>(step > 0 ? std::round(v / step) * step : v));
    }
    return samples;
}

// The largest distance between the reconstruction and the tone from sample `from` to sample `to`.
double LargestError(const TReconstruction& r, const TTone& tone, double from, double to) {
    double largest = 0;
    for (int k = 0; from + static_cast<double>(k) / kPlacesPerSample <= to; ++k) {
        const double at = from + static_cast<double>(k) / kPlacesPerSample;
        largest = std::max(largest, std::fabs(r.At(at) - tone.At(at)));
    }
    return largest;
}

struct TSineCase {
    const char* name;
    double cyclesPerSample;
    int samples;
    double step;  // the samples' rounding: 0 none, 1/256 at 16 bits, 1 at 8 bits
};

class SinesUpTo045OfTheRate : public ::testing::TestWithParam<TSineCase> {};

// At every place from the first sample to the last, within 1 % of full scale of the tone, whatever its
// phase and offset: the continuation beyond the ends carries the tone on, so the ends are as good.
TEST_P(SinesUpTo045OfTheRate, FollowTheirFormulaWithin1PercentOfFullScaleToTheEnds) {
    const TSineCase& c = GetParam();
    for (double phase : {0.0, 0.7, 2.0, 4.4})
        for (double offset : {0.0, -17.0}) {
            const TTone tone{c.cyclesPerSample, 100, phase, offset};
            const TReconstruction r(Samples(tone, c.samples, c.step));
            EXPECT_LE(LargestError(r, tone, 0, c.samples - 1), 0.01 * kFullScale)
                << "phase " << phase << ", offset " << offset;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Reconstruction, SinesUpTo045OfTheRate,
    ::testing::Values(TSineCase{"Tone005Of10Samples", 0.05, 10, 0},
                      TSineCase{"Tone01Of10Samples", 0.1, 10, 0}, TSineCase{"Tone02Of10Samples", 0.2, 10, 0},
                      TSineCase{"Tone15kHzAt48kHzOf10Samples", 15000.0 / 48000, 10, 0},
                      TSineCase{"Tone04Of10Samples", 0.4, 10, 0},
                      TSineCase{"Tone045Of10Samples", 0.45, 10, 0},
                      TSineCase{"Tone045Of11Samples", 0.45, 11, 0},
                      TSineCase{"Tone045Of40Samples", 0.45, 40, 0},
                      TSineCase{"Tone03Of200Samples", 0.3, 200, 0},
                      TSineCase{"Tone15kHzAt48kHzOf10SamplesAt16Bits", 15000.0 / 48000, 10, 1.0 / 256},
                      TSineCase{"Tone045Of20SamplesAt16Bits", 0.45, 20, 1.0 / 256},
                      TSineCase{"Tone02Of10SamplesAt8Bits", 0.2, 10, 1.0},
                      TSineCase{"Tone15kHzAt48kHzOf40SamplesAt8Bits", 15000.0 / 48000, 40, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Far from the ends the kernel alone decides: a tone at 0.45 of the rate keeps its amplitude to 0.3 %.
TEST(Reconstruction, InsideALongSweepTheKernelKeepsEveryToneTo03PercentOfItsAmplitude) {
    for (double cycles : {0.01, 0.1, 0.25, 0.37, 0.45}) {
        const TTone tone{cycles, 100, 1.0, 0};
        const TReconstruction r(Samples(tone, 300));
        EXPECT_LE(LargestError(r, tone, 100, 200), 0.3) << cycles << " cycles a sample";
    }
}

TEST(Reconstruction, PassesThroughEverySampleAndKeepsAConstantExactly) {
    const std::vector<float> samples = Samples(TTone{0.23, 90, 0.3, 5}, 25, 1.0);
    const TReconstruction r(samples);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(r.At(static_cast<double>(i)), samples[i], 1e-9) << i;

    const TReconstruction flat(std::vector<float>(12, -42.0f));
    for (int k = 0; k <= 11 * kPlacesPerSample; ++k)
        EXPECT_NEAR(flat.At(static_cast<double>(k) / kPlacesPerSample), -42.0, 1e-12) << k;
}

// A step rings as the ideal band-limited interpolation of a sampled step does: the sum of sin(x)/x over a
// step that goes on for thousands of samples either side, which rises 14 % of its height beyond it.
TEST(Reconstruction, AStepRingsAsTheIdealBandLimitedStep) {
    std::vector<float> step(30, -50.0f);
    std::fill(step.begin() + 15, step.end(), 50.0f);
    const auto ideal = [](double at) {
        double sum = 0;
        for (int n = -3000; n < 3000; ++n) {
            const double x = M_PI * (at - n);
            sum += (n >= 15 ? 50.0 : -50.0) * (x == 0 ? 1.0 : std::sin(x) / x);
        }
        return sum;
    };
    const TReconstruction r(step);
    double highest = -100;
    for (int k = 8 * kPlacesPerSample; k <= 22 * kPlacesPerSample; ++k) {
        const double at = static_cast<double>(k) / kPlacesPerSample;
        EXPECT_NEAR(r.At(at), ideal(at), 0.01 * kFullScale) << at;
        highest = std::max(highest, r.At(at));
    }
    EXPECT_NEAR(highest, 64.1, 0.01 * kFullScale);
    EXPECT_NEAR(r.At(14.5), 0.0, 1e-9) << "half-way up, by symmetry";
}

TEST(Reconstruction, SweepsTooShortForAModelHoldTheirEnds) {
    EXPECT_EQ(TReconstruction(std::vector<float>{}).At(0.5), 0.0);
    EXPECT_EQ(TReconstruction(std::vector<float>{7.0f}).At(0.0), 7.0);
    const TReconstruction two(std::vector<float>{10.0f, 20.0f});
    EXPECT_NEAR(two.At(0), 10.0, 1e-9);
    EXPECT_NEAR(two.At(1), 20.0, 1e-9);
    // Between two samples held on either side: half-way up, by symmetry.
    EXPECT_NEAR(two.At(0.5), 15.0, 1e-9);
    // Asked beyond the sweep, it answers at its ends.
    EXPECT_NEAR(two.At(5), 20.0, 1e-9);
}

TEST(PredictAfter, CarriesASineAndATwoToneOnAndHoldsAShortSweep) {
    std::vector<double> sine, twoTone;
    for (int i = 0; i < 16; ++i) {
        sine.push_back(80 * std::sin(0.9 * i + 0.2) + 3);
        twoTone.push_back(50 * std::sin(0.4 * i) + 30 * std::sin(1.7 * i + 1));
    }
    const std::vector<double> nextSine = PredictAfter(sine, 16, 8);
    const std::vector<double> nextTwoTone = PredictAfter(twoTone, 16, 8);
    ASSERT_EQ(nextSine.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(nextSine[i], 80 * std::sin(0.9 * (16 + i) + 0.2) + 3, 1e-2) << i;
        EXPECT_NEAR(nextTwoTone[i], 50 * std::sin(0.4 * (16 + i)) + 30 * std::sin(1.7 * (16 + i) + 1), 1e-2)
            << i;
    }
    EXPECT_EQ(PredictAfter(std::vector<double>{1, 2, 3}, 2, 8), (std::vector<double>{3, 3}));
    EXPECT_TRUE(PredictAfter(std::vector<double>{}, 2, 8).empty());
}

}  // namespace
