/*
 * Finds lost frames by comparing the count handed over with what the rate promises since the first
 * Update. Update keeps the lowest lag of the current window, and JudgeWindow weighs it against the
 * mark once a call arrives after the window's end, so gaps are reported only from within Update.
 */
#include "platform/audio/SourceGaps.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

double SourceGaps::LagAt(uint64_t handedOver, Clock::time_point at) const {
    const double seconds = std::chrono::duration<double>(at - first_).count();
    return seconds * framesPerSecond_ - static_cast<double>(handedOver - handedAtFirst_);
}

uint64_t SourceGaps::Update(uint64_t handedOver, Clock::time_point at) {
    if (!started_) {
        started_ = true;
        first_ = windowStart_ = at;
        handedAtFirst_ = handedOver;
        windowLowest_ = 0;
        return 0;
    }
    const double lag = LagAt(handedOver, at);
    if (at - windowStart_ < kWindow) {
        windowLowest_ = std::min(windowLowest_, lag);
        return 0;
    }
    // The window has ended; this lag opens the next one (after a stall it is the first of the backlog).
    const double lowest = windowLowest_;
    windowStart_ = at;
    windowLowest_ = lag;
    return JudgeWindow(lowest);
}

uint64_t SourceGaps::JudgeWindow(double lowest) {
    const double threshold = std::chrono::duration<double>(kThreshold).count() * framesPerSecond_;
    if (!mark_) {
        mark_ = lowest;
        return 0;
    }
    if (risen_) {
        const double rise = std::min(*risen_, lowest) - *mark_;
        risen_.reset();
        if (rise >= threshold) {
            *mark_ += rise;
            return static_cast<uint64_t>(std::llround(rise));
        }
    } else if (lowest - *mark_ >= threshold) {
        // The mark stays put until the next window confirms the rise. At 48000 frames per second
        // the threshold is 9600: from a mark of 0, lows of 12000 and then 14400 report 12000.
        risen_ = lowest;
        return 0;
    }
    mark_ = lowest;
    return 0;
}

}  // namespace platform::audio
