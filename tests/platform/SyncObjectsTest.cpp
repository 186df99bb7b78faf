#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/SyncObjects.h"
#include "support/WaitingBase.h"

using platform::Event;
using platform::EventReset;
using platform::Semaphore;
using platform::WaitForAny;

namespace {

// The two-object wait that the workers make, the first (their quit object) winning.
int WaitForEither(platform::WaitableObject& first, platform::WaitableObject& second) {
    platform::WaitableObject* const objects[] = {&first, &second};
    return platform::WaitForAny(objects, 2);
}

using testing_support::kGenerousBound;
using testing_support::WaitWithoutServing;

// A short look for something that must not happen, such as a wait returning with nothing signalled.
constexpr auto kGlance = std::chrono::milliseconds(20);

TEST(Semaphore, ReleaseAddsUpToTheMaximumAndReportsThePreviousCount) {
    Semaphore semaphore(1, 3);
    int32_t previous = -1;
    EXPECT_TRUE(semaphore.Release(2, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(semaphore.Count(), 3);
    EXPECT_FALSE(semaphore.Release(1, &previous)) << "a release past the maximum fails";
    EXPECT_EQ(previous, 3);
    EXPECT_EQ(semaphore.Count(), 3) << "and changes nothing";
    EXPECT_FALSE(semaphore.Release(0));
}

TEST(Semaphore, EachWaitTakesOneCount) {
    Semaphore semaphore(2, 10);
    platform::WaitForOne(semaphore);
    platform::WaitForOne(semaphore);
    EXPECT_EQ(semaphore.Count(), 0);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    Event event(EventReset::Manual, false);
    EXPECT_FALSE(event.IsSignalled());
    event.SetEvent();
    platform::WaitForOne(event);
    platform::WaitForOne(event);
    EXPECT_TRUE(event.IsSignalled());
    event.ResetEvent();
    EXPECT_FALSE(event.IsSignalled());
}

TEST(Event, AutomaticResetIsTakenByTheWaitThatReturnsForIt) {
    Event event(EventReset::Automatic, true);
    platform::WaitForOne(event);
    EXPECT_FALSE(event.IsSignalled());
}

TEST(TryWaitForOne, TakesWhatAWaitWouldTakeAndOtherwiseReturnsAtOnce) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<platform::WaitableObject>()> make;
        bool expectedTaken;
        // What is left afterwards: a semaphore's count, or 1/0 for an event signalled or not.
        std::function<int(platform::WaitableObject&)> left;
        int expectedLeft;
    };
    const auto count = [](platform::WaitableObject& o) { return static_cast<Semaphore&>(o).Count(); };
    const auto signalled = [](platform::WaitableObject& o) {
        return static_cast<Event&>(o).IsSignalled() ? 1 : 0;
    };
    const auto semaphore = [](int32_t initial) {
        return [initial] { return std::make_unique<Semaphore>(initial, 10); };
    };
    const auto event = [](EventReset reset, bool initial) {
        return [reset, initial] { return std::make_unique<Event>(reset, initial); };
    };
    const Case cases[] = {
        {"semaphore without a count", semaphore(0), false, count, 0},
        {"semaphore with two counts", semaphore(2), true, count, 1},
        {"manual event, signalled", event(EventReset::Manual, true), true, signalled, 1},
        {"manual event, not signalled", event(EventReset::Manual, false), false, signalled, 0},
        {"automatic event, signalled", event(EventReset::Automatic, true), true, signalled, 0},
        {"automatic event, not signalled", event(EventReset::Automatic, false), false, signalled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = c.make();
        EXPECT_EQ(platform::TryWaitForOne(*object), c.expectedTaken);
        EXPECT_EQ(c.left(*object), c.expectedLeft);
    }
}

// IsSignalled looks without the lock: once it says yes, everything written before the SetEvent is seen
// (ThreadSanitizer reports the reads below otherwise).
TEST(Event, IsSignalledShowsWhatWasWrittenBeforeTheSetEvent) {
    Event ready(EventReset::Manual, false);
    std::vector<int> written;
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) written.push_back(i);
        ready.SetEvent();
    });
    const bool seen = testing_support::WaitWithoutServing([&] { return ready.IsSignalled(); });
    // Read before the join, which would order the reads by itself.
    const size_t sizeSeen = seen ? written.size() : 0;
    const int lastSeen = sizeSeen > 0 ? written.back() : -1;
    writer.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(sizeSeen, 1000u);
    EXPECT_EQ(lastSeen, 999);
}

TEST(WaitForAny, LowestSignalledIndexWinsAndOnlyItsCountIsTaken) {
    struct Case {
        int firstCount, secondCount, expectedIndex, firstLeft, secondLeft;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 1},
        {0, 1, 1, 0, 0},
        {1, 0, 0, 0, 0},
        {3, 2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("counts " + std::to_string(c.firstCount) + " and " + std::to_string(c.secondCount));
        Semaphore first(c.firstCount, 10), second(c.secondCount, 10);
        EXPECT_EQ(WaitForEither(first, second), c.expectedIndex);
        EXPECT_EQ(first.Count(), c.firstLeft);
        EXPECT_EQ(second.Count(), c.secondLeft);
    }
}

TEST(WaitForAny, ManualEventFirstAlwaysWinsOverASemaphoreWithCounts) {
    Event quit(EventReset::Manual, true);
    Semaphore filled(5, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForEither(quit, filled), 0);
    EXPECT_EQ(filled.Count(), 5);
}

TEST(WaitForAny, BlocksUntilAnotherThreadSignalsEitherObject) {
    for (int signalled = 0; signalled < 2; ++signalled) {
        SCOPED_TRACE(signalled == 0 ? "the event" : "the semaphore");
        Event quit(EventReset::Manual, false);
        Semaphore filled(0, 10);
        auto waiting = std::async(std::launch::async, [&] { return WaitForEither(quit, filled); });
        EXPECT_EQ(waiting.wait_for(kGlance), std::future_status::timeout)
            << "returned before anything was signalled";
        if (signalled == 0)
            quit.SetEvent();
        else
            filled.Release(1);
        ASSERT_EQ(waiting.wait_for(kGenerousBound), std::future_status::ready);
        EXPECT_EQ(waiting.get(), signalled);
        EXPECT_EQ(filled.Count(), 0);
    }
}

// Several threads blocked on one object: each unit of a release goes to exactly one of them, and the ones
// left over stay blocked. A failing test still ends: its waiters give up on the fixture's own event.
class SeveralWaiters : public ::testing::Test {
  protected:
    static constexpr int kWaiters = 4;
    ~SeveralWaiters() override {
        giveUp.SetEvent();
        for (std::thread& waiter : waiters) waiter.join();
    }
    void StartWaiters(platform::WaitableObject& object) {
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back([this, &object] {
                if (WaitForEither(giveUp, object) == 1) ++passed;
            });
    }
    // Waits for `count` waiters to have passed, then looks briefly for one too many.
    void ExpectPassed(int count) {
        ASSERT_TRUE(WaitWithoutServing([&] { return passed.load() >= count; })) << "passed " << passed;
        EXPECT_FALSE(testing_support::WaitServing([&] { return passed.load() > count; }, [] {}, kGlance))
            << "passed " << passed;
    }

    Event giveUp{EventReset::Manual, false};
    Semaphore semaphore{0, kWaiters};
    Event automaticEvent{EventReset::Automatic, false};
    Event manualEvent{EventReset::Manual, false};
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
};

TEST_F(SeveralWaiters, EachCountOfASemaphoreLetsOneThrough) {
    StartWaiters(semaphore);
    ExpectPassed(0);
    semaphore.Release(1);
    ExpectPassed(1);
    semaphore.Release(2);
    ExpectPassed(3);
    semaphore.Release(1);
    ExpectPassed(4);
    EXPECT_EQ(semaphore.Count(), 0);
}

TEST_F(SeveralWaiters, AnAutomaticResetEventLetsOneThroughPerSignal) {
    StartWaiters(automaticEvent);
    ExpectPassed(0);
    for (int signals = 1; signals <= kWaiters; ++signals) {
        SCOPED_TRACE("signal " + std::to_string(signals));
        automaticEvent.SetEvent();
        ExpectPassed(signals);
        EXPECT_FALSE(automaticEvent.IsSignalled()) << "the waiter that returned took the signal";
    }
}

TEST_F(SeveralWaiters, AManualResetEventLetsEveryoneThrough) {
    StartWaiters(manualEvent);
    ExpectPassed(0);
    manualEvent.SetEvent();
    ExpectPassed(kWaiters);
    EXPECT_TRUE(manualEvent.IsSignalled());
}

// Four threads take turns at one semaphore that holds at most one count, so most takes find the count
// gone and sleep: no release may be lost, and none taken twice. A release fails while the last count is still
// untaken, so each release waits for the one before it to be taken; a lost wake-up leaves that count untaken
// for good, and the wait for it gives up after the generous bound. However slowly the machine runs them,
// every release is made and taken once.
TEST(Semaphore, SeveralWaitersTakeEveryReleaseExactlyOnce) {
    constexpr int kReleases = 4000;
    Semaphore semaphore(0, 1);
    Event done(EventReset::Manual, false);
    std::atomic<int> taken{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 4; ++i)
        takers.emplace_back([&] {
            while (WaitForEither(done, semaphore) == 1) ++taken;
        });
    const auto releaseOnce = [&] {
        const auto giveUp = std::chrono::steady_clock::now() + kGenerousBound;
        while (!semaphore.Release(1)) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
        }
        return true;
    };
    int released = 0;
    while (released < kReleases && releaseOnce()) ++released;
    const bool allTaken = WaitWithoutServing([&] { return taken.load() >= released; });
    // A count taken twice would show as one take too many.
    const bool tooMany =
        testing_support::WaitServing([&] { return taken.load() > released; }, [] {}, kGlance);
    done.SetEvent();
    for (std::thread& taker : takers) taker.join();
    EXPECT_EQ(released, kReleases) << "release " << released + 1 << " found the count before it never taken";
    EXPECT_TRUE(allTaken) << "released " << released << ", taken " << taken;
    EXPECT_FALSE(tooMany) << "released " << released << ", taken " << taken;
    EXPECT_EQ(taken.load(), released);
    EXPECT_EQ(semaphore.Count(), 0);
}

// A bounded ring of counts between two threads: every item arrives once, and no wake-up is ever lost.
TEST(WaitForAny, ProducerAndConsumerExchangeEveryItem) {
    constexpr int kItems = 200000;
    constexpr int kSlots = 16;
    Semaphore freeSlots(kSlots, kSlots), filledSlots(0, kSlots);
    Event quit(EventReset::Manual, false);
    std::vector<int> ring(kSlots);
    auto consumer = std::async(std::launch::async, [&] {
        long long sum = 0;
        int taken = 0, readIndex = 0;
        while (WaitForEither(quit, filledSlots) == 1) {
            sum += ring[readIndex];
            readIndex = (readIndex + 1) % kSlots;
            freeSlots.Release(1);
            ++taken;
        }
        return std::make_pair(taken, sum);
    });
    int writeIndex = 0;
    for (int i = 1; i <= kItems; ++i) {
        platform::WaitForOne(freeSlots);
        ring[writeIndex] = i;
        writeIndex = (writeIndex + 1) % kSlots;
        filledSlots.Release(1);
    }
    for (int i = 0; i < kSlots; ++i) platform::WaitForOne(freeSlots);  // every item consumed
    quit.SetEvent();
    ASSERT_EQ(consumer.wait_for(kGenerousBound), std::future_status::ready);
    const auto [taken, sum] = consumer.get();
    EXPECT_EQ(taken, kItems);
    EXPECT_EQ(sum, static_cast<long long>(kItems) * (kItems + 1) / 2);
}

}  // namespace
