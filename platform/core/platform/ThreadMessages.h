// Per-thread message queues, found by thread id.
//
// A queue exists for a thread from the moment it is registered (the worker base does that before the thread
// runs) until the thread ends. Posting to a thread without a queue fails and the message is lost. A thread
// takes messages only from its own queue, waiting without time limit for the first one within a range of
// numbers; the quit message is taken whatever the range. It may also take, without waiting, every queued
// message of a range at once (for requests that later ones override).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

using ThreadId = uint32_t;

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

constexpr uint32_t QUIT_MESSAGE = 0x0012;
constexpr uint32_t USER_MESSAGE = 0x0400;  // the first number free for a program's own messages

ThreadId NewThreadId();

// For the worker base: gives `id` a queue and makes it the calling thread's id (BindCurrentThread), or
// removes the queue, dropping what is left in it (and returning how many that was). A post that races the
// removal either lands before it, and is dropped with the rest, or fails.
void RegisterMessageQueue(ThreadId id);
void BindCurrentThread(ThreadId id);
size_t UnregisterMessageQueue(ThreadId id);

// Appends a message to thread `id`'s queue; false, and the message is lost, when that thread has no queue.
bool PostToThread(ThreadId id, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Takes the next message numbered first..last (or the quit message) from the calling thread's own queue,
// waiting for one without time limit. Returns false for the quit message, true for any other. Messages
// outside the range stay queued, in order.
bool GetThreadMessage(ThreadMessage& received, uint32_t first, uint32_t last);

// Takes, without waiting, every message numbered first..last from the calling thread's own queue and returns
// them in the order they were posted. The other messages stay queued, in order.
std::vector<ThreadMessage> TakeQueuedThreadMessages(uint32_t first, uint32_t last);

}  // namespace platform
