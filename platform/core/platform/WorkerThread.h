// The base of the program's worker threads.
//
// A derived class sets every field it needs and then, as the last step of its constructor, calls StartThread:
// only then does the thread exist, so Execute never sees a half-built object. A thread created suspended
// waits for Resume before it runs Execute.
//
// A derived destructor first wakes its own thread, then calls EndThread (mark terminated, wait for the end,
// join), and only then lets its members go: the thread never outlives what it uses. A worker destroyed with
// its thread still running fails an assertion. Waiting on the GUI thread
// keeps serving calls that workers hand over with Synchronize, so a worker blocked in Synchronize can always
// finish. An exception that leaves Execute ends the thread; the thread still counts as finished. A derived
// class that wants the failure seen gives a handler (OnFatalException), which then runs on the GUI thread
// with the exception's message while the failed thread waits.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/SyncObjects.h"
#include "platform/ThreadMessages.h"

namespace platform {

class WorkerThread {
  public:
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    virtual ~WorkerThread();

    ThreadId ThreadID() const { return id_; }
    bool Finished() const { return finished_.load(); }
    // The message of the exception that ended Execute, empty when it returned normally. Read once Finished().
    const std::string& FatalExceptionMessage() const { return fatalExceptionMessage_; }

    void Resume();
    void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
    // Waits until the thread has finished; on the GUI thread it serves handed-over calls meanwhile.
    void WaitFor();

  protected:
    explicit WorkerThread(bool createSuspended);

    // `name` names the thread for the system's tools (ThreadName.h); a test's worker may go unnamed.
    void StartThread(const char* name = nullptr);
    void EndThread();
    // Before StartThread: `handler` runs on the GUI thread with the message of an exception that ended
    // Execute, unless the thread was being ended (Terminated) by then.
    void OnFatalException(std::function<void(const std::string& message)> handler) {
        fatalExceptionHandler_ = std::move(handler);
    }

    virtual void Execute() = 0;
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }
    // Runs `call` on the GUI thread and returns when it has run there.
    void Synchronize(const std::function<void()>& call);

  private:
    void Run();
    void ReportFatalException();

    const bool createSuspended_;
    const char* name_ = nullptr;
    const ThreadId id_;
    Event resumeEvent_{EventReset::Manual, false};
    Event finishedEvent_{EventReset::Manual, false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::string fatalExceptionMessage_;
    bool endedByException_ = false;
    std::function<void(const std::string&)> fatalExceptionHandler_;
    std::thread thread_;
};

}  // namespace platform
