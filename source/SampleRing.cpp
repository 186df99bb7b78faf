/*
 * Puts samples into a ring, one producer at a time, blocking while it is full unless closing is
 * signalled.
 */
#include "SampleRing.h"

SampleRing::SampleRing() = default;

bool SampleRing::Put(int8_t sample) {
    std::lock_guard turn(producerTurn);
    platform::WaitableObject* const handles[] = {&closing, &semFree};
    if (platform::WaitForAny(handles, 2) != 1) return false;
    const int32_t at = writeIndex.load(std::memory_order_relaxed);
    sampleBuffer[at] = sample;
    writeIndex.store((at + 1) % SAMPLE_BUFFER_SIZE, std::memory_order_relaxed);
    // Released only after the store, so a woken consumer finds the sample.
    semFilled.Release(1);
    return true;
}
