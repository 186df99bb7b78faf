// The road from a sound system's callback to the queued buffers, for every back end whose sound system calls
// back with what it has recorded (PulseAudio's threaded main loop; JACK, Core Audio or WASAPI's event mode
// alike). The callback pushes the recorded bytes into a ring of the bridge's own (ByteRing), taking no lock
// and allocating nothing, and wakes the bridge's filler thread, which hands what the ring holds to the
// device's queued buffers (QueuedWaveIn::Deliver). Frames that find no room in the ring, and holes that the
// sound system reports (frames it lost), are counted as dropped and handed to the device's count on the
// filler thread too, with the frames that the sound system never handed over at all (SourceGaps: it may
// drop what its client does not read in time, as while this process is stopped, and say nothing of it).
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/audio/ByteRing.h"
#include "platform/audio/SourceGaps.h"

namespace platform::audio {

class CallbackBridge {
  public:
    // Called on the filler thread alone.
    struct Filling {
        std::function<void(const uint8_t* bytes, size_t count)> deliver;  // into the queued buffers
        std::function<void(uint64_t frames)> countDropped;
        // The time at which the filler finds what was pushed, against which the gaps are judged.
        std::function<SourceGaps::Clock::time_point()> now = SourceGaps::Clock::now;
    };

    // A ring of at least `ringBytes`, of frames of `bytesPerFrame` bytes recorded at `framesPerSecond`. The
    // callback wakes the filler once `wakeBytes` have come since its last wake-up (at every push with 0), or
    // at once with a hole, or after Flush: a sound system that calls back in pieces smaller than a queued
    // buffer need not wake the filler when no buffer can be filled yet.
    CallbackBridge(size_t ringBytes, uint16_t bytesPerFrame, uint32_t framesPerSecond, Filling filling,
                   size_t wakeBytes = 0);
    // Ends the filler thread once it has handed over what the ring holds. The sound system must call back no
    // more by then.
    ~CallbackBridge();
    CallbackBridge(const CallbackBridge&) = delete;
    CallbackBridge& operator=(const CallbackBridge&) = delete;

    // Starts the filler thread, under the name given (as ps and gdb show it). What was pushed before waits in
    // the ring for it.
    void StartFiller(std::string threadName);

    // A start of recording: the gaps are counted afresh from the frames pushed after it, since the time
    // stopped is no gap. Called before the callback pushes the first frames of the start.
    void Start();

    // The sound system's callback, from one thread at a time: `count` bytes recorded, or, when `bytes` is
    // null, `count` bytes' worth of frames that the sound system lost. No lock, no allocation.
    void Push(const uint8_t* bytes, size_t count);

    // Wakes the filler to hand over what the ring holds, however little, and has the next push wake it too
    // (one in progress may have taken its bytes before the wake-up and leave them after it). From any thread.
    void Flush();

  private:
    void Fill();
    void CountGaps();

    const uint16_t bytesPerFrame_;
    const uint32_t framesPerSecond_;
    const Filling filling_;
    ByteRing ring_;
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> handedOver_{0};  // frames pushed, holes included
    std::atomic<uint32_t> starts_{0};
    std::atomic<bool> ending_{false};
    std::atomic<bool> flushing_{false};
    const size_t wakeBytes_;
    size_t sinceWake_ = 0;  // the callback's own: bytes pushed since it last woke the filler
    sem_t wake_;            // posted by the callback: sem_post neither locks nor allocates
    std::thread filler_;

    // The filler's own.
    SourceGaps gaps_;
    uint32_t startsSeen_ = 0;
    uint64_t handedAtStart_ = 0;
};

}  // namespace platform::audio
