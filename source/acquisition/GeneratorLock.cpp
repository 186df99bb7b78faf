/*
 * Two exchanges between threads, neither with a lock. The periods sit behind a sequence number,
 * and Periods reads them again whenever that number is odd or has moved. The arrival statistics
 * are written by NoteArrival alone and published through the note count. Reset therefore only
 * counts a request, which the next NoteArrival carries out.
 */
#include "GeneratorLock.h"

#include <cmath>

void TGeneratorLock::Publish(const TPeriods& periods) {
    // The number goes, say, from 4 to 5 and then 6. A second writer at the same time would make it
    // even in mid-write, hence the single publishing thread.
    sequence.fetch_add(1, std::memory_order_acq_rel);
    valid.store(periods.valid, std::memory_order_relaxed);
    start.store(periods.start, std::memory_order_relaxed);
    length.store(periods.length, std::memory_order_relaxed);
    sequence.fetch_add(1, std::memory_order_release);
}

TGeneratorLock::TPeriods TGeneratorLock::Periods() const {
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if (before % 2 == 1) continue;
        // Acquire loads, so that the second look at the sequence comes after them (a fence would do the same,
        // but ThreadSanitizer does not follow fences).
        TPeriods periods{valid.load(std::memory_order_acquire), start.load(std::memory_order_acquire),
                         length.load(std::memory_order_acquire)};
        if (sequence.load(std::memory_order_relaxed) == before) return periods;
    }
}

double TGeneratorLock::PhaseOf(const TPeriods& periods, uint64_t frame) {
    if (!periods.valid || periods.length <= 0) return 0;
    const double periodsIn = (static_cast<double>(frame) - periods.start) / periods.length;
    // Floor, not truncation, keeps frames before the start in range: frame 90 with start 100 and
    // length 80 is at -0.125, which becomes phase 0.875.
    return periodsIn - std::floor(periodsIn);
}

TGeneratorLock::TInputClock TGeneratorLock::InputClock() const {
    const uint64_t count = notes.load(std::memory_order_acquire);
    if (count == 0) return {};
    const int64_t earliestNs = earliest.load(std::memory_order_relaxed);
    // Offsets of 1000, 900 and 1100 give a first of 1000 and a sum of 0, so the mean is 1000 and
    // the lag 100.
    const int64_t meanNs = first.load(std::memory_order_relaxed) +
                           sum.load(std::memory_order_relaxed) / static_cast<int64_t>(count);
    return {count, std::chrono::nanoseconds(earliestNs), std::chrono::nanoseconds(meanNs - earliestNs)};
}

void TGeneratorLock::Reset() { resets.fetch_add(1, std::memory_order_relaxed); }

void TGeneratorLock::NoteArrival(uint64_t frame, uint32_t rateHz, std::chrono::steady_clock::time_point at) {
    // The arrival time less the frame's nominal time; a late arrival only raises it, so the
    // smallest is nearest the input's true clock. The rate must not be 0.
    const int64_t offset =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() -
        static_cast<int64_t>(static_cast<double>(frame) * 1e9 / rateHz);
    // Several resets between two notes cause a single fresh start.
    if (const uint32_t asked = resets.load(std::memory_order_relaxed); asked != resetsSeen) {
        resetsSeen = asked;
        notes.store(0, std::memory_order_release);
    }
    const uint64_t count = notes.load(std::memory_order_relaxed);
    if (count == 0) {
        first.store(offset, std::memory_order_relaxed);
        earliest.store(offset, std::memory_order_relaxed);
        sum.store(0, std::memory_order_relaxed);
    } else if (offset < earliest.load(std::memory_order_relaxed)) {
        earliest.store(offset, std::memory_order_relaxed);
    }
    // Summing differences keeps the total small: raw offsets of 10^15 ns would overflow 64 bits
    // after about 9,200 notes.
    sum.store(sum.load(std::memory_order_relaxed) + (offset - first.load(std::memory_order_relaxed)),
              std::memory_order_relaxed);
    // Stored last, so that a reader who sees this count also sees the values behind it.
    notes.store(count + 1, std::memory_order_release);
}
