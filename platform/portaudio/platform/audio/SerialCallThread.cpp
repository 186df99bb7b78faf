#include "platform/audio/SerialCallThread.h"

#include <thread>

namespace platform::audio {

SerialCallThread::SerialCallThread(std::chrono::milliseconds boundAtEnd) : boundAtEnd_(boundAtEnd) {
    // The thread shares the queue rather than the object, so that it can outlive the object.
    std::thread([queue = queue_] { Run(queue); }).detach();
}

SerialCallThread::~SerialCallThread() {
    std::unique_lock lock(queue_->mutex);
    queue_->ending = true;
    queue_->changed.notify_all();
    queue_->changed.wait_for(lock, boundAtEnd_, [&] { return queue_->ended; });
}

void SerialCallThread::Post(std::function<void()> call) {
    std::lock_guard lock(queue_->mutex);
    queue_->calls.push_back(std::move(call));
    queue_->changed.notify_all();
}

void SerialCallThread::Run(const std::shared_ptr<Queue>& queue) {
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->changed.wait(lock, [&] { return !queue->calls.empty() || queue->ending; });
        if (queue->calls.empty()) break;
        std::function<void()> call = std::move(queue->calls.front());
        queue->calls.pop_front();
        lock.unlock();
        call();
        call = nullptr;  // what the call holds goes before the lock is taken again
        lock.lock();
    }
    queue->ended = true;
    queue->changed.notify_all();
}

}  // namespace platform::audio
