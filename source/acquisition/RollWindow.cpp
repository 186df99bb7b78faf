#include "RollWindow.h"

#include <algorithm>

void TRollWindow::Begin(int32_t frames) {
    spanFrames = std::max<int32_t>(1, frames);
    // A pair for each run of frames, as few frames a run as keep the span within kMostPoints.
    framesPerPair = spanFrames <= kMostPoints
                        ? 1
                        : static_cast<int32_t>((2 * int64_t{spanFrames} + kMostPoints - 1) / kMostPoints);
    length = framesPerPair == 1 ? spanFrames : 2 * (spanFrames / framesPerPair);
    next = 0;
    filled = 0;
    inRun = 0;
    for (int c = 0; c < channels; ++c) points[c].assign(2 * static_cast<size_t>(length), 0.0f);
}

void TRollWindow::Put(const float* point) {
    for (int c = 0; c < channels; ++c) {
        points[c][next] = point[c];
        points[c][next + length] = point[c];
    }
    if (++next == length) next = 0;
    if (filled < length) ++filled;
}

void TRollWindow::Add(const float* frame) {
    if (length == 0) Begin(1);
    if (framesPerPair == 1) return Put(frame);
    for (int c = 0; c < channels; ++c) {
        if (inRun == 0 || frame[c] < low[c]) low[c] = frame[c], lowAt[c] = inRun;
        if (inRun == 0 || frame[c] > high[c]) high[c] = frame[c], highAt[c] = inRun;
    }
    if (++inRun < framesPerPair) return;
    inRun = 0;
    // The two extremes in the order they came.
    std::array<float, 2> first{}, second{};
    for (int c = 0; c < channels; ++c) {
        const bool lowFirst = lowAt[c] <= highAt[c];
        first[c] = lowFirst ? low[c] : high[c];
        second[c] = lowFirst ? high[c] : low[c];
    }
    Put(first.data());
    Put(second.data());
}

std::span<const float> TRollWindow::Latest(int channel) const {
    if (length == 0) return {};
    // The point just written stands at next - 1 + length; the window ends after it.
    const size_t end = static_cast<size_t>(next) + static_cast<size_t>(length);
    return {points[channel == 1 && channels == 2 ? 1 : 0].data() + (end - filled),
            static_cast<size_t>(filled)};
}
