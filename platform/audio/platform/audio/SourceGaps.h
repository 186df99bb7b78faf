// Frames that a source recorded but that never reached the program, found from the source's steady rate
// against the steady clock: for a sound server that drops what its client does not read in time (its buffer
// overflowed while the process was stopped, say) and says nothing of it.
//
// The lag is how far the frames handed over fall behind what the rate promises since the first. It wobbles
// with each period and with the scheduling of the threads, and a backlog that arrives at once pays it back;
// the frames of a gap never come, and the lag stays higher by them. So the lag is judged by its lowest value
// over each window of a second: a rise of that lowest value of at least the threshold since the last window
// is a gap, counted once; any smaller change (a clock that drifts by a few parts per million, a latency that
// settles) only moves the mark the next window is judged against.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::audio {

class SourceGaps {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{1000};
    static constexpr std::chrono::milliseconds kThreshold{200};

    explicit SourceGaps(uint32_t framesPerSecond) : framesPerSecond_(framesPerSecond) {}

    // `handedOver` frames in all (recorded, dropped or reported as holes) have come from the source by `at`.
    // Returns the frames of the gaps found by now that were not returned before.
    uint64_t Update(uint64_t handedOver, Clock::time_point at);

  private:
    double LagAt(uint64_t handedOver, Clock::time_point at) const;

    uint32_t framesPerSecond_;
    bool started_ = false;
    Clock::time_point first_;
    uint64_t handedAtFirst_ = 0;
    Clock::time_point windowStart_;
    double windowLowest_ = 0;
    bool marked_ = false;
    double mark_ = 0;  // the lowest lag of the last window judged
};

}  // namespace platform::audio
