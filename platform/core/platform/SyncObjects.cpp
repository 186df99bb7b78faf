#include "platform/SyncObjects.h"

#include <algorithm>
#include <array>
#include <thread>

#include "platform/Assertions.h"

namespace platform {

// One blocked thread. Signallers set `woken_` under `wokenMutex_`; the waiter clears it before it looks at
// its objects.
class Waiter {
  public:
    void Wake() {
        {
            std::lock_guard lock(wokenMutex_);
            woken_ = true;
        }
        condition_.notify_one();
    }
    void Clear() {
        std::lock_guard lock(wokenMutex_);
        woken_ = false;
    }
    void Sleep() {
        std::unique_lock lock(wokenMutex_);
        condition_.wait(lock, [this] { return woken_; });
    }

  private:
    std::mutex wokenMutex_;
    std::condition_variable condition_;
    bool woken_ = false;
};

void WaitableObject::WakeWaitersLocked() {
    for (Waiter* waiter : waiters_) waiter->Wake();
}

namespace {

constexpr int kMaximumWaitObjects = 4;
constexpr int kSpinAttempts = 64;
constexpr int kYieldAttempts = 16;

// Locks the mutexes of a set of objects in address order, so that two multi-waits never deadlock.
class AllLocked {
  public:
    AllLocked(std::mutex* const* mutexes, int count) : count_(count) {
        std::copy(mutexes, mutexes + count, sorted_.begin());
        std::sort(sorted_.begin(), sorted_.begin() + count);
        count_ = static_cast<int>(std::unique(sorted_.begin(), sorted_.begin() + count) - sorted_.begin());
        for (int i = 0; i < count_; ++i) sorted_[i]->lock();
    }
    ~AllLocked() {
        for (int i = count_ - 1; i >= 0; --i) sorted_[i]->unlock();
    }

  private:
    std::array<std::mutex*, kMaximumWaitObjects> sorted_{};
    int count_;
};

// A pause for a spinning thread, which leaves the core to a sibling hyper-thread.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

int WaitForAny(WaitableObject* const* objects, int count, WaitStart start) {
    PLATFORM_ASSERT(count >= 1 && count <= kMaximumWaitObjects, "WaitForAny: 1 to 4 objects");
    std::array<std::mutex*, kMaximumWaitObjects> mutexes{};
    for (int i = 0; i < count; ++i) mutexes[i] = &objects[i]->stateMutex_;
    // The lowest signalled index, taking that object; -1 when none is signalled. Looks at all of them at
    // once.
    const auto tryTakeFirst = [&] {
        AllLocked lock(mutexes.data(), count);
        for (int i = 0; i < count; ++i)
            if (objects[i]->TryTakeLocked()) return i;
        return -1;
    };

    // A short spin before sleeping: a partner that answers within a few microseconds (the other end of a
    // ring of single samples, most of the time) is met without the cost of a sleep and a wake-up.
    const int attempts = start == WaitStart::Spin ? kSpinAttempts + kYieldAttempts : 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (const int taken = tryTakeFirst(); taken >= 0) return taken;
        if (attempt < kSpinAttempts)
            CpuRelax();
        else
            std::this_thread::yield();
    }

    Waiter waiter;
    bool registered = false;
    for (;;) {
        waiter.Clear();
        {
            AllLocked lock(mutexes.data(), count);
            for (int i = 0; i < count; ++i) {
                if (objects[i]->TryTakeLocked()) {
                    if (registered) {
                        for (int j = 0; j < count; ++j) std::erase(objects[j]->waiters_, &waiter);
                    }
                    return i;
                }
            }
            if (!registered) {
                for (int j = 0; j < count; ++j) objects[j]->waiters_.push_back(&waiter);
                registered = true;
            }
        }
        waiter.Sleep();
    }
}

bool TryWaitForOne(WaitableObject& object) {
    std::lock_guard lock(object.stateMutex_);
    return object.TryTakeLocked();
}

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount) {
    PLATFORM_ASSERT(initialCount >= 0 && initialCount <= maximumCount && maximumCount > 0,
                    "Semaphore: 0 <= initial count <= maximum count");
}

bool Semaphore::Release(int32_t releaseCount, int32_t* previousCount) {
    std::lock_guard lock(stateMutex_);
    if (previousCount) *previousCount = count_;
    if (releaseCount <= 0 || releaseCount > maximum_ - count_) return false;
    count_ += releaseCount;
    WakeWaitersLocked();
    return true;
}

int32_t Semaphore::Count() {
    std::lock_guard lock(stateMutex_);
    return count_;
}

bool Semaphore::TryTakeLocked() {
    if (count_ == 0) return false;
    --count_;
    return true;
}

Event::Event(EventReset reset, bool initiallySignalled) : reset_(reset), signalled_(initiallySignalled) {}

void Event::SetEvent() {
    std::lock_guard lock(stateMutex_);
    signalled_.store(true, std::memory_order_release);
    WakeWaitersLocked();
}

void Event::ResetEvent() {
    std::lock_guard lock(stateMutex_);
    signalled_.store(false, std::memory_order_release);
}

bool Event::TryTakeLocked() {
    if (!signalled_.load(std::memory_order_relaxed)) return false;
    if (reset_ == EventReset::Automatic) signalled_.store(false, std::memory_order_release);
    return true;
}

}  // namespace platform
