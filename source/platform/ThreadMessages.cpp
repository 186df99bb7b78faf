/*
 * Passes messages between threads through queues kept in one registry under each thread's id.
 * Posting appends to the target's queue and wakes a waiter; receiving works on the queue of the id
 * bound to the calling thread, so that id must be registered and bound first. The registry's lock
 * is released before a queue's own is taken, so a thread waiting for messages holds up no lookup.
 */
#include "platform/ThreadMessages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Assertions.h"

namespace platform {

namespace {

struct MessageQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
};

class QueueRegistry {
  public:
    static QueueRegistry& Instance() {
        static QueueRegistry registry;
        return registry;
    }
    void Add(ThreadId id) {
        std::lock_guard lock(mutex_);
        queues_[id] = std::make_shared<MessageQueue>();
    }
    void Remove(ThreadId id) {
        std::lock_guard lock(mutex_);
        queues_.erase(id);
    }
    // Shares ownership, so a queue removed while another thread posts to it or waits on it lives
    // until that thread lets go.
    std::shared_ptr<MessageQueue> Find(ThreadId id) {
        std::lock_guard lock(mutex_);
        const auto found = queues_.find(id);
        return found == queues_.end() ? nullptr : found->second;
    }

  private:
    std::mutex mutex_;
    std::map<ThreadId, std::shared_ptr<MessageQueue>> queues_;
};

std::atomic<ThreadId> lastThreadId{0};
// Ids are counted up from 1, so 0 marks a thread that was not bound.
thread_local ThreadId currentThreadId = 0;

// A quit message passes whatever the range, so it also ends a wait for other messages.
bool Wanted(const ThreadMessage& message, uint32_t first, uint32_t last) {
    return message.message == QUIT_MESSAGE || (message.message >= first && message.message <= last);
}

}  // namespace

ThreadId NewThreadId() { return ++lastThreadId; }

ThreadId CurrentThreadId() { return currentThreadId; }

void RegisterMessageQueue(ThreadId id) { QueueRegistry::Instance().Add(id); }

void BindCurrentThread(ThreadId id) { currentThreadId = id; }

void UnregisterMessageQueue(ThreadId id) { QueueRegistry::Instance().Remove(id); }

bool PostThreadMessage(ThreadId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const auto queue = QueueRegistry::Instance().Find(id);
    if (!queue) return false;
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back({message, wParam, lParam});
    }
    queue->arrived.notify_one();
    return true;
}

namespace {

std::shared_ptr<MessageQueue> OwnQueue(const char* caller) {
    auto queue = QueueRegistry::Instance().Find(currentThreadId);
    PLATFORM_ASSERT(queue != nullptr, std::string(caller) + " on a thread without a message queue");
    return queue;
}

}  // namespace

// Takes the oldest wanted message and leaves the others in their order; false means quit.
bool GetThreadMessage(ThreadMessage& received, uint32_t first, uint32_t last) {
    const auto queue = OwnQueue("GetThreadMessage");
    std::unique_lock lock(queue->mutex);
    for (;;) {
        for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
            if (Wanted(*it, first, last)) {
                received = *it;
                queue->messages.erase(it);
                return received.message != QUIT_MESSAGE;
            }
        }
        // Releases the lock while asleep; after a wake-up, even a spurious one, the queue is
        // searched afresh.
        queue->arrived.wait(lock);
    }
}

// Does not wait, and leaves a quit message queued unless its number lies in the range.
std::vector<ThreadMessage> TakeQueuedThreadMessages(uint32_t first, uint32_t last) {
    const auto queue = OwnQueue("TakeQueuedThreadMessages");
    std::vector<ThreadMessage> taken;
    std::lock_guard lock(queue->mutex);
    std::erase_if(queue->messages, [&](const ThreadMessage& message) {
        const bool inRange = message.message >= first && message.message <= last;
        if (inRange) taken.push_back(message);
        return inRange;
    });
    return taken;
}

}  // namespace platform
