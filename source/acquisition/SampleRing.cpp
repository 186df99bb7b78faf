#include "SampleRing.h"

SampleRing::SampleRing() = default;

bool SampleRing::Put(int8_t sample) {
    std::lock_guard turn(producerTurn);
    // Most puts find a free slot. A wait on {closing, semFree} at every put would lock both objects, and
    // hold semFree's lock (the one the painter releases into at every take) while locking the other: a
    // quarter of the ring's throughput. A look at `closing` takes no lock, and the free slot is taken alone;
    // only a full ring waits on both, so that Close still wakes the producer.
    if (closing.IsSignalled()) return false;
    if (!platform::TryWaitForOne(semFree)) {
        // The ring is full: wait for the painter to free a slot, or for Close.
        platform::WaitableObject* const handles[] = {&closing, &semFree};
        if (platform::WaitForAny(handles, 2) != 1) return false;
    }
    const int32_t at = writeIndex.load(std::memory_order_relaxed);
    sampleBuffer[at] = sample;
    writeIndex.store((at + 1) % SAMPLE_BUFFER_SIZE, std::memory_order_relaxed);
    semFilled.Release(1);
    return true;
}
