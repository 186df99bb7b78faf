#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Assertions.h"
#include "platform/GuiThread.h"
#include "platform/WorkerThread.h"
#include "support/CoreWaiting.h"

using testing_support::WaitUntil;

namespace {

// Hands `calls` calls to the GUI thread, one after another, then waits for its quit event.
class SynchronizingWorker : public platform::WorkerThread {
  public:
    SynchronizingWorker(bool createSuspended, int calls, int& served)
        : WorkerThread(createSuspended), served(served), calls_(calls) {
        StartThread();
    }
    ~SynchronizingWorker() override {
        quit_.SetEvent();
        EndThread();
    }
    std::atomic<int> started{0};
    int& served;  // counted on the GUI thread only
    std::atomic<bool> sawTerminated{false};

  protected:
    void Execute() override {
        started = 1;
        sawTerminated = Terminated();
        for (int i = 0; i < calls_; ++i) Synchronize([this] { ++served; });
        platform::WaitForOne(quit_);
    }

  private:
    const int calls_;
    platform::Event quit_{platform::EventReset::Manual, false};
};

class FailingWorker : public platform::WorkerThread {
  public:
    FailingWorker() : WorkerThread(false) { StartThread(); }
    ~FailingWorker() override { EndThread(); }

  protected:
    void Execute() override {
        failedLine = __LINE__ + 1;
        PLATFORM_ASSERT(false, "falhou");
    }

  public:
    int failedLine = 0;
};

TEST(WorkerThread, DestroyingAWorkerBlockedInSynchronizeServesItsCallsAndEnds) {
    // The GUI thread does not run its event loop: only the destructor's wait can serve the calls.
    int served = 0;
    auto worker = std::make_unique<SynchronizingWorker>(false, 3, served);
    ASSERT_TRUE(WaitUntil([&] { return worker->started.load() == 1; }));
    worker.reset();
    EXPECT_EQ(served, 3);
}

TEST(WorkerThread, SynchronizedCallsRunOnTheGuiThreadInOrder) {
    int served = 0;
    SynchronizingWorker worker(false, 5, served);
    ASSERT_TRUE(WaitUntil([&] { return served == 5; }));
    EXPECT_FALSE(worker.Finished());
}

TEST(WorkerThread, ASuspendedThreadRunsOnlyAfterResume) {
    int served = 0;
    SynchronizingWorker worker(true, 0, served);
    EXPECT_FALSE(WaitUntil([&] { return worker.started.load() == 1; }, std::chrono::milliseconds(50)));
    worker.Resume();
    ASSERT_TRUE(WaitUntil([&] { return worker.started.load() == 1; }));
    EXPECT_FALSE(worker.sawTerminated);
}

TEST(WorkerThread, DestroyingASuspendedThreadRunsExecuteWithTheTerminatedMark) {
    int served = 0;
    auto worker = std::make_unique<SynchronizingWorker>(true, 0, served);
    SynchronizingWorker* raw = worker.get();
    worker->Terminate();
    worker->Resume();
    ASSERT_TRUE(WaitUntil([&] { return raw->started.load() == 1; }));
    EXPECT_TRUE(raw->sawTerminated);
}

TEST(WorkerThread, AnExceptionLeavingExecuteEndsTheThreadAsFinished) {
    FailingWorker worker;
    ASSERT_TRUE(WaitUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(worker.FatalExceptionMessage(),
              "falhou (WorkerThreadTest, line " + std::to_string(worker.failedLine) + ")");
}

TEST(WorkerThread, AMessageQueueExistsFromConstructionUntilTheThreadEnds) {
    int served = 0;
    auto worker = std::make_unique<SynchronizingWorker>(true, 0, served);
    const platform::ThreadId id = worker->ThreadID();
    EXPECT_TRUE(platform::PostThreadMessage(id, platform::USER_MESSAGE, 0, 0));
    worker.reset();
    EXPECT_FALSE(platform::PostThreadMessage(id, platform::USER_MESSAGE, 0, 0))
        << "a post to an ended thread fails";
}

// A worker whose destructor forgets EndThread: its thread still runs Execute when the base is destroyed.
class ForgetfulWorker : public platform::WorkerThread {
  public:
    ForgetfulWorker() : WorkerThread(false) { StartThread(); }
    std::atomic<bool> running{false};

  protected:
    void Execute() override {
        running = true;
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST(WorkerThreadDeathTest, AWorkerDestroyedWithItsThreadRunningFailsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto destroyRunningWorker = [] {
        ForgetfulWorker worker;
        while (!worker.running) std::this_thread::yield();
    };
    EXPECT_DEATH(destroyRunningWorker(), "must call EndThread");
}

}  // namespace
