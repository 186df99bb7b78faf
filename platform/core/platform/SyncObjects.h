// Counting semaphores, events and the waits on them.
//
// Every object keeps its state under its own mutex. A thread that has to block registers a Waiter (its own
// mutex, condition variable and flag) on each object it waits for; whoever signals an object wakes the
// waiters registered on it, and they look again. A wait on several objects looks at all of them at once,
// holding all their locks, so that "the lowest signalled index wins" holds at one instant, and it takes the
// count (of a semaphore, or the signal of an auto-reset event) of the object it returns for.
//
// Two cheaper looks for a thread that mostly finds its object signalled: TryWaitForOne takes one object
// without waiting and without locking any other, and an event's IsSignalled looks without any lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class Waiter;

// How a wait that finds nothing signalled begins. Spin: it looks again for a few microseconds (a short spin,
// then a few yields of the core) before it sleeps, for a partner that answers that soon, such as the other
// end of a ring of single samples in the middle of a burst. Sleep: it sleeps at once, for a partner that
// answers in milliseconds (a block that comes with the next recorded buffer), where a spin only burns the
// core.
enum class WaitStart { Spin, Sleep };

class WaitableObject {
  public:
    WaitableObject() = default;
    WaitableObject(const WaitableObject&) = delete;
    WaitableObject& operator=(const WaitableObject&) = delete;
    virtual ~WaitableObject() = default;

  protected:
    // Called with stateMutex_ held: take the object if it is signalled (a count, an auto-reset event's
    // signal).
    virtual bool TryTakeLocked() = 0;
    // Called with stateMutex_ held, after the object became signalled.
    void WakeWaitersLocked();

    std::mutex stateMutex_;  // guards the derived object's state and waiters_

  private:
    friend int WaitForAny(WaitableObject* const* objects, int count, WaitStart start);
    friend bool TryWaitForOne(WaitableObject& object);
    std::vector<Waiter*> waiters_;
};

class Semaphore final : public WaitableObject {
  public:
    Semaphore(int32_t initialCount, int32_t maximumCount);

    // Adds releaseCount to the count. Fails, changing nothing, when the count would pass the maximum.
    // previousCount, when given, receives the count before the release.
    bool Release(int32_t releaseCount = 1, int32_t* previousCount = nullptr);
    int32_t Count();

  private:
    bool TryTakeLocked() override;

    int32_t count_;
    const int32_t maximum_;
};

enum class EventReset { Manual, Automatic };

class Event final : public WaitableObject {
  public:
    Event(EventReset reset, bool initiallySignalled);

    void SetEvent();
    void ResetEvent();
    // A look without the lock, cheap enough for a check at every step of a loop: what the state was at some
    // moment during the call.
    bool IsSignalled() const { return signalled_.load(std::memory_order_acquire); }

  private:
    bool TryTakeLocked() override;

    const EventReset reset_;
    // Changed only under stateMutex_, like every object's state; atomic so that IsSignalled need not lock.
    std::atomic<bool> signalled_;
};

// Waits without time limit until one of `count` objects is signalled and returns its index; when several are,
// the lowest index. A semaphore's count or an auto-reset event's signal is taken for the object returned.
int WaitForAny(WaitableObject* const* objects, int count, WaitStart start = WaitStart::Spin);

inline void WaitForOne(WaitableObject& object) {
    WaitableObject* const objects[] = {&object};
    WaitForAny(objects, 1);
}

// Takes the object (a semaphore's count, an auto-reset event's signal) if it is signalled now and returns
// true; returns false at once otherwise. Locks only this object, so a thread that mostly finds its object
// signalled keeps its hold on that object's lock as short as a release's.
bool TryWaitForOne(WaitableObject& object);

}  // namespace platform
