#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Assertions.h"
#include "platform/GuiThread.h"
#include "platform/ThreadName.h"
#include "platform/WorkerThread.h"
#include "support/CoreWaiting.h"

using testing_support::WaitUntil;

namespace {

// What a worker saw and did, kept outside it so that it can be read after the worker is gone.
struct Observations {
    std::atomic<bool> started{false};
    std::atomic<bool> sawTerminated{false};
    // The numbers of the handed-over calls in the order they ran, and the threads they ran on: touched on
    // the GUI thread only.
    std::vector<int> served;
    std::vector<std::thread::id> servedOn;
};

// Hands `calls` numbered calls to the GUI thread, one after another, then waits for its quit event.
class SynchronizingWorker : public platform::WorkerThread {
  public:
    SynchronizingWorker(bool createSuspended, int calls, Observations& seen)
        : WorkerThread(createSuspended), seen_(seen), calls_(calls) {
        StartThread();
    }
    ~SynchronizingWorker() override {
        quit_.SetEvent();
        EndThread();
    }

  protected:
    void Execute() override {
        seen_.sawTerminated = Terminated();
        seen_.started = true;
        for (int i = 0; i < calls_; ++i)
            Synchronize([this, i] {
                seen_.served.push_back(i);
                seen_.servedOn.push_back(std::this_thread::get_id());
            });
        platform::WaitForOne(quit_);
    }

  private:
    Observations& seen_;
    const int calls_;
    platform::Event quit_{platform::EventReset::Manual, false};
};

class FailingWorker : public platform::WorkerThread {
  public:
    explicit FailingWorker(std::function<void(const std::string&)> failed = {}, bool createSuspended = false)
        : WorkerThread(createSuspended) {
        OnFatalException(std::move(failed));
        StartThread();
    }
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
    Observations seen;
    auto worker = std::make_unique<SynchronizingWorker>(false, 3, seen);
    ASSERT_TRUE(WaitUntil([&] { return seen.started.load(); }));
    worker.reset();
    EXPECT_EQ(seen.served, (std::vector<int>{0, 1, 2}));
}

TEST(WorkerThread, SynchronizedCallsRunOnTheGuiThreadInOrder) {
    Observations seen;
    SynchronizingWorker worker(false, 5, seen);
    ASSERT_TRUE(WaitUntil([&] { return seen.served.size() == 5; }));
    EXPECT_EQ(seen.served, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seen.servedOn, std::vector<std::thread::id>(5, std::this_thread::get_id()));
    EXPECT_FALSE(worker.Finished()) << "still waiting for its quit event";
}

TEST(WorkerThread, ASuspendedThreadRunsOnlyAfterResume) {
    Observations seen;
    SynchronizingWorker worker(true, 0, seen);
    EXPECT_FALSE(WaitUntil([&] { return seen.started.load(); }, std::chrono::milliseconds(50)));
    worker.Resume();
    ASSERT_TRUE(WaitUntil([&] { return seen.started.load(); }));
    EXPECT_FALSE(seen.sawTerminated);
}

TEST(WorkerThread, DestroyingASuspendedThreadRunsExecuteWithTheTerminatedMark) {
    Observations seen;
    auto worker = std::make_unique<SynchronizingWorker>(true, 0, seen);
    worker.reset();
    EXPECT_TRUE(seen.started) << "Execute ran";
    EXPECT_TRUE(seen.sawTerminated);
}

TEST(WorkerThread, AnExceptionLeavingExecuteEndsTheThreadAsFinished) {
    FailingWorker worker;
    ASSERT_TRUE(WaitUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(worker.FatalExceptionMessage(),
              "falhou (WorkerThreadTest, line " + std::to_string(worker.failedLine) + ")");
}

// The failure is seen: its message reaches the handler on the GUI thread, once, while the thread waits.
TEST(WorkerThread, AnExceptionLeavingExecuteIsHandedToItsHandlerOnTheGuiThread) {
    std::vector<std::string> messages;  // the GUI thread's
    std::thread::id handledOn;
    FailingWorker worker([&](const std::string& message) {
        messages.push_back(message);
        handledOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));  // serves the hand-over meanwhile
    ASSERT_TRUE(WaitUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"falhou (WorkerThreadTest, line " +
                                                 std::to_string(worker.failedLine) + ")"});
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

// A worker that fails while it is being ended says nothing: whoever ends it is going away.
TEST(WorkerThread, AFailureWhileTheThreadIsEndedIsNotHandedOn) {
    int handled = 0;
    auto worker = std::make_unique<FailingWorker>([&](const std::string&) { ++handled; }, true);
    worker.reset();  // runs Execute with the terminated mark set, which fails at once
    EXPECT_EQ(handled, 0);
}

TEST(WorkerThread, AMessageQueueExistsFromConstructionUntilTheThreadEnds) {
    Observations seen;
    auto worker = std::make_unique<SynchronizingWorker>(true, 0, seen);
    const platform::ThreadId id = worker->ThreadID();
    EXPECT_TRUE(platform::PostToThread(id, platform::USER_MESSAGE, 0, 0));
    worker.reset();
    EXPECT_FALSE(platform::PostToThread(id, platform::USER_MESSAGE, 0, 0))
        << "a post to an ended thread fails";
}

// Reads, on its own thread, the name the system gave that thread.
class NamedWorker : public platform::WorkerThread {
  public:
    explicit NamedWorker(const char* name) : WorkerThread(false) { StartThread(name); }
    ~NamedWorker() override { EndThread(); }
    std::string seenName;  // read once the thread has ended

  protected:
    void Execute() override { seenName = platform::CurrentThreadName(); }
};

TEST(WorkerThread, ANamedWorkerRunsUnderItsNameCutToWhatTheSystemKeeps) {
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"capture", "capture"},
        {"fifteen letters", "fifteen letters"},  // exactly the 15 characters Linux keeps
        {"a name longer than the system keeps", "a name longer t"},
    };
    for (const auto& named : cases) {
        SCOPED_TRACE(named.given);
        auto worker = std::make_unique<NamedWorker>(named.given);
        worker->WaitFor();
        EXPECT_EQ(worker->seenName, named.kept);
    }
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
