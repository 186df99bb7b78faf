/*
 * Keeps a registry from thread id to message queue, through which one thread leaves messages for
 * another. A poster looks the queue up by id, appends under the queue's own mutex and wakes its
 * reader; the reader finds its queue through the id bound to the calling thread. A thread
 * therefore needs both a registered queue and a bound id before it can take messages. The
 * registry's lock is held only for the lookup or change of the map, never while a queue's lock is
 * taken.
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
    // Shared ownership keeps this mutex alive for a poster that found the queue just before it was
    // removed from the registry.
    std::mutex messagesMutex;  // guards messages and closed
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
    bool closed = false;  // the thread has ended: a poster that found the queue just before must fail
};

class QueueRegistry {
  public:
    // Never destroyed: workers may still register, post and look up queues while exit() runs the static
    // destructors (Qt ends the process with exit() when the display goes away, the workers still running).
    static QueueRegistry& Instance() {
        static QueueRegistry& registry = *new QueueRegistry;
        return registry;
    }
    void Add(ThreadId id) {
        std::lock_guard lock(queuesMutex_);
        queues_[id] = std::make_shared<MessageQueue>();
    }
    // Removes the queue and returns how many messages were left in it, unread.
    size_t Remove(ThreadId id) {
        std::shared_ptr<MessageQueue> removed;
        {
            std::lock_guard lock(queuesMutex_);
            const auto found = queues_.find(id);
            if (found == queues_.end()) return 0;
            // Moved out so that the queue outlives its map entry and is locked only after the
            // registry's lock is released; other threads' lookups do not wait on this queue.
            removed = std::move(found->second);
            queues_.erase(found);
        }
        std::lock_guard lock(removed->messagesMutex);
        // Set under the same mutex as a post's push: a post that came first is counted below, a
        // later one sees `closed` and fails.
        removed->closed = true;
        return removed->messages.size();
    }
    std::shared_ptr<MessageQueue> Find(ThreadId id) {
        std::lock_guard lock(queuesMutex_);
        const auto found = queues_.find(id);
        return found == queues_.end() ? nullptr : found->second;
    }

  private:
    std::mutex queuesMutex_;
    std::map<ThreadId, std::shared_ptr<MessageQueue>> queues_;
};

// Ids are counted up from 1, which leaves 0 for a thread that has not been bound.
std::atomic<ThreadId> lastThreadId{0};
thread_local ThreadId currentThreadId = 0;

bool Wanted(const ThreadMessage& message, uint32_t first, uint32_t last) {
    return message.message == QUIT_MESSAGE || (message.message >= first && message.message <= last);
}

}  // namespace

ThreadId NewThreadId() { return ++lastThreadId; }

void RegisterMessageQueue(ThreadId id) { QueueRegistry::Instance().Add(id); }

void BindCurrentThread(ThreadId id) { currentThreadId = id; }

size_t UnregisterMessageQueue(ThreadId id) { return QueueRegistry::Instance().Remove(id); }

bool PostToThread(ThreadId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const auto queue = QueueRegistry::Instance().Find(id);
    if (!queue) return false;
    {
        std::lock_guard lock(queue->messagesMutex);
        if (queue->closed) return false;
        queue->messages.push_back({message, wParam, lParam});
    }
    // Notified after the lock is released, so the woken reader need not wait for the poster to let
    // go of it.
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

bool GetThreadMessage(ThreadMessage& received, uint32_t first, uint32_t last) {
    const auto queue = OwnQueue("GetThreadMessage");
    std::unique_lock lock(queue->messagesMutex);
    // Each wake-up searches again from the front, since it may be spurious or come from a message
    // outside the range, which stays queued.
    for (;;) {
        for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
            if (Wanted(*it, first, last)) {
                // Copied before the erase, which destroys the element and invalidates `it`. With
                // 5, 8, 7 queued and the range 7..8, this takes 8 and leaves 5, 7.
                received = *it;
                queue->messages.erase(it);
                return received.message != QUIT_MESSAGE;
            }
        }
        queue->arrived.wait(lock);
    }
}

std::vector<ThreadMessage> TakeQueuedThreadMessages(uint32_t first, uint32_t last) {
    const auto queue = OwnQueue("TakeQueuedThreadMessages");
    std::vector<ThreadMessage> taken;
    std::lock_guard lock(queue->messagesMutex);
    // Tests the range alone, not Wanted, so a quit message outside the range stays queued for
    // GetThreadMessage to find.
    std::erase_if(queue->messages, [&](const ThreadMessage& message) {
        const bool inRange = message.message >= first && message.message <= last;
        if (inRange) taken.push_back(message);
        return inRange;
    });
    return taken;
}

}  // namespace platform
