// Roll mode's store, apart from any thread: the latest points of a span, which a chart recorder's trace
// shows with the newest at its right edge. A span of up to kMostPoints frames keeps every frame; a longer one
// keeps, for each run of FramesPerPair() frames, its lowest and its highest sample in the order they came
// (peak detection, as a bench scope's roll at slow time bases), so that no spike is lost and a 10 s roll at
// 192,000 Hz holds no more points than a 200 ms sweep. Each point is written twice, at its place in a ring of
// the span and one span further on, so that the latest points always lie side by side, oldest first, and are
// handed over without a copy. Until a whole span has come, the points so far are the window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "CaptureFormat.h"

class TRollWindow {
  public:
    // The most points a channel holds: the longest sweep at the fastest rate (200 ms at 192,000 Hz).
    static constexpr int32_t kMostPoints = MAX_SWEEP_FRAMES;

    explicit TRollWindow(int channels) : channels(channels == 2 ? 2 : 1) {}

    // Empties the window and sizes it for a span of `frames` frames (at least 1); the buffers are made
    // here, none per frame.
    void Begin(int32_t frames);
    // One frame, a sample per channel.
    void Add(const float* frame);

    // The span in frames, as begun.
    int32_t SpanFrames() const { return spanFrames; }
    // The span in points, and how many of them have come (at most the span).
    int32_t Length() const { return length; }
    int32_t Filled() const { return filled; }
    // Frames a pair of points stands for; 1 while every frame is kept.
    int32_t FramesPerPair() const { return framesPerPair; }
    // Points a second at a rate of `rateHz` frames a second.
    double PointRate(double rateHz) const {
        return framesPerPair == 1 ? rateHz : 2.0 * rateHz / framesPerPair;
    }
    // The latest Filled() points of `channel`, the oldest first.
    std::span<const float> Latest(int channel) const;
    int Channels() const { return channels; }

  private:
    void Put(const float* point);

    const int channels;
    int32_t spanFrames = 0;
    int32_t length = 0;
    int32_t framesPerPair = 1;
    int32_t next = 0;  // where the next point goes in the ring
    int32_t filled = 0;
    std::array<std::vector<float>, 2> points;  // per channel, twice the span
    // The run of frames in progress: its lowest and highest sample per channel, and where each came.
    int32_t inRun = 0;
    std::array<float, 2> low{}, high{};
    std::array<int32_t, 2> lowAt{}, highAt{};
};
