// The stream tap behind the painter: what it publishes is always the stream's latest 4,096 samples (or as
// many as asked for), in order, whatever the sweeps' length or the trigger; nothing while nobody wants it;
// never samples from before it was wanted again or from before its length changed. And, with the painter on
// its own thread, blocks arrive whole (run it under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PainterThread.h"
#include "SampleRing.h"
#include "StreamTap.h"
#include "support/CoreWaiting.h"
#include "support/SweepRecorder.h"
#include "support/TriggerChange.h"

using testing_support::SweepRecorder;
using testing_support::WaitUntil;

namespace {

constexpr int kBlock = TStreamTap::DEFAULT_LENGTH;

// Sample number i of a test stream: a sawtooth of period 251, prime, so that no shift of a block by a whole
// number of sweeps can look like the right block.
int8_t Numbered(long i) { return static_cast<int8_t>(i % 251 - 125); }

// A painter with a tap, fed on the GUI thread, where each hand-over (and the tap's publication) runs at once.
class StreamTap : public ::testing::Test {
  protected:
    SweepRecorder sweeps;
    SampleRing ring;
    TStreamTap tap;
    TPainterThread painter{false, ring, sweeps, &tap};
    long fed = 0;  // samples fed so far; the next one is Numbered(fed)

    // Feeds until the tap publishes (or `limit` samples); returns how many samples that took.
    long FeedUntilPublished(long limit) {
        const uint64_t before = tap.Publications();
        long count = 0;
        while (tap.Publications() == before && count < limit) {
            painter.AddSample(Numbered(fed++));
            ++count;
        }
        return count;
    }
    void Feed(long count) {
        for (long i = 0; i < count; ++i) painter.AddSample(Numbered(fed++));
    }
    // The latest block must be the last `length` samples fed.
    void ExpectLatestBlockIsTheLastFed(long length = kBlock) {
        const auto block = tap.Latest();
        ASSERT_EQ(block.size(), static_cast<size_t>(length));
        for (long j = 0; j < length; ++j)
            ASSERT_EQ(block[j], Numbered(fed - length + j)) << "slot " << j << " after " << fed << " samples";
    }
};

TEST_F(StreamTap, NothingIsPublishedWhileNobodyWantsTheSamples) {
    painter.SetTimeBase(0);
    Feed(20 * kBlock);
    EXPECT_EQ(tap.Publications(), 0u);
}

TEST_F(StreamTap, TheBlockIsTheLatestSamplesWhateverTheSweepLengthOrTrigger) {
    struct Case {
        const char* name;
        int timeBase;
        TPainterThread::TriggerType trigger;
        int8_t level;
    };
    const Case cases[] = {
        {"10 ms sweeps", 0, TPainterThread::TRIGGER_NONE, 0},
        {"50 ms sweeps", 2, TPainterThread::TRIGGER_NONE, 0},
        {"200 ms sweeps, longer than a block's 205 ms minus a sweep", 4, TPainterThread::TRIGGER_NONE, 0},
        {"10 ms sweeps restarted on a rising edge", 0, TPainterThread::TRIGGER_RISING, 0},
        {"200 ms sweeps restarted on a falling edge", 4, TPainterThread::TRIGGER_FALLING, 50},
    };
    // A trigger restarts a sweep at most once, and the sawtooth crosses every level once a period.
    constexpr long kLongestSweep = 4000 + 251;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tap.SetWanted(false);
        Feed(kLongestSweep);  // the current sweep ends: the tap stops, whatever it did before
        painter.SetTimeBase(c.timeBase);
        testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = c.trigger; });
        testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.level = c.level; });
        tap.SetWanted(true);
        // Collecting starts at the end of the current sweep; the first block follows the first sweep that
        // ends with a whole block collected.
        const long took = FeedUntilPublished(3 * kLongestSweep + kBlock);
        ASSERT_LE(took, 2 * kLongestSweep + kBlock);
        ASSERT_GE(took, kBlock);
        ExpectLatestBlockIsTheLastFed();
        for (int more = 0; more < 3; ++more) {
            FeedUntilPublished(kLongestSweep);
            ExpectLatestBlockIsTheLastFed();
        }
    }
}

TEST_F(StreamTap, AfterBeingUnwantedItNeverMixesOlderSamplesIntoABlock) {
    painter.SetTimeBase(0);
    tap.SetWanted(true);
    FeedUntilPublished(3 * kBlock);
    tap.SetWanted(false);
    Feed(10 * kBlock);
    const uint64_t published = tap.Publications();
    EXPECT_LE(published, 2u) << "at most one more block, at the sweep that stops the collecting";

    const long wantedAgainAt = fed;
    tap.SetWanted(true);
    FeedUntilPublished(3 * kBlock);
    ASSERT_EQ(tap.Publications(), published + 1);
    ExpectLatestBlockIsTheLastFed();
    EXPECT_GE(fed - kBlock, wantedAgainAt) << "the block holds a sample from before it was wanted again";
}

TEST_F(StreamTap, BlocksTakeTheLengthAskedForFromTheEndOfTheCurrentSweepOn) {
    painter.SetTimeBase(0);  // sweeps of 200 samples
    tap.SetWanted(true);
    FeedUntilPublished(3 * kBlock);
    for (int length : {1024, TStreamTap::MAX_LENGTH, 64, 8192, kBlock}) {
        SCOPED_TRACE("blocks of " + std::to_string(length));
        tap.SetLength(length);
        EXPECT_EQ(tap.LengthWanted(), length);
        const long askedAt = fed;
        // A block of the former length may still come at the end of the current sweep.
        long took = FeedUntilPublished(2 * length + 1000);
        if (tap.Latest().size() != static_cast<size_t>(length)) took += FeedUntilPublished(2 * length + 1000);
        ExpectLatestBlockIsTheLastFed(length);
        EXPECT_LE(took, length + 400) << "collected afresh from the end of the sweep on";
        EXPECT_GE(fed - length, askedAt) << "a block holds a sample collected for the former length";
        FeedUntilPublished(1000);
        ExpectLatestBlockIsTheLastFed(length);
    }
}

TEST_F(StreamTap, OnlyPowersOfTwoUpToTheLongestBlockAreLengths) {
    for (int length : {0, -4096, 32, 1000, 4095, 2 * TStreamTap::MAX_LENGTH})
        EXPECT_THROW(tap.SetLength(length), std::invalid_argument) << length;
    EXPECT_EQ(tap.LengthWanted(), kBlock);
}

// A producer thread puts a numbered stream into the ring; the painter thread takes it and hands each sweep
// over; the GUI thread checks each published block as each sweep arrives.
TEST(StreamTapThreads, EveryPublishedBlockIsWholeAndInOrder) {
    SweepRecorder sweeps;
    SampleRing ring;
    TStreamTap tap;
    auto painter = std::make_unique<TPainterThread>(false, ring, sweeps, &tap);
    painter->SetTimeBase(0);
    tap.SetWanted(true);
    uint64_t checked = 0;
    int broken = 0;
    sweeps.onSweep = [&](const testing_support::RecordedSweep&) {
        if (tap.Publications() == checked) return;
        checked = tap.Publications();
        const auto block = tap.Latest();
        for (int j = 1; j < kBlock; ++j)
            if (((static_cast<int>(block[j] - block[j - 1])) % 251 + 251) % 251 != 1) ++broken;
    };
    constexpr int kSamples = 60000;
    std::atomic<int> produced{0};
    std::thread producer([&] {
        for (int i = 0; i < kSamples; ++i) {
            ring.Put(Numbered(i));
            ++produced;
        }
    });
    const bool drained =
        WaitUntil([&] { return produced == kSamples && ring.FreeSlots() == SAMPLE_BUFFER_SIZE; });
    producer.join();
    painter.reset();
    ASSERT_TRUE(drained);
    // 300 sweeps of 200 samples; the first block needs about 21 of them.
    EXPECT_GE(checked, 250u);
    EXPECT_EQ(broken, 0);
}

}  // namespace
