#include "platform/GuiThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Assertions.h"

namespace platform::GuiThread {

namespace {

struct State {
    std::mutex handOverMutex;            // guards everything below and the PendingCalls queued
    std::condition_variable workForGui;  // a call was queued, or a ServeUntil condition changed
    std::condition_variable callFinished;
    std::deque<HandedCall*> pending;
    std::thread::id guiThread;
    std::function<void()> wakeEventLoop;
};

// Never destroyed: exit() may be called while a worker still waits in RunAndWait (Qt's xcb plugin calls it
// from inside a message box when the display goes away), and destroying a condition variable that a thread
// waits on blocks until the waiter wakes, which it never does.
State& state() {
    static State& instance = *new State;
    return instance;
}

// Runs one call outside the lock and hands its outcome back under the lock.
void RunOne(std::unique_lock<std::mutex>& lock) {
    HandedCall* next = state().pending.front();
    state().pending.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
        (*next->call)();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    next->failure = failure;
    next->finished = true;
    state().callFinished.notify_all();
}

}  // namespace

void Attach(std::function<void()> wakeEventLoop) {
    std::lock_guard lock(state().handOverMutex);
    state().guiThread = std::this_thread::get_id();
    state().wakeEventLoop = std::move(wakeEventLoop);
}

bool IsCurrent() {
    std::lock_guard lock(state().handOverMutex);
    return state().guiThread == std::this_thread::get_id();
}

void RunAndWait(const std::function<void()>& call) {
    HandedCall handed;
    handed.Begin(call);
    handed.End();
}

void HandedCall::Begin(const std::function<void()>& handedCall) {
    PLATFORM_ASSERT(!begun, "A handed call is begun again only once it has ended");
    begun = true;
    if (IsCurrent()) {
        try {
            handedCall();
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        return;
    }
    std::function<void()> wake;
    {
        std::unique_lock lock(state().handOverMutex);
        PLATFORM_ASSERT(state().guiThread != std::thread::id(),
                        "RunAndWait before a GUI thread was attached");
        call = &handedCall;
        failure = nullptr;
        finished = false;
        state().pending.push_back(this);
        wake = state().wakeEventLoop;
    }
    state().workForGui.notify_all();
    if (wake) wake();
}

void HandedCall::End() {
    if (!begun) return;
    begun = false;
    std::exception_ptr failed;
    {
        std::unique_lock lock(state().handOverMutex);
        // No waiter, no wake-up: a call that has long run costs its GUI thread no notification here.
        state().callFinished.wait(lock, [this] { return finished; });
        failed = std::exchange(failure, nullptr);
        finished = false;
    }
    if (failed) std::rethrow_exception(failed);
}

bool HandedCall::TryEnd() {
    if (!begun) return true;
    {
        std::unique_lock lock(state().handOverMutex);
        if (!finished) return false;
    }
    End();
    return true;
}

void ServePending() {
    std::unique_lock lock(state().handOverMutex);
    // Only the calls queued so far: a worker that queues again at once waits for the next round.
    for (size_t queued = state().pending.size(); queued > 0 && !state().pending.empty(); --queued)
        RunOne(lock);
}

void ServeUntil(const std::function<bool()>& done) {
    std::unique_lock lock(state().handOverMutex);
    while (!done()) {
        if (!state().pending.empty())
            RunOne(lock);
        else
            state().workForGui.wait(lock);
    }
}

void NotifyStateChanged(const std::function<void()>& change) {
    {
        std::lock_guard lock(state().handOverMutex);
        change();
    }
    state().workForGui.notify_all();
}

}  // namespace platform::GuiThread
