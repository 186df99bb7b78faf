// The painter's tap at the default format's frames of one 8-bit sample: order across the buffer's wrap, drops
// counted when the reader falls behind, and a close after which nothing more is written, also while the
// painter offers samples on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FrameTap.h"
#include "support/WaitingBase.h"

namespace {

// The 8-bit samples of the cells read, each shifted back down.
std::vector<int> Samples(std::span<const int16_t> cells) {
    std::vector<int> samples;
    for (const int16_t cell : cells) samples.push_back(cell / 256);
    return samples;
}

std::vector<int> ReadAll(TFrameTap& tap) {
    std::vector<int> samples;
    tap.Read([&](std::span<const int16_t> part) {
        const std::vector<int> taken = Samples(part);
        samples.insert(samples.end(), taken.begin(), taken.end());
    });
    return samples;
}

std::vector<int> Counting(int from, int count) {
    std::vector<int> values;
    for (int i = from; i < from + count; ++i) values.push_back(static_cast<int8_t>(i));
    return values;
}

TEST(FrameTap, CopiesNothingWhileClosed) {
    std::vector<int16_t> buffer(8);
    TFrameTap tap;
    tap.Offer(1);
    tap.Open(buffer);
    EXPECT_TRUE(ReadAll(tap).empty()) << "a sample offered before the open";
    tap.Offer(2);
    tap.Close();
    tap.Offer(3);
    EXPECT_FALSE(tap.IsOpen());
    EXPECT_EQ(ReadAll(tap), std::vector<int>{2}) << "what was written before the close is still read";
    EXPECT_EQ(tap.Written(), 1);
}

TEST(FrameTap, HandsOverInOrderAcrossTheWrap) {
    std::vector<int16_t> buffer(8);
    TFrameTap tap;
    tap.Open(buffer);
    for (int i = 0; i < 5; ++i) tap.Offer(static_cast<int8_t>(i));
    EXPECT_EQ(ReadAll(tap), Counting(0, 5));
    // Cells 5, 6, 7 and then 0, 1, 2, 3: two spans.
    int spans = 0;
    for (int i = 5; i < 12; ++i) tap.Offer(static_cast<int8_t>(i));
    std::vector<int> samples;
    tap.Read([&](std::span<const int16_t> part) {
        ++spans;
        const std::vector<int> taken = Samples(part);
        samples.insert(samples.end(), taken.begin(), taken.end());
    });
    EXPECT_EQ(samples, Counting(5, 7));
    EXPECT_EQ(spans, 2);
    EXPECT_EQ(tap.Dropped(), 0);
}

TEST(FrameTap, AFullBufferDropsNewSamplesAndCountsThem) {
    std::vector<int16_t> buffer(8);
    TFrameTap tap;
    tap.Open(buffer);
    for (int i = 0; i < 11; ++i) tap.Offer(static_cast<int8_t>(i));
    EXPECT_EQ(tap.Dropped(), 3);
    EXPECT_EQ(ReadAll(tap), Counting(0, 8)) << "the samples already written are never overwritten";
    tap.Offer(20);
    EXPECT_EQ(ReadAll(tap), std::vector<int>{20}) << "room again once read";
}

TEST(FrameTap, AnOpenAfterACloseStartsAfresh) {
    std::vector<int16_t> first(8), second(16);
    TFrameTap tap;
    tap.Open(first);
    for (int i = 0; i < 10; ++i) tap.Offer(1);
    tap.Close();
    tap.Open(second);
    EXPECT_EQ(tap.Written(), 0);
    EXPECT_EQ(tap.Dropped(), 0);
    tap.Offer(7);
    EXPECT_EQ(ReadAll(tap), std::vector<int>{7});
}

// A painter offering a counter on its own thread, a reader taking what is there as it comes, and a close in
// the middle. With a buffer larger than the stream, nothing is dropped; after Close has returned, nothing
// more is written, though the painter goes on offering.
TEST(FrameTap, ACloseWhileThePainterOffersEndsTheStreamAtOnePoint) {
    constexpr int kOffers = 2'000'000;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int16_t> buffer(1 << 22);
        TFrameTap tap;
        tap.Open(buffer);
        std::atomic<int> offered{0};
        std::thread painter([&] {
            for (int i = 0; i < kOffers; ++i) {
                tap.Offer(static_cast<int8_t>(i));
                offered.store(i + 1, std::memory_order_relaxed);
            }
        });
        std::vector<int> received;
        ASSERT_TRUE(testing_support::WaitWithoutServing([&] {
            const std::vector<int> part = ReadAll(tap);
            received.insert(received.end(), part.begin(), part.end());
            return offered.load() > kOffers / 4 * (1 + round % 3);
        }));
        tap.Close();
        const int64_t writtenAtClose = tap.Written();
        painter.join();
        EXPECT_EQ(tap.Written(), writtenAtClose) << "a sample written after the close returned";
        const std::vector<int> rest = ReadAll(tap);
        received.insert(received.end(), rest.begin(), rest.end());
        EXPECT_EQ(tap.Dropped(), 0);
        ASSERT_EQ(static_cast<int64_t>(received.size()), writtenAtClose);
        EXPECT_EQ(received, Counting(0, static_cast<int>(writtenAtClose))) << "in order, none missing";
    }
}

// Several closers at once (the GUI thread stopping, the writer failing) while the painter offers.
TEST(FrameTap, ConcurrentClosesAllReturnWithThePainterOut) {
    std::vector<int16_t> buffer(1 << 10);
    TFrameTap tap;
    tap.Open(buffer);
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        while (!stop.load(std::memory_order_relaxed)) tap.Offer(1);
    });
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) ReadAll(tap);
    });
    std::vector<std::thread> closers;
    for (int i = 0; i < 3; ++i) closers.emplace_back([&] { tap.Close(); });
    for (std::thread& closer : closers) closer.join();
    const int64_t total = tap.Written() + tap.Dropped();
    stop = true;
    painter.join();
    reader.join();
    EXPECT_FALSE(tap.IsOpen());
    EXPECT_EQ(tap.Written() + tap.Dropped(), total);
}

}  // namespace
