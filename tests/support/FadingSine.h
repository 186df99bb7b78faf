// A played signal of the test's own: a sine of `frequency` at `level` of full scale on every channel, faded
// in and out linearly over `fadeFrames` frames as it is turned on and off.
#pragma once

#include <atomic>
#include <cmath>
#include <numbers>

#include "PlayedSignal.h"

class TFadingSine : public TPlayedSignal {
  public:
    TFadingSine(double frequencyPerFrame, float sineLevel, int fadeFrames)
        : step(2 * std::numbers::pi * frequencyPerFrame),
          periodFrames(1 / frequencyPerFrame),
          level(sineLevel),
          fadeStep(1.0f / fadeFrames) {}

    void SetOutputOn(bool on) override {
        wantOn.store(on, std::memory_order_relaxed);
        if (on) fadedOut.store(false, std::memory_order_relaxed);
    }
    bool FadedOut() const override { return fadedOut.load(std::memory_order_relaxed); }
    // Its phase is 0 at the first frame it renders: period k begins at frame k × the period.
    TSignalPeriod Period() const override {
        const uint64_t frames = rendered.load(std::memory_order_relaxed);
        if (frames == 0) return {false, 0, periodFrames, 0};
        const double start = std::floor(static_cast<double>(frames - 1) / periodFrames) * periodFrames;
        return {true, start, periodFrames, frames};
    }

    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override {
        const bool on = wantOn.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i) {
            gain = on ? std::fmin(1.0f, gain + fadeStep) : std::fmax(0.0f, gain - fadeStep);
            const float value = gain * level * static_cast<float>(std::sin(phase));
            phase = std::fmod(phase + step, 2 * std::numbers::pi);
            for (unsigned c = 0; c < channels; ++c) interleaved[i * channels + c] = value;
        }
        if (!on && gain == 0.0f) fadedOut.store(true, std::memory_order_relaxed);
        rendered.fetch_add(frames, std::memory_order_relaxed);
    }

    // The largest step between two frames the signal can make: the sine's own at full gain, and the fade's.
    float LargestStep() const { return level * static_cast<float>(step) + level * fadeStep; }

  private:
    const double step;
    const double periodFrames;
    const float level;
    const float fadeStep;
    std::atomic<bool> wantOn{false};
    std::atomic<bool> fadedOut{true};
    std::atomic<uint64_t> rendered{0};
    // The device's thread alone.
    float gain = 0;
    double phase = 0;
};
