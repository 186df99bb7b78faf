// The hand-over of calls to the GUI thread, without Qt: this thread is the GUI thread, and a loop of the
// test's own stands in for the event loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/Assertions.h"
#include "platform/GuiThread.h"
#include "support/CallingWorkers.h"
#include "support/CoreWaiting.h"

namespace {

using testing_support::WaitUntil;

TEST(GuiThread, ACallsExceptionIsRaisedAgainInTheCallerAndTheNextCallRuns) {
    std::atomic<bool> done{false};
    std::string caught;
    int secondCallRuns = 0;  // on the GUI thread only
    std::thread worker([&] {
        try {
            platform::GuiThread::RunAndWait([] { PLATFORM_ASSERT(false, "falhou no GUI"); });
        } catch (const platform::EAssertionFailed& failure) {  // the exception's own class
            caught = failure.Message();
        }
        platform::GuiThread::RunAndWait([&] { ++secondCallRuns; });
        done = true;
    });
    const bool finished = WaitUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(caught.starts_with("falhou no GUI (GuiThreadTest, line ")) << caught;
    EXPECT_EQ(secondCallRuns, 1);
}

TEST(GuiThread, OnTheGuiThreadACallRunsAtOnceAndItsExceptionPassesThrough) {
    int runs = 0;
    platform::GuiThread::RunAndWait([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "run before RunAndWait returned, with nobody serving";
    EXPECT_THROW(platform::GuiThread::RunAndWait([] { throw platform::Exception("x"); }),
                 platform::Exception);
}

// A call begun in two steps: the worker goes on while the GUI thread has not served it; End waits for it,
// and raises again what it raised; an End with no call begun does nothing, and the same handed call serves
// the next call.
TEST(GuiThread, ABegunCallRunsOnceWhileTheWorkerGoesOnAndEndRaisesItsException) {
    std::atomic<int> step{0};
    std::atomic<bool> done{false};
    int runs = 0;  // on the GUI thread only
    std::string caught;
    const std::function<void()> count = [&] { ++runs; };
    const std::function<void()> fail = [] { throw platform::Exception("falhou no GUI"); };
    std::thread worker([&] {
        platform::GuiThread::HandedCall handed;
        handed.End();  // none begun: returns at once
        handed.Begin(count);
        step = 1;  // reached before the GUI thread serves anything
        handed.End();
        handed.Begin(fail);
        try {
            handed.End();
        } catch (const platform::Exception& failure) {
            caught = failure.what();
        }
        done = true;
    });
    const bool begun = testing_support::WaitWithoutServing([&] { return step.load() == 1; });
    EXPECT_EQ(runs, 0) << "nothing served yet";
    const bool finished = WaitUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(begun);
    ASSERT_TRUE(finished);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(caught, "falhou no GUI");
}

// An event loop of the test's own: the hand-over's wake-up sets a flag, and a round of the loop serves the
// pending calls when it is set, as Qt's loop does with its posted event.
class TestEventLoop {
  public:
    TestEventLoop() {
        platform::GuiThread::Attach([this] { wakeRequested_ = true; });
    }
    ~TestEventLoop() { platform::GuiThread::Attach({}); }
    void RunOnce() {
        if (wakeRequested_.exchange(false)) platform::GuiThread::ServePending();
    }

  private:
    std::atomic<bool> wakeRequested_{false};
};

// Four workers make 300 calls each. The loop serves them first; then each worker's destructor waits for its
// worker, serving every worker's calls; and every fourth call runs the loop itself, as a message box runs a
// loop of its own, so that calls are served inside the serving of another.
TEST(GuiThread, EveryCallRunsOnceWhenTheEventLoopServesInsideAWait) {
    constexpr int kWorkers = 4, kCalls = 300;
    TestEventLoop loop;
    testing_support::CallLedger ledger(kWorkers, kCalls);
    auto workers = testing_support::StartCallingWorkers(kWorkers, kCalls, ledger, [&](int, int call) {
        if (call % 4 == 0)
            for (int round = 0; round < 3; ++round) loop.RunOnce();
    });
    ASSERT_TRUE(testing_support::WaitServing([&] { return ledger.Total() >= kWorkers * kCalls / 4; },
                                             [&] { loop.RunOnce(); }));
    workers.clear();
    EXPECT_EQ(ledger.Total(), kWorkers * kCalls);
    ledger.ExpectEachRanOnce();
}

// Whether thread `tid` of this process sleeps (state S in /proc): blocked in a wait.
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')');  // the state follows the thread's name, which may hold anything
    return nameEnd != std::string::npos && line.compare(nameEnd, 3, ") S") == 0;
}

// A process may end with exit() while a worker waits in RunAndWait for a call the GUI thread has under way:
// Qt does that when the display goes away under a message box. exit() destroys static objects; it must not
// wait for that worker, which never wakes.
TEST(GuiThreadDeathTest, ExitEndsTheProcessWhileAWorkerWaitsForItsCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kExitedFromTheCall = 3, kWorkerNeverWaited = 4, kExitHung = 5;
    const auto exitWhileAWorkerWaits = [] {
        std::atomic<pid_t> workerTid{0};
        std::thread([&] {
            workerTid = gettid();
            platform::GuiThread::RunAndWait([] { std::exit(kExitedFromTheCall); });
        }).detach();
        // Nothing else takes the hand-over's lock meanwhile, so the worker sleeps only once its call is
        // queued and it waits for the call's end.
        if (!testing_support::WaitWithoutServing([&] { return workerTid != 0 && Sleeping(workerTid); }))
            std::_Exit(kWorkerNeverWaited);
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::_Exit(kExitHung);
        }).detach();
        platform::GuiThread::ServePending();
    };
    EXPECT_EXIT(exitWhileAWorkerWaits(), testing::ExitedWithCode(kExitedFromTheCall), "");
}

}  // namespace
