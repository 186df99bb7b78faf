/*
 * Plays the excitation block by block and fades it when it is turned off. The controlling thread
 * only sets atomic flags; Render reads them once a block and alone moves the position and the
 * gain, then publishes both results.
 */
#include "ExcitationSignal.h"

#include <algorithm>
#include <cmath>

// At 48000 Hz the step is 1/480, a fade of 480 frames; the lower bound of 1 keeps it from
// exceeding full gain.
TExcitationSignal::TExcitationSignal(std::vector<float> excitation, double rateHz)
    : samples(std::move(excitation)), fadeStep(static_cast<float>(1 / std::max(1.0, 0.01 * rateHz))) {}

void TExcitationSignal::SetOutputOn(bool on) {
    if (on) fadedOut.store(false, std::memory_order_release);
    wantOn.store(on, std::memory_order_release);
}

void TExcitationSignal::Render(float* interleaved, std::size_t frames, unsigned channels) noexcept {
    const bool on = wantOn.load(std::memory_order_acquire);
    const bool started = armed.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < frames; ++i) {
        float value = 0;
        if (started && position < samples.size() && gain > 0) {
            // The gain only falls: turning the output on again halfway holds it where it is.
            if (!on) gain = std::max(0.0f, gain - fadeStep);
            value = gain * samples[position++];
        }
        for (unsigned c = 0; c < channels; ++c) interleaved[i * channels + c] = value;
    }
    played.store(position, std::memory_order_release);
    // Off, and nothing more of the excitation to be heard: never begun, faded to silence, or played out.
    if (!on && (!started || gain == 0 || position >= samples.size()))
        fadedOut.store(true, std::memory_order_release);
}
