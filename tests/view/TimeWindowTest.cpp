// Zoom and pan of the time axis as arithmetic: a window zoomed about a time keeps that time where it was on
// screen, a panned one keeps its width, both stay within the sweep and no narrower than asked, and a window
// kept as parts of the sweep shows a sweep of another length at the same zoom and place.
#include <gtest/gtest.h>

#include "TimeWindow.h"

namespace {

// Where a time stands across the window: 0 at its left edge, 1 at its right.
double Across(const TTimeWindow& w, double ms) { return (ms - w.fromMs) / w.WidthMs(); }

TEST(TimeWindow, ZoomingAboutATimeKeepsItWhereItWasAndScalesTheWidth) {
    struct Case {
        const char* name;
        TTimeWindow window;
        double anchor, factor;
        TTimeWindow expected;  // worked by hand
    };
    const Case cases[] = {
        {"InAboutTheCentre", {0, 100}, 50, 0.8, {10, 90}},
        {"InAboutTheLeftEdge", {0, 100}, 0, 0.5, {0, 50}},
        {"InAboutAThreeQuarterPoint", {0, 100}, 75, 0.5, {37.5, 87.5}},
        {"OutAboutATimeOffCentre", {20, 40}, 25, 2, {15, 55}},
        {"InAboutATimeBeyondTheWindow", {10, 20}, 0, 0.5, {5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTimeWindow zoomed = ZoomedAbout(c.window, c.anchor, c.factor);
        EXPECT_DOUBLE_EQ(zoomed.fromMs, c.expected.fromMs);
        EXPECT_DOUBLE_EQ(zoomed.toMs, c.expected.toMs);
        EXPECT_DOUBLE_EQ(zoomed.WidthMs(), c.window.WidthMs() * c.factor);
        if (c.anchor >= c.window.fromMs && c.anchor <= c.window.toMs) {
            EXPECT_NEAR(Across(zoomed, c.anchor), Across(c.window, c.anchor), 1e-12);
        }
    }
}

TEST(TimeWindow, PanningKeepsTheWidth) {
    EXPECT_EQ(Panned({10, 30}, 5), (TTimeWindow{15, 35}));
    EXPECT_EQ(Panned({10, 30}, -12.5), (TTimeWindow{-2.5, 17.5}));
}

TEST(TimeWindow, AWindowStaysWithinTheSweepAndNoNarrowerThanTheShortest) {
    struct Case {
        const char* name;
        TTimeWindow window;
        double end, shortest;
        TTimeWindow expected;
    };
    const Case cases[] = {
        {"InsideAsItIs", {10, 20}, 100, 0.5, {10, 20}},
        {"BeyondTheEndMovedBack", {95, 105}, 100, 0.5, {90, 100}},
        {"BeforeTheStartMovedOn", {-2.5, 17.5}, 100, 0.5, {0, 20}},
        {"WiderThanTheSweepIsTheSweep", {-50, 150}, 100, 0.5, {0, 100}},
        {"NarrowerThanTheShortestWidenedFromItsStart", {40, 40.1}, 100, 0.5, {40, 40.5}},
        {"NarrowAtTheEndWidenedInside", {99.9, 100}, 100, 0.5, {99.5, 100}},
        {"ASweepShorterThanTheShortestWhole", {0.1, 0.2}, 0.3, 0.5, {0, 0.3}},
        {"NoSweepNoWindow", {1, 2}, 0, 0.5, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTimeWindow within = WithinSweep(c.window, c.end, c.shortest);
        EXPECT_NEAR(within.fromMs, c.expected.fromMs, 1e-12);
        EXPECT_NEAR(within.toMs, c.expected.toMs, 1e-12);
    }
}

// A sweep of 10 ms (200 samples at 20 kHz, 9.95 ms to its last) zoomed to its second quarter, then a sweep
// of 480 samples at 48 kHz (9.979 ms): the same part of it.
TEST(TimeWindow, KeptAsPartsOfTheSweepTheNextSweepIsShownAtTheSameZoomAndPlace) {
    const TSweepPart part = PartOf({9.95 / 4, 9.95 / 2}, 9.95);
    EXPECT_DOUBLE_EQ(part.from, 0.25);
    EXPECT_DOUBLE_EQ(part.to, 0.5);
    const TTimeWindow next = WindowOf(part, 479 / 48.0);
    EXPECT_DOUBLE_EQ(next.fromMs, 479 / 48.0 / 4);
    EXPECT_DOUBLE_EQ(next.toMs, 479 / 48.0 / 2);
    EXPECT_EQ(PartOf({1, 2}, 0), TSweepPart{}) << "no sweep: the whole of the next";
}

}  // namespace
