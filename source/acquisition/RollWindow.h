// Roll mode's store, apart from any thread: the latest frames of a span, which a chart recorder's trace
// shows with the newest at its right edge. Each frame is written twice, at its place in a ring of the span
// and one span further on, so that the latest frames always lie side by side, oldest first, and are handed
// over without a copy. Until a whole span has come, the frames so far are the window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TRollWindow {
  public:
    explicit TRollWindow(int channels) : channels(channels == 2 ? 2 : 1) {}

    // Empties the window and sizes it for `length` frames (at least 1); the buffers are made here, none per
    // frame.
    void Begin(int32_t length);
    // One frame, a sample per channel.
    void Add(const float* frame);

    // The span in frames, and how many of them have come (at most the span).
    int32_t Length() const { return length; }
    int32_t Filled() const { return filled; }
    // The latest Filled() frames of `channel`, the oldest first.
    std::span<const float> Latest(int channel) const;
    int Channels() const { return channels; }

  private:
    const int channels;
    int32_t length = 0;
    int32_t next = 0;  // where the next frame goes in the ring
    int32_t filled = 0;
    std::array<std::vector<float>, 2> frames;  // per channel, twice the span
};
