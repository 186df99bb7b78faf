// A renderer of the test's own: it writes the running count of the frames it has rendered, times `step`, on
// channel 1, and its negative on channel 2, so that a test can tell each frame played and its order.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/OutputRenderer.h"

class TCountingRenderer : public platform::audio::OutputRenderer {
  public:
    explicit TCountingRenderer(float frameStep = 1.0f / 65536) : step(frameStep) {}
    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override {
        for (std::size_t i = 0; i < frames; ++i) {
            const float value = static_cast<float>(next + 1) * step;
            ++next;
            for (unsigned c = 0; c < channels; ++c) interleaved[i * channels + c] = c == 0 ? value : -value;
        }
        calls.fetch_add(1, std::memory_order_relaxed);
    }
    uint64_t next = 0;  // frames rendered (the device's thread alone)
    std::atomic<int> calls{0};

  private:
    const float step;
};
