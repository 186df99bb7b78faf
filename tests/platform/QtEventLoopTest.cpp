// The hand-over of calls to the GUI thread served by Qt's event loop (platform/QtEventLoop.h): a worker's
// call wakes an idle loop, and every call runs once when the loop serves inside a wait for a worker.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/GuiThread.h"
#include "support/CallingWorkers.h"
#include "support/WaitingBase.h"

namespace {

TEST(QtEventLoop, AWorkersCallWakesTheIdleLoop) {
    QEventLoop loop;
    bool ran = false, timedOut = false;  // on the GUI thread only
    QTimer::singleShot(testing_support::kGenerousBound, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    std::thread worker([&] {
        platform::GuiThread::RunAndWait([&] {
            ran = true;
            loop.quit();
        });
    });
    loop.exec();  // sleeps until an event comes: the call's wake-up, or the timer
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(timedOut);
}

// Four workers make 300 calls each. Qt's loop serves them first (nothing else serves the hand-over here);
// then each worker's destructor waits for its worker, serving every worker's calls; and every fourth call
// runs Qt's loop itself, as a message box does, so that calls are served inside the serving of another.
TEST(QtEventLoop, EveryCallRunsOnceWhenTheLoopServesInsideAWait) {
    constexpr int kWorkers = 4, kCalls = 300;
    testing_support::CallLedger ledger(kWorkers, kCalls);
    auto workers = testing_support::StartCallingWorkers(kWorkers, kCalls, ledger, [](int, int call) {
        if (call % 4 == 0)
            for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    });
    ASSERT_TRUE(testing_support::WaitServing([&] { return ledger.Total() >= kWorkers * kCalls / 4; },
                                             [] { QCoreApplication::processEvents(); }));
    workers.clear();
    EXPECT_EQ(ledger.Total(), kWorkers * kCalls);
    ledger.ExpectEachRanOnce();
}

}  // namespace
