#include "platform/audio/CallbackBridge.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ThreadName.h"

namespace platform::audio {

CallbackBridge::CallbackBridge(size_t ringBytes, uint16_t bytesPerFrame, uint32_t framesPerSecond,
                               Filling filling, size_t wakeBytes)
    : bytesPerFrame_(bytesPerFrame),
      framesPerSecond_(framesPerSecond),
      filling_(std::move(filling)),
      ring_(ringBytes),
      wakeBytes_(wakeBytes),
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
    sinceWake_ += count;
    if (!bytes || sinceWake_ >= wakeBytes_ || flushing_.exchange(false)) {
        sinceWake_ = 0;
        sem_post(&wake_);
    }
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
        for (auto bytes = ring_.Readable(); !bytes.empty(); bytes = ring_.Readable()) {
            filling_.deliver(bytes.data(), bytes.size());
            ring_.Consume(bytes.size());
        }
        const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
        if (dropped != reported) filling_.countDropped(dropped - reported);
        reported = dropped;
        CountGaps();
        if (ending) return;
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
