// The sample ring on its own, without a painter: what a closed ring does to a put, whether the put finds a
// free slot at once or has to wait for one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "SampleRing.h"
#include "support/WaitingBase.h"

namespace {

using testing_support::kGenerousBound;

// A short look for something that must not happen, such as a put returning from a full ring.
constexpr auto kGlance = std::chrono::milliseconds(20);

void PutSamples(SampleRing& ring, int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(ring.Put(static_cast<int8_t>(i))) << "put " << i;
}

TEST(SampleRing, AClosedRingTakesNoSampleHoweverFullItIs) {
    struct Case {
        const char* name;
        int filledBeforeClose;
    };
    const Case cases[] = {
        {"empty", 0},
        {"partly filled", 123},
        {"one slot free", SAMPLE_BUFFER_SIZE - 1},
        {"full", SAMPLE_BUFFER_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        PutSamples(ring, c.filledBeforeClose);
        ring.Close();
        // Run apart, so that a put that waits for a free slot fails the test instead of hanging it.
        auto put = std::async(std::launch::async, [&] { return ring.Put(99); });
        ASSERT_EQ(put.wait_for(kGenerousBound), std::future_status::ready) << "the put waited";
        EXPECT_FALSE(put.get());
        EXPECT_EQ(ring.WriteIndex(), c.filledBeforeClose % SAMPLE_BUFFER_SIZE);
        EXPECT_EQ(ring.FilledSlots(), c.filledBeforeClose);
        EXPECT_EQ(ring.FreeSlots(), SAMPLE_BUFFER_SIZE - c.filledBeforeClose);
    }
}

TEST(SampleRing, APutWaitingOnAFullRingEndsWhenTheRingCloses) {
    SampleRing ring;
    PutSamples(ring, SAMPLE_BUFFER_SIZE);
    auto put = std::async(std::launch::async, [&] { return ring.Put(99); });
    ASSERT_EQ(put.wait_for(kGlance), std::future_status::timeout) << "a full ring took a sample";
    ring.Close();
    ASSERT_EQ(put.wait_for(kGenerousBound), std::future_status::ready) << "the close did not wake the put";
    EXPECT_FALSE(put.get());
    EXPECT_EQ(ring.FilledSlots(), SAMPLE_BUFFER_SIZE);
    EXPECT_EQ(ring.WriteIndex(), 0);
}

TEST(SampleRing, APutWaitingOnAFullRingTakesTheSlotATakeFrees) {
    SampleRing ring;
    PutSamples(ring, SAMPLE_BUFFER_SIZE);
    auto put = std::async(std::launch::async, [&] { return ring.Put(-7); });
    ASSERT_EQ(put.wait_for(kGlance), std::future_status::timeout) << "a full ring took a sample";
    platform::Event quit(platform::EventReset::Manual, false);
    int taken = -1000;
    ASSERT_TRUE(ring.Take(quit, [&](int8_t s) { taken = s; }));
    EXPECT_EQ(taken, 0) << "the oldest sample comes out first";
    ASSERT_EQ(put.wait_for(kGenerousBound), std::future_status::ready)
        << "the freed slot did not wake the put";
    EXPECT_TRUE(put.get());
    EXPECT_EQ(ring.FilledSlots(), SAMPLE_BUFFER_SIZE);
    EXPECT_EQ(ring.WriteIndex(), 1) << "the put went into the slot that was freed";
}

}  // namespace
