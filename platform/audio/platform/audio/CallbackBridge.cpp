#include "platform/audio/CallbackBridge.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ThreadName.h"

namespace platform::audio {

CallbackBridge::CallbackBridge(size_t ringBytes, uint16_t bytesPerFrame, uint32_t framesPerSecond,
                               Filling filling)
    : bytesPerFrame_(bytesPerFrame),
      framesPerSecond_(framesPerSecond),
      filling_(std::move(filling)),
      ring_(ringBytes),
      gaps_(framesPerSecond) {
    sem_init(&wake_, 0, 0);
}

CallbackBridge::~CallbackBridge() {
    if (filler_.joinable()) {
        ending_ = true;
        sem_post(&wake_);
        filler_.join();
    }
    sem_destroy(&wake_);
}

void CallbackBridge::StartFiller(std::string threadName) {
    filler_ = std::thread([this, threadName = std::move(threadName)] {
        platform::NameCurrentThread(threadName.c_str());
        Fill();
    });
}

void CallbackBridge::Start() { starts_.fetch_add(1, std::memory_order_release); }

void CallbackBridge::Push(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    if (bytes) {  // else a hole: frames the sound system lost
        taken = std::min(ring_.Free(), count) / bytesPerFrame_ * bytesPerFrame_;
        ring_.Write(bytes, taken);
    }
    if (taken < count) dropped_.fetch_add((count - taken) / bytesPerFrame_, std::memory_order_relaxed);
    handedOver_.fetch_add(count / bytesPerFrame_, std::memory_order_release);
    const uint64_t pushed = pushedBytes_.load(std::memory_order_relaxed) + taken;
    pushedBytes_.store(pushed, std::memory_order_relaxed);
    // A read-modify-write, not a load: it reads the filler's latest position, or the filler's own
    // read-modify-write after it finds these bytes (see Drain).
    const uint64_t wakeAt = wakeAt_.fetch_add(0, std::memory_order_acq_rel);
    if (flushing_.exchange(false) || !bytes || (taken > 0 && pushed >= wakeAt)) sem_post(&wake_);
}

void CallbackBridge::Flush() {
    flushing_ = true;
    sem_post(&wake_);
}

// The filler thread: what the ring holds into the queued buffers, and what was dropped into the count, with
// the frames the sound system never handed over.
void CallbackBridge::Fill() {
    uint64_t reported = 0;
    for (;;) {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        const bool ending = ending_.load();
        Drain();
        const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
        if (dropped != reported) filling_.countDropped(dropped - reported);
        reported = dropped;
        CountGaps();
        if (ending) return;
    }
}

// What the ring holds into the queued buffers, and the position at which the callback is to wake the filler
// next. A push that read the position before it moved finds no reason to wake the filler: so once it has
// moved, the filler looks again, and hands over what has come if that is already enough.
void CallbackBridge::Drain() {
    for (;;) {
        size_t wanted = 0;
        for (auto bytes = ring_.Readable(); !bytes.empty(); bytes = ring_.Readable()) {
            wanted = filling_.deliver(bytes.data(), bytes.size());
            ring_.Consume(bytes.size());
            deliveredBytes_ += bytes.size();
        }
        // Never more than half the ring, which would drop what finds no room before the filler wakes.
        wanted = std::min(wanted, ring_.Capacity() / 2);
        wakeAt_.exchange(deliveredBytes_ + wanted, std::memory_order_acq_rel);
        const uint64_t waiting = pushedBytes_.load(std::memory_order_relaxed) - deliveredBytes_;
        if (waiting == 0 || waiting < wanted) return;
    }
}

// The frames handed over since the last start against the time: a start begins a new count, from the frames
// pushed after it (the frames are read before the starts, so that a start's frames are never judged against
// the count of the start before).
void CallbackBridge::CountGaps() {
    const uint64_t handedOver = handedOver_.load(std::memory_order_acquire);
    if (const uint32_t starts = starts_.load(std::memory_order_acquire); starts != startsSeen_) {
        startsSeen_ = starts;
        gaps_ = SourceGaps(framesPerSecond_);
        handedAtStart_ = handedOver;
    } else if (handedOver > handedAtStart_) {
        if (const uint64_t missed = gaps_.Update(handedOver, filling_.now()); missed > 0)
            filling_.countDropped(missed);
    }
}

}  // namespace platform::audio
