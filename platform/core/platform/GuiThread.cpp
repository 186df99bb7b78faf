#include "platform/GuiThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Assertions.h"

namespace platform::GuiThread {

namespace {

struct PendingCall {
    const std::function<void()>* call;
    std::exception_ptr failure;
    bool finished = false;
};

struct State {
    std::mutex handOverMutex;            // guards everything below and the PendingCalls queued
    std::condition_variable workForGui;  // a call was queued, or a ServeUntil condition changed
    std::condition_variable callFinished;
    std::deque<PendingCall*> pending;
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
    PendingCall* next = state().pending.front();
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
    if (IsCurrent()) {
        call();
        return;
    }
    PendingCall pending{&call, nullptr, false};
    std::function<void()> wake;
    {
        std::unique_lock lock(state().handOverMutex);
        PLATFORM_ASSERT(state().guiThread != std::thread::id(),
                        "RunAndWait before a GUI thread was attached");
        state().pending.push_back(&pending);
        wake = state().wakeEventLoop;
    }
    state().workForGui.notify_all();
    if (wake) wake();
    std::unique_lock lock(state().handOverMutex);
    state().callFinished.wait(lock, [&] { return pending.finished; });
    if (pending.failure) std::rethrow_exception(pending.failure);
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
