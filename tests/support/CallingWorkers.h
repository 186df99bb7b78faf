// Workers that hand many numbered calls to the GUI thread, and a ledger of which calls ran how often, for the
// tests of the hand-over: every call must run exactly once, whoever on the GUI thread serves it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/WorkerThread.h"

namespace testing_support {

// How often each call of each worker ran. Touched on the GUI thread only, where the calls run.
class CallLedger {
  public:
    CallLedger(int workers, int calls) : runs_(workers, std::vector<int>(calls, 0)) {}
    void Ran(int worker, int call) {
        ++runs_[worker][call];
        ++total_;
    }
    int Total() const { return total_; }
    // Reports the first few calls that did not run exactly once.
    void ExpectEachRanOnce() const {
        int reported = 0;
        for (size_t w = 0; w < runs_.size(); ++w)
            for (size_t call = 0; call < runs_[w].size() && reported < 10; ++call)
                if (runs_[w][call] != 1) {
                    ADD_FAILURE() << "worker " << w << ", call " << call << " ran " << runs_[w][call]
                                  << " times";
                    ++reported;
                }
    }

  private:
    std::vector<std::vector<int>> runs_;
    int total_ = 0;
};

// Hands `calls` calls to the GUI thread one after another: call i runs `call(i)`. Destroying the worker waits
// for all of them, serving them meanwhile.
class CallingWorker : public platform::WorkerThread {
  public:
    CallingWorker(int calls, std::function<void(int)> call)
        : WorkerThread(false), calls_(calls), call_(std::move(call)) {
        StartThread();
    }
    ~CallingWorker() override { EndThread(); }

  protected:
    void Execute() override {
        for (int i = 0; i < calls_; ++i) Synchronize([this, i] { call_(i); });
    }

  private:
    const int calls_;
    const std::function<void(int)> call_;
};

// `workers` calling workers, each making `calls` calls that note themselves in `ledger` and then run
// `alsoOnCall` (with the worker's and the call's number).
inline std::vector<std::unique_ptr<CallingWorker>> StartCallingWorkers(
    int workers, int calls, CallLedger& ledger, const std::function<void(int, int)>& alsoOnCall) {
    std::vector<std::unique_ptr<CallingWorker>> started;
    for (int w = 0; w < workers; ++w)
        started.push_back(std::make_unique<CallingWorker>(calls, [&ledger, alsoOnCall, w](int i) {
            ledger.Ran(w, i);
            alsoOnCall(w, i);
        }));
    return started;
}

}  // namespace testing_support
