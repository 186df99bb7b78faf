// Frames that a source recorded but that never reached the program, found from the source's steady rate
// against the steady clock: for a sound server that drops what its client does not read in time (its buffer
// overflowed while the process was stopped, say) and says nothing of it.
//
// The lag is how far the frames handed over fall behind what the rate promises since the first. It wobbles
// with each period and with the scheduling of the threads, and a backlog that arrives at once pays it back;
// the frames of a gap never come, and the lag stays higher by them. So the lag is judged by its lowest value
// over each window of half a second. When two windows in a row find it at least the threshold above the
// mark (the lowest lag of the last window that did not), the lower of the two rises is a gap, counted once,
// and the mark moves up by it; a rise that only one window shows (a thread held up for longer than a
// window, then catching up) is none. Any smaller change (a clock that drifts by a few parts per million, a
// latency that settles) only moves the mark.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::audio {

class SourceGaps {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{500};
    static constexpr std::chrono::milliseconds kThreshold{200};

    explicit SourceGaps(uint32_t framesPerSecond) : framesPerSecond_(framesPerSecond) {}

    // `handedOver` frames in all (recorded, dropped or reported as holes) have come from the source by `at`.
    // Returns the frames of the gaps found by now that were not returned before.
    uint64_t Update(uint64_t handedOver, Clock::time_point at);

  private:
    double LagAt(uint64_t handedOver, Clock::time_point at) const;
    uint64_t JudgeWindow(double lowest);

    uint32_t framesPerSecond_;
    bool started_ = false;
    Clock::time_point first_;
    uint64_t handedAtFirst_ = 0;
    Clock::time_point windowStart_;
    double windowLowest_ = 0;
    std::optional<double> mark_;
    std::optional<double> risen_;  // the lowest lag of the last window, when it rose by the threshold
};

}  // namespace platform::audio
