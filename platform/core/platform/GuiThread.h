// Calls that worker threads hand to the GUI thread, and the GUI thread's serving of them.
//
// A worker's RunAndWait queues a call and blocks until the GUI thread has run it. The GUI thread runs queued
// calls from its event loop, and also while it waits for something in ServeUntil (a worker's end, above all),
// so that a worker blocked in RunAndWait is never left waiting on a GUI thread that waits for it. Each call
// is run exactly once, by whichever of the two gets it first.
//
// Everything handed over passes through this module's std::mutex, so that ThreadSanitizer sees the order.
// The module needs nothing but the standard library: how the GUI thread's event loop is woken is given to
// Attach (the GUI glue's AttachToQtEventLoop, in platform/QtEventLoop.h, wakes Qt's).
#pragma once

#include <exception>
#include <functional>

namespace platform::GuiThread {

// Makes the calling thread the GUI thread. `wakeEventLoop`, called from any thread after a call was queued,
// must make the event loop call ServePending soon; it may be empty when the GUI thread only uses ServeUntil.
void Attach(std::function<void()> wakeEventLoop);
bool IsCurrent();

// From any thread: runs `call` on the GUI thread and returns when it has finished; an exception that leaves
// `call` is raised again here. On the GUI thread itself, runs `call` directly.
void RunAndWait(const std::function<void()>& call);

// RunAndWait in two steps, for a worker that has other things to do before it needs the call's end: Begin
// queues `call` and returns at once, End waits until it has run and raises again an exception that left it
// (nothing when no call was begun). A worker that calls End only once the call has long run need not be woken
// by the GUI thread at all. Between the two, `call` and whatever it reads must stay as they are; the worker
// must call End before either goes, and before it begins the next call. On the GUI thread itself, Begin runs
// `call` directly.
class HandedCall {
  public:
    HandedCall() = default;
    HandedCall(const HandedCall&) = delete;
    HandedCall& operator=(const HandedCall&) = delete;

    void Begin(const std::function<void()>& call);
    void End();
    // End without the wait: true, having ended it, when the call has run (or none was begun); false, leaving
    // it begun, while the GUI thread has yet to run it. For a worker that would rather skip than wait.
    bool TryEnd();
    bool Begun() const { return begun; }

    // The module's, under its lock.
    const std::function<void()>* call = nullptr;
    std::exception_ptr failure;
    bool finished = false;

  private:
    bool begun = false;  // the worker's own
};

// On the GUI thread: runs every call queued so far.
void ServePending();

// On the GUI thread: runs queued calls until `done` holds. `done` is evaluated under the module's lock;
// whoever makes it true must then call NotifyStateChanged.
void ServeUntil(const std::function<bool()>& done);
void NotifyStateChanged(const std::function<void()>& change);

}  // namespace platform::GuiThread
