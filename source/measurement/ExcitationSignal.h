// A measurement's excitation as the output plays it: once, the same on every channel, from the first frame
// rendered after Arm; silence before and after. Turned off before its end, it fades out over 10 ms, so that
// a measurement stopped half-way ends without a click. The excitation brings its own fades in and out.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "PlayedSignal.h"

class TExcitationSignal : public TPlayedSignal {
  public:
    TExcitationSignal(std::vector<float> excitation, double rateHz);

    void SetOutputOn(bool on) override;
    bool FadedOut() const override { return fadedOut.load(std::memory_order_acquire); }
    // From the next frame rendered, the excitation plays from its start (once on).
    void Arm() { armed.store(true, std::memory_order_release); }
    // The frames of the excitation rendered so far.
    std::size_t Played() const { return played.load(std::memory_order_acquire); }
    std::size_t Length() const { return samples.size(); }

    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override;

  private:
    const std::vector<float> samples;
    const float fadeStep;
    std::atomic<bool> wantOn{false}, armed{false}, fadedOut{true};
    std::atomic<std::size_t> played{0};
    // The device's thread alone.
    std::size_t position = 0;
    float gain = 1;
};
