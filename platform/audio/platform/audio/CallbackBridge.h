// The road from a sound system's callback to the queued buffers, for every back end whose sound system calls
// back with what it has recorded (PulseAudio's threaded main loop; JACK, Core Audio or WASAPI's event mode
// alike). The callback pushes the recorded bytes into a ring of the bridge's own (ByteRing), taking no lock
// and allocating nothing, and wakes the bridge's filler thread, which hands what the ring holds to the
// device's queued buffers (QueuedWaveIn::Deliver). The filler is woken only once a queued buffer can be
// filled: a sound system that calls back in pieces far smaller than a buffer (PulseAudio's in 5 ms) would
// otherwise wake it at every piece. Frames that find no room in the ring, and holes that the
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
        // Into the queued buffers; returns how many more bytes the buffer being filled takes (0 while no
        // buffer is queued), so that the filler is woken once that many have come. 0 wakes it at every push.
        std::function<size_t(const uint8_t* bytes, size_t count)> deliver;
        std::function<void(uint64_t frames)> countDropped;
        // The time at which the filler finds what was pushed, against which the gaps are judged.
        std::function<SourceGaps::Clock::time_point()> now = SourceGaps::Clock::now;
    };

    // A ring of at least `ringBytes`, of frames of `bytesPerFrame` bytes recorded at `framesPerSecond`. The
    // callback wakes the filler once the bytes its last delivery asked for have come, or at once with a hole,
    // or after Flush.
    CallbackBridge(size_t ringBytes, uint16_t bytesPerFrame, uint32_t framesPerSecond, Filling filling);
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
    void Drain();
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
    // Bytes taken into the ring since the bridge began: the callback's count, and the position in it at
    // which the filler wants to be woken. Both sides change the position by read-modify-writes, so that
    // either the callback sees the filler's new position or the filler sees the callback's bytes.
    std::atomic<uint64_t> pushedBytes_{0};
    std::atomic<uint64_t> wakeAt_{0};
    sem_t wake_;  // posted by the callback: sem_post neither locks nor allocates
    std::thread filler_;

    // The filler's own.
    SourceGaps gaps_;
    uint64_t deliveredBytes_ = 0;
    uint32_t startsSeen_ = 0;
    uint64_t handedAtStart_ = 0;
};

}  // namespace platform::audio
