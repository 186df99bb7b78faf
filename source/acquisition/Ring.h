// The ring between the sources and the painter, over any slot: a fixed number of slots, a read and a write
// index, and two counting semaphores: semFree counts the free slots, semFilled the filled ones not yet taken.
// The default format's road is a ring of single 8-bit samples (SampleRing.h); every other format's, a ring of
// blocks of frames (FrameRing.h).
//
// One producer at a time puts (the capture thread or the generator); the painter alone takes, and frees a
// slot only after its contents have been fully processed (at the default format, plot included: the painter
// waits for the plot of a sweep before it lets the slot of the sweep's last sample go). A stop request
// reaches a producer only when it is done with its current put, so for a moment after Stop and a Start of the
// other source both may put: producerTurn makes their puts take turns. Close wakes a producer waiting for a
// free slot, so that it can end even when nobody takes any more.
//
// A side that finds the ring empty (or full) spins a little before it sleeps only on a ring of single
// samples, whose other end, in the middle of a burst, puts or takes the next sample within microseconds; a
// ring of blocks sleeps at once, since its next block comes with the next recorded buffer, milliseconds
// later.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/SyncObjects.h"

template <typename Cell, int32_t kSlots>
class TRing {
  public:
    static constexpr int32_t SLOTS = kSlots;
    static constexpr platform::WaitStart WAIT_START =
        std::is_arithmetic_v<Cell> ? platform::WaitStart::Spin : platform::WaitStart::Sleep;

    TRing() : cells(std::make_unique<Cell[]>(kSlots)) {}

    // A producer's put of `count` slots in one turn: for each, waits for a free slot, has `fill(slot)` fill
    // it, and announces it. Returns false, leaving the rest unput, once the ring is closing.
    template <typename Fill>
    bool Put(int32_t count, Fill&& fill) {
        std::lock_guard turn(producerTurn);
        for (; count > 0; --count) {
            if (!TakeFreeSlot()) return false;
            const int32_t at = writeIndex.load(std::memory_order_relaxed);
            fill(cells[at]);
            writeIndex.store((at + 1) % kSlots, std::memory_order_relaxed);
            semFilled.Release(1);
        }
        return true;
    }

    // The painter's take: waits until `quit` is signalled (returns false, taking nothing) or a slot is
    // filled; hands it to `process` and frees it only when `process` has returned. Like a put, a take that
    // finds a filled slot locks semFilled only; `quit` is looked at without a lock.
    template <typename Process>
    bool Take(platform::Event& quit, Process&& process) {
        // Quit wins over slots still waiting.
        if (quit.IsSignalled()) return false;
        if (!platform::TryWaitForOne(semFilled)) {
            // The ring is empty: wait for a slot, or for quit.
            platform::WaitableObject* const handles[] = {&quit, &semFilled};
            if (platform::WaitForAny(handles, 2, WAIT_START) != 1) return false;
        }
        process(static_cast<const Cell&>(cells[readIndex]));
        readIndex = (readIndex + 1) % kSlots;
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
    bool TakeFreeSlot() {
        // Most puts find a free slot. A wait on {closing, semFree} at every put would lock both objects, and
        // hold semFree's lock (the one the painter releases into at every take) while locking the other: a
        // quarter of the ring's throughput. A look at `closing` takes no lock, and the free slot is taken
        // alone; only a full ring waits on both, so that Close still wakes the producer.
        if (closing.IsSignalled()) return false;
        if (platform::TryWaitForOne(semFree)) return true;
        // The ring is full: wait for the painter to free a slot, or for Close.
        platform::WaitableObject* const handles[] = {&closing, &semFree};
        return platform::WaitForAny(handles, 2, WAIT_START) == 1;
    }

    const std::unique_ptr<Cell[]> cells;
    int32_t readIndex = 0;
    std::atomic<int32_t> writeIndex{0};  // written under producerTurn; read whole by tests
    platform::Semaphore semFree{kSlots, kSlots};
    platform::Semaphore semFilled{0, kSlots};
    platform::Event closing{platform::EventReset::Manual, false};
    std::mutex producerTurn;  // a producer holds it for a whole put
};
