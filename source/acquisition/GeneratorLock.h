// What a trigger on the generator needs between the session and the painter, without a lock either way.
//
// The painter counts the frames it gathers and notes, every few hundred, when it took them (NoteArrival): the
// earliest arrival against the count, over the notes since the last Reset, is the input's clock (InputClock).
// The session, from that clock, the output's and the played signal's period, works out where the generator's
// periods begin in the painter's count and publishes it (Publish); the painter reads it at every frame
// (Periods) and begins a sweep where a period begins.
//
// Publish and Reset come from one thread (the GUI thread), NoteArrival and the painter's reads from another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class TGeneratorLock {
  public:
    // The painter notes when its frames come every this many frames: a few times a device buffer.
    static constexpr uint64_t kNoteEveryFrames = 64;

    // Where the periods begin, in the painter's frames: at `start` + k × `length` for every whole k.
    struct TPeriods {
        bool valid = false;
        double start = 0;
        double length = 0;
    };
    void Publish(const TPeriods& periods);
    TPeriods Periods() const;
    // The phase of frame `frame` in its period, 0 to 1 (0 where a period begins); 0 when not valid.
    static double PhaseOf(const TPeriods& periods, uint64_t frame);

    // The input's clock as the painter's notes give it: frame n arrived no earlier than n / rate +
    // `earliestOffset` (time since the steady clock's epoch), and on average `meanLag` later than that.
    struct TInputClock {
        uint64_t notes = 0;
        std::chrono::nanoseconds earliestOffset{0};
        std::chrono::nanoseconds meanLag{0};
    };
    TInputClock InputClock() const;
    // The notes start afresh: the painter's count no longer keeps time with the clock (a new start of the
    // capture, or a new painter).
    void Reset();

    // The painter: its frame `frame` (counted from 0) had come by `at`, at `rateHz`.
    void NoteArrival(uint64_t frame, uint32_t rateHz, std::chrono::steady_clock::time_point at);

  private:
    // The periods, in a sequence lock: odd while being written.
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> valid{false};
    std::atomic<double> start{0}, length{0};

    std::atomic<uint32_t> resets{0};  // asked for by Reset
    // The painter's, read by InputClock.
    uint32_t resetsSeen = 0;
    std::atomic<uint64_t> notes{0};
    std::atomic<int64_t> earliest{0};
    std::atomic<int64_t> first{0};  // the first note's offset, in ns
    std::atomic<int64_t> sum{0};    // of the offsets beyond the first's
};
