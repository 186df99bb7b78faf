#include <gtest/gtest.h>

#include "platform/Assertions.h"

namespace {

TEST(Assertions, AFailedAssertionRaisesWithTextUnitAndRealLine) {
    const int line = __LINE__ + 2;
    try {
        PLATFORM_ASSERT(1 + 1 == 3, "Um buffer 100% %s %d não lido!");
        FAIL() << "no exception";
    } catch (const platform::EAssertionFailed& failure) {
        // The text is never a format: its own % signs come out as they are.
        EXPECT_EQ(failure.Message(),
                  "Um buffer 100% %s %d não lido! (AssertionsTest, line " + std::to_string(line) + ")");
    }
}

TEST(Assertions, AHoldingAssertionDoesNothingAndIsAnException) {
    EXPECT_NO_THROW(PLATFORM_ASSERT(true, "never"));
    EXPECT_THROW(PLATFORM_ASSERT(false, "x"), platform::Exception);
}

}  // namespace
