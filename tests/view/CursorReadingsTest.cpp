// Where the cursors go when switched on: the time cursors a period apart on two rising crossings of the mid
// level, the level cursors on the trace's peaks; on a trace without two crossings, or a flat one, at the
// quarters of what is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CursorReadings.h"

namespace {

std::vector<float> Sine(int count, double amplitude, double period, double phase = 0) {
    std::vector<float> s;
    for (int i = 0; i < count; ++i)
        s.push_back(static_cast<float>(std::round(amplitude * std::sin(2 * M_PI * i / period + phase))));
    return s;
}

TEST(PlaceCursors, OnATraceThatRepeatsTheTimeCursorsStandAPeriodApartOnRisingCrossings) {
    struct Case {
        const char* name;
        std::vector<float> shown;
        size_t first;
        TCursorPlaces expected;  // worked by hand from the samples
    };
    std::vector<float> square(100, -40.0f);
    for (int i = 0; i < 100; ++i)
        if (i % 25 >= 10) square[i] = 40.0f;  // rising between 9 and 10, 34 and 35...
    const Case cases[] = {
        // A sine of period 80 from phase 0: rising through 0 at samples 0, 80, 160; the first sample is not
        // a crossing (nothing before it), so 80 and 160.
        {"SineFromItsRisingZero", Sine(200, 50, 80), 0, {{80, 160}, {50, -50}}},
        // A quarter period later (starting at its peak): rising through 0 at 60 and 140.
        {"SineFromItsPeak", Sine(200, 50, 80, M_PI / 2), 0, {{60, 140}, {50, -50}}},
        // Shown from sample 500 of the sweep: the places count from the sweep's start.
        {"SineShownFrom500", Sine(200, 50, 80), 500, {{580, 660}, {50, -50}}},
        // A square of period 25: the nearer sample of each rise is the high one.
        {"Square", square, 0, {{10, 35}, {40, -40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceCursors(c.shown, c.first, -60, 60), c.expected);
    }
}

TEST(PlaceCursors, WithoutTwoCrossingsAtTheQuartersAndAFlatTraceAtTheRangesQuarters) {
    // Half a period: one rise only. The quarters of 200 samples from 0: 50 and 150.
    EXPECT_EQ(PlaceCursors(Sine(40, 50, 80, -M_PI / 2), 0, -60, 60).timeSamples,
              (std::array<int, 2>{10, 30}));
    const TCursorPlaces flat = PlaceCursors(std::vector<float>(200, 7.0f), 100, -128, 127);
    EXPECT_EQ(flat.timeSamples, (std::array<int, 2>{150, 250}));
    // -128 + 255 * 3/4 = 63.25, -128 + 255/4 = -64.25.
    EXPECT_EQ(flat.levels, (std::array<int, 2>{63, -64}));
    EXPECT_EQ(PlaceCursors({}, 0, -20, 20), (TCursorPlaces{{0, 0}, {10, -10}}));
}

TEST(FirstTwoRisingCrossings, NoiseAboutTheLevelCountsOneCrossing) {
    // Rises through 0 at 3, wiggles about it (never below -band), falls, rises again at 12.
    const std::vector<float> samples{-10, -10, -10, 1, -1, 2, -1, 10, 10, -10, -10, -10, 3, 10};
    int found = 0;
    const std::array<int, 2> crossings = FirstTwoRisingCrossings(samples, 0, 2, found);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(crossings, (std::array<int, 2>{3, 12}));
    FirstTwoRisingCrossings(samples, 0, 0.5, found);
    EXPECT_EQ(found, 2);
    // A narrow band counts the wiggle: from -1 (sample 4) to 2, the nearer sample to 0 is 4.
    EXPECT_EQ(FirstTwoRisingCrossings(samples, 0, 0.5, found), (std::array<int, 2>{3, 4}));
}

}  // namespace
