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

#include <functional>

namespace platform::GuiThread {

// Makes the calling thread the GUI thread. `wakeEventLoop`, called from any thread after a call was queued,
// must make the event loop call ServePending soon; it may be empty when the GUI thread only uses ServeUntil.
void Attach(std::function<void()> wakeEventLoop);
bool IsCurrent();

// From any thread: runs `call` on the GUI thread and returns when it has finished; an exception that leaves
// `call` is raised again here. On the GUI thread itself, runs `call` directly.
void RunAndWait(const std::function<void()>& call);

// On the GUI thread: runs every call queued so far.
void ServePending();

// On the GUI thread: runs queued calls until `done` holds. `done` is evaluated under the module's lock;
// whoever makes it true must then call NotifyStateChanged.
void ServeUntil(const std::function<bool()>& done);
void NotifyStateChanged(const std::function<void()>& change);

}  // namespace platform::GuiThread
