// A channel's scale in 1-2-5 steps, its bounds in sample units and in volts, and the levels its scale and
// position put at the plot's bottom and top: every value worked by hand.
#include <gtest/gtest.h>

#include "VerticalScale.h"

namespace {

TEST(VerticalScale, StepsOneTwoFive) {
    struct Case {
        const char* name;
        double value;
        bool isStep;
        double nearest, coarser, finer;
    };
    const Case cases[] = {
        {"one", 1, true, 1, 2, 0.5},
        {"two", 2, true, 2, 5, 1},
        {"five", 5, true, 5, 10, 2},
        {"a tenth, summed", 0.1 + 0.2 - 0.2, true, 0.1, 0.2, 0.05},
        {"a millivolt", 0.001, true, 0.001, 0.002, 0.0005},
        {"between 0.2 and 0.5, nearer 0.2", 0.3, false, 0.2, 0.5, 0.2},
        {"between 2 and 5, nearer 5", 3.5, false, 5, 5, 2},
        {"a fine 1.2", 1.2, false, 1, 2, 1},
        {"fifty", 50, true, 50, 100, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsScaleStep(c.value), c.isStep);
        EXPECT_DOUBLE_EQ(NearestScaleStep(c.value), c.nearest);
        EXPECT_DOUBLE_EQ(NextScaleStep(c.value, 1), c.coarser);
        EXPECT_DOUBLE_EQ(NextScaleStep(c.value, -1), c.finer);
    }
    EXPECT_FALSE(IsScaleStep(0));
    EXPECT_FALSE(IsScaleStep(-1));
}

TEST(VerticalScale, BoundsInSampleUnitsAndInVolts) {
    // Sample units: 0.01 to 50 units a division.
    EXPECT_DOUBLE_EQ(FinestScale(1), 0.01);
    EXPECT_DOUBLE_EQ(CoarsestScale(1), 50);
    // Full scale 0.5 V: a unit is 0.5/128 = 3.90625 mV. 0.01 unit is 39.06 µV: the finest step is 50 µV;
    // 50 units are 195.3 mV: the coarsest is 100 mV.
    const double unit = 0.5 / 128;
    EXPECT_DOUBLE_EQ(FinestScale(unit), 50e-6);
    EXPECT_DOUBLE_EQ(CoarsestScale(unit), 0.1);
    EXPECT_DOUBLE_EQ(ClampScale(1.0, unit), 0.1);
    EXPECT_DOUBLE_EQ(ClampScale(1e-6, unit), 50e-6);
    EXPECT_DOUBLE_EQ(ClampScale(0.02, unit), 0.02);
}

TEST(VerticalScale, TheLevelsThePlotShows) {
    struct Case {
        const char* name;
        TChannelVertical vertical;
        double unit;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"the panel's range, as always", {}, 1, -128, 127},
        // An eighth of 255 is 31.875.
        {"the panel's range a division up", {0, 1}, 1, -159.875, 95.125},
        {"10 units a division", {10, 0}, 1, -40, 40},
        {"10 units a division, a division up", {10, 1}, 1, -50, 30},
        {"2.5 divisions down", {10, -2.5}, 1, -15, 65},
        // 0.1 V a division of a channel of 0.01 V a unit: 10 units a division.
        {"0.1 V a division at 0.01 V a unit", {0.1, 0}, 0.01, -40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLevelWindow window = LevelWindow(c.vertical, -128, 127, c.unit);
        EXPECT_NEAR(window.minimum, c.minimum, 1e-9);
        EXPECT_NEAR(window.maximum, c.maximum, 1e-9);
    }
    EXPECT_TRUE(TChannelVertical{}.OnPanelAxis());
    EXPECT_FALSE((TChannelVertical{0, 0.25}).OnPanelAxis());
    EXPECT_FALSE((TChannelVertical{1, 0}).OnPanelAxis());
    EXPECT_DOUBLE_EQ(ClampPosition(5), 4);
    EXPECT_DOUBLE_EQ(ClampPosition(-4.5), -4);
}

}  // namespace
