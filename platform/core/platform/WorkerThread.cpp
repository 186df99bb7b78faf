#include "platform/WorkerThread.h"

#include "platform/Assertions.h"
#include "platform/GuiThread.h"
#include "platform/ThreadName.h"

namespace platform {

WorkerThread::WorkerThread(bool createSuspended) : createSuspended_(createSuspended), id_(NewThreadId()) {}

WorkerThread::~WorkerThread() {
    // By now the derived object is gone while Execute may still use it: ending the thread here would be too
    // late. A derived destructor that forgot EndThread is a bug to be told at once (the assertion's exception
    // leaves a destructor, which terminates the program with its message).
    PLATFORM_ASSERT(!thread_.joinable(), "A worker's destructor must call EndThread before its members go");
}

void WorkerThread::StartThread(const char* name) {
    name_ = name;
    // The queue exists before the thread runs, so that a request posted right after construction arrives.
    RegisterMessageQueue(id_);
    thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Run() {
    if (name_) NameCurrentThread(name_);
    BindCurrentThread(id_);
    if (createSuspended_) WaitForOne(resumeEvent_);
    try {
        Execute();
    } catch (const std::exception& failure) {
        fatalExceptionMessage_ = failure.what();
        endedByException_ = true;
    } catch (...) {
        fatalExceptionMessage_ = "unknown exception";
        endedByException_ = true;
    }
    ReportFatalException();
    UnregisterMessageQueue(id_);
    finishedEvent_.SetEvent();
    GuiThread::NotifyStateChanged([this] { finished_.store(true); });
}

void WorkerThread::ReportFatalException() {
    if (!endedByException_ || !fatalExceptionHandler_ || Terminated()) return;
    try {
        Synchronize([this] { fatalExceptionHandler_(fatalExceptionMessage_); });
    } catch (...) {
        // The handler's own failure: nothing is left to tell it to, and the thread ends either way.
    }
}

void WorkerThread::Resume() { resumeEvent_.SetEvent(); }

void WorkerThread::WaitFor() {
    if (GuiThread::IsCurrent())
        GuiThread::ServeUntil([this] { return finished_.load(); });
    else
        WaitForOne(finishedEvent_);
}

void WorkerThread::EndThread() {
    if (!thread_.joinable()) return;
    if (!Finished()) {
        Terminate();
        Resume();  // a thread still suspended runs Execute with the terminated mark set
        WaitFor();
    }
    thread_.join();
}

void WorkerThread::Synchronize(const std::function<void()>& call) { GuiThread::RunAndWait(call); }

}  // namespace platform
