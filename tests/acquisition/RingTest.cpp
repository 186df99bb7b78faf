// The ring template on its own, over both of the program's slots (a sample, a block of frames): a put of
// several slots that meets a full ring, what Close and a take do to it, and the producers' turns.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "FrameRing.h"
#include "SampleRing.h"
#include "support/WaitingBase.h"

namespace {

using testing_support::kGenerousBound;

// A short look for something that must not happen, such as a put returning from a full ring.
constexpr auto kGlance = std::chrono::milliseconds(20);

// How a test marks a slot with a number and reads it back, per slot type.
template <typename Ring>
struct Marks;
template <>
struct Marks<TRing<int8_t, SAMPLE_BUFFER_SIZE>> {
    static void Set(int8_t& slot, int mark) { slot = static_cast<int8_t>(mark); }
    static int Get(const int8_t& slot) { return slot; }
};
template <>
struct Marks<TRing<TFrameBlock, TFrameRing::BLOCK_COUNT>> {
    static void Set(TFrameBlock& slot, int mark) { slot.frames = mark; }
    static int Get(const TFrameBlock& slot) { return slot.frames; }
};

template <typename Ring>
class RingOf : public testing::Test {
  protected:
    using M = Marks<Ring>;
    static constexpr int32_t kSlots = Ring::SLOTS;

    // Puts the marks in one put (one turn); false once the ring closed.
    bool PutMarks(std::vector<int> marks) {
        size_t next = 0;
        return ring.Put(static_cast<int32_t>(marks.size()), [&](auto& slot) { M::Set(slot, marks[next++]); });
    }
    // Fills `count` slots with marks 0, 1, 2... (modulo 100).
    void Fill(int count) {
        std::vector<int> marks;
        for (int i = 0; i < count; ++i) marks.push_back(i % 100);
        ASSERT_TRUE(PutMarks(marks));
    }
    int TakeMark() {
        int mark = -1;
        EXPECT_TRUE(ring.Take(quit, [&](const auto& slot) { mark = M::Get(slot); }));
        return mark;
    }

    Ring ring;
    platform::Event quit{platform::EventReset::Manual, false};
};

using Rings = testing::Types<TRing<int8_t, SAMPLE_BUFFER_SIZE>, TRing<TFrameBlock, TFrameRing::BLOCK_COUNT>>;
TYPED_TEST_SUITE(RingOf, Rings);

TYPED_TEST(RingOf, APutThatMeetsAFullRingWaitsAndACloseEndsItWithTheRestUnput) {
    const int32_t slots = this->kSlots;
    this->Fill(slots - 2);
    auto put = std::async(std::launch::async, [&] { return this->PutMarks({101, 102, 103, 104, 105}); });
    ASSERT_EQ(put.wait_for(kGlance), std::future_status::timeout) << "a full ring took a slot";
    EXPECT_EQ(this->ring.FilledSlots(), slots) << "the put filled what was free";
    this->ring.Close();
    ASSERT_EQ(put.wait_for(kGenerousBound), std::future_status::ready) << "the close did not wake the put";
    EXPECT_FALSE(put.get());
    EXPECT_EQ(this->ring.FilledSlots(), slots) << "nothing more went in";
    // The painter still takes what is there, in order: the filling, then the put's first two.
    for (int i = 0; i < slots - 2; ++i) ASSERT_EQ(this->TakeMark(), i % 100) << "slot " << i;
    EXPECT_EQ(this->TakeMark(), 101);
    EXPECT_EQ(this->TakeMark(), 102);
    EXPECT_FALSE(this->PutMarks({1})) << "a closed ring takes nothing, however free";
    EXPECT_EQ(this->ring.FilledSlots(), 0);
    EXPECT_EQ(this->ring.FreeSlots(), slots);
}

TYPED_TEST(RingOf, AWholePutTakesItsTurnBeforeAnotherProducersPut) {
    const int32_t slots = this->kSlots;
    this->Fill(slots - 1);
    auto first = std::async(std::launch::async, [&] { return this->PutMarks({101, 102, 103}); });
    // The first put is under way (its first slot filled) and waits for the painter.
    ASSERT_EQ(first.wait_for(kGlance), std::future_status::timeout) << "a full ring took a slot";
    ASSERT_EQ(this->ring.FilledSlots(), slots);
    auto second = std::async(std::launch::async, [&] { return this->PutMarks({104}); });
    ASSERT_EQ(second.wait_for(kGlance), std::future_status::timeout) << "a full ring took a slot";
    std::vector<int> taken;
    for (int i = 0; i < slots + 3; ++i) taken.push_back(this->TakeMark());
    ASSERT_EQ(first.wait_for(kGenerousBound), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kGenerousBound), std::future_status::ready);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    for (int i = 0; i < slots - 1; ++i) ASSERT_EQ(taken[i], i % 100) << "slot " << i;
    EXPECT_EQ(std::vector<int>(taken.end() - 4, taken.end()), (std::vector<int>{101, 102, 103, 104}))
        << "the second producer's slot came between the first's";
    EXPECT_EQ(this->ring.FilledSlots(), 0);
}

TYPED_TEST(RingOf, ATakeWaitsForAFilledSlotOrForQuit) {
    auto take = std::async(std::launch::async, [&] { return this->TakeMark(); });
    ASSERT_EQ(take.wait_for(kGlance), std::future_status::timeout) << "an empty ring handed a slot over";
    ASSERT_TRUE(this->PutMarks({7}));
    ASSERT_EQ(take.wait_for(kGenerousBound), std::future_status::ready) << "the put did not wake the take";
    EXPECT_EQ(take.get(), 7);
    // Quit wins over a slot still waiting, and nothing is taken.
    ASSERT_TRUE(this->PutMarks({8}));
    this->quit.SetEvent();
    EXPECT_FALSE(this->ring.Take(this->quit, [](const auto&) { ADD_FAILURE() << "taken after quit"; }));
    EXPECT_EQ(this->ring.FilledSlots(), 1);
}

}  // namespace
