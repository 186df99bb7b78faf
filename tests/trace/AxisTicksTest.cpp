// Where the axes put their ticks: a round step (1, 2 or 5 times a power of ten) giving about eight intervals,
// and a usable step for a range of no width.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AxisTicks.h"

namespace {

TEST(TickStep, IsARoundStepOfAboutEightIntervals) {
    struct Case {
        double minimum, maximum, step;
    };
    // Worked by hand: the range over 8, rounded to 1, 2 or 5 times its power of ten.
    const Case cases[] = {
        {-128, 127, 20},     // 31.9 -> 20
        {-20, 20, 5},        // 5
        {-100, 100, 20},     // 25 -> 20 (2.5 < 3.5)
        {0, 199.95, 20},     // 24.99 -> 20
        {0, 9.95, 1},        // 1.24 -> 1
        {0, 10, 1},          // 1.25 -> 1
        {-100, 0, 10},       // 12.5 -> 10
        {0, 0.004, 0.0005},  // 0.0005 -> 0.0005
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        EXPECT_NEAR(TickStep(c.minimum, c.maximum), c.step, c.step * 1e-9);
    }
}

TEST(TickStep, ARangeOfNoWidthOrNoFiniteWidthStillHasAPositiveStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [minimum, maximum] : {std::pair{0.0, 0.0}, std::pair{5.0, 5.0}, std::pair{3.0, 1.0},
                                           std::pair{nan, 1.0}, std::pair{0.0, inf}}) {
        SCOPED_TRACE(std::to_string(minimum) + " to " + std::to_string(maximum));
        const double step = TickStep(minimum, maximum);
        EXPECT_TRUE(std::isfinite(step));
        EXPECT_GT(step, 0.0);
    }
}

}  // namespace
