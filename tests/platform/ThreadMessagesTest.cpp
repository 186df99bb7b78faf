/*
 * These tests check the per-thread message queues: which messages a thread takes, in what order,
 * and when a post fails. Two workers are created suspended, so a test can queue a whole batch,
 * quit message included, before Resume lets Execute read it. What they record is compared once the
 * thread has finished. The race test uses a bare queue and a plain std::thread instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadMessages.h"
#include "platform/WorkerThread.h"
#include "support/CoreWaiting.h"

namespace {

using platform::ThreadMessage;

// Takes messages within [first, last] until the quit message, recording each.
class ReceivingWorker : public platform::WorkerThread {
  public:
    // The thread starts suspended, and only after both bounds are set, since Execute reads them.
    ReceivingWorker(uint32_t first, uint32_t last) : WorkerThread(true), first_(first), last_(last) {
        StartThread();
    }
    ~ReceivingWorker() override {
        // Ends the loop in Execute if a test returned early; otherwise EndThread would wait for a
        // thread still waiting for messages. After a normal run the post fails, and the result is
        // ignored.
        platform::PostToThread(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    std::vector<ThreadMessage> received;  // read after the thread has finished

  protected:
    void Execute() override {
        ThreadMessage message;
        while (platform::GetThreadMessage(message, first_, last_)) received.push_back(message);
    }

  private:
    const uint32_t first_, last_;
};

TEST(ThreadMessages, TakesMessagesWithinTheRangeInOrderAndTheQuitMessageWhateverTheRange) {
    ReceivingWorker worker(958, 1027);
    const platform::ThreadId id = worker.ThreadID();
    // 957 and 1028 lie just outside 958 to 1027, so they are passed over without holding up the
    // 1025 and 960 queued behind them.
    for (uint32_t number : {958u, 957u, 1025u, 1028u, 960u})
        EXPECT_TRUE(platform::PostToThread(id, number, number, -1));
    EXPECT_TRUE(platform::PostToThread(id, platform::QUIT_MESSAGE, 0, 0));
    EXPECT_TRUE(platform::PostToThread(id, 959, 0, 0));  // behind the quit message: never taken
    worker.Resume();
    // The vector has no lock, so it is read only once the worker has finished.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return worker.Finished(); }));
    std::vector<uint32_t> numbers;
    for (const ThreadMessage& message : worker.received) {
        numbers.push_back(message.message);
        EXPECT_EQ(message.wParam, message.message);
        EXPECT_EQ(message.lParam, -1);
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{958, 1025, 960}));
    EXPECT_FALSE(platform::PostToThread(id, 958, 0, 0)) << "the thread has ended: the post fails";
}

// A poster that races the end of its target: every post that reported success is among the messages the end
// dropped; none went into a queue that was already gone.
TEST(ThreadMessages, APostRacingTheQueuesRemovalEitherLandsOrFails) {
    // The remainder by 7 makes the removal wait for 0 to 6 successful posts, so it meets the
    // poster at varying moments.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const platform::ThreadId id = platform::NewThreadId();
        platform::RegisterMessageQueue(id);
        std::atomic<size_t> delivered{0};
        std::thread poster([&] {
            while (platform::PostToThread(id, 958, 0, 0)) ++delivered;
        });
        while (delivered < static_cast<size_t>(round % 7)) std::this_thread::yield();
        // The removal is also what stops the poster, whose loop runs until a post fails.
        const size_t dropped = platform::UnregisterMessageQueue(id);
        // Join before comparing: a post may have succeeded without its increment of the counter
        // having happened yet.
        poster.join();
        EXPECT_EQ(delivered, dropped);
    }
}

// Takes one range of numbers at once, then the rest one by one.
class TakingWorker : public platform::WorkerThread {
  public:
    TakingWorker() : WorkerThread(true) { StartThread(); }
    ~TakingWorker() override {
        platform::PostToThread(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    std::vector<uint32_t> taken, rest;  // read after the thread has finished

  protected:
    void Execute() override {
        for (const ThreadMessage& message : platform::TakeQueuedThreadMessages(1025, 1027))
            taken.push_back(message.message);
        ThreadMessage message;
        while (platform::GetThreadMessage(message, 0, 2000)) rest.push_back(message.message);
    }
};

TEST(ThreadMessages, TakesEveryQueuedMessageOfARangeAtOnceAndLeavesTheOthersInOrder) {
    TakingWorker worker;
    // 1025 is queued twice and both copies must be taken; 1028 is just past the range and stays
    // for the second loop.
    for (uint32_t number : {1025u, 958u, 1027u, 1028u, 1026u, 960u, 1025u})
        ASSERT_TRUE(platform::PostToThread(worker.ThreadID(), number, 0, 0));
    ASSERT_TRUE(platform::PostToThread(worker.ThreadID(), platform::QUIT_MESSAGE, 0, 0));
    worker.Resume();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(worker.taken, (std::vector<uint32_t>{1025, 1027, 1026, 1025}));
    EXPECT_EQ(worker.rest, (std::vector<uint32_t>{958, 1028, 960}));
}

TEST(ThreadMessages, PostingToAThreadThatNeverExistedFails) {
    // The new id never had a queue registered for it, unlike the one in the race test.
    EXPECT_FALSE(platform::PostToThread(platform::NewThreadId(), 958, 0, 0));
}

}  // namespace
