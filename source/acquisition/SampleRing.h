// The sample ring: the path from the signal sources to the painter at the default format (at the others it is
// the frame ring, FrameRing.h). 10,000 slots (0.5 s at 20,000 samples/s), a read and a write index, and two
// counting semaphores: semFree counts the free slots, semFilled the filled ones not yet taken.
//
// One producer at a time puts (the capture thread or the generator); the painter alone takes, and frees a
// slot only after its sample has been fully processed, plot included. A stop request reaches a producer only
// when it is done with its current put (or block), so for a moment after Stop and a Start of the other source
// both may put: producerTurn makes their puts take turns. Close wakes a producer waiting for a free slot, so
// that it can end even when nobody takes samples any more.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Constants.h"
#include "platform/SyncObjects.h"

class SampleRing {
  public:
    SampleRing();

    // A producer's put: waits for a free slot, fills it, announces it. Returns false, putting nothing, once
    // the ring is closing.
    bool Put(int8_t sample);

    // The painter's take: waits until `quit` is signalled (returns false, taking nothing) or a sample is
    // there; hands it to `process` and frees its slot only when `process` has returned. Like a put, a take
    // that finds a sample locks semFilled only; `quit` is looked at without a lock.
    template <typename Process>
    bool Take(platform::Event& quit, Process&& process) {
        // Quit wins over samples still waiting.
        if (quit.IsSignalled()) return false;
        if (!platform::TryWaitForOne(semFilled)) {
            // The ring is empty: wait for a sample, or for quit.
            platform::WaitableObject* const handles[] = {&quit, &semFilled};
            if (platform::WaitForAny(handles, 2) != 1) return false;
        }
        process(sampleBuffer[readIndex]);
        readIndex = (readIndex + 1) % SAMPLE_BUFFER_SIZE;
        semFree.Release(1);
        return true;
    }

    // Wakes every producer waiting for a free slot, now and from now on.
    void Close() { closing.SetEvent(); }

    // Counts and positions: a snapshot, exact while nobody puts or takes.
    int32_t FreeSlots() { return semFree.Count(); }
    int32_t FilledSlots() { return semFilled.Count(); }
    int32_t ReadIndex() const { return readIndex; }
    int32_t WriteIndex() const { return writeIndex.load(std::memory_order_relaxed); }

  private:
    std::array<int8_t, SAMPLE_BUFFER_SIZE> sampleBuffer{};
    int32_t readIndex = 0;
    std::atomic<int32_t> writeIndex{0};  // written under producerTurn; read whole by tests
    platform::Semaphore semFree{SAMPLE_BUFFER_SIZE, SAMPLE_BUFFER_SIZE};
    platform::Semaphore semFilled{0, SAMPLE_BUFFER_SIZE};
    platform::Event closing{platform::EventReset::Manual, false};
    std::mutex producerTurn;  // a producer holds it for a whole put
};
