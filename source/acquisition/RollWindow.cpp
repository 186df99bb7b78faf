#include "RollWindow.h"

#include <algorithm>

void TRollWindow::Begin(int32_t frameCount) {
    length = std::max<int32_t>(1, frameCount);
    next = 0;
    filled = 0;
    for (int c = 0; c < channels; ++c) frames[c].assign(2 * static_cast<size_t>(length), 0.0f);
}

void TRollWindow::Add(const float* frame) {
    if (length == 0) Begin(1);
    for (int c = 0; c < channels; ++c) {
        frames[c][next] = frame[c];
        frames[c][next + length] = frame[c];
    }
    if (++next == length) next = 0;
    if (filled < length) ++filled;
}

std::span<const float> TRollWindow::Latest(int channel) const {
    if (length == 0) return {};
    // The frame just written stands at next - 1 + length; the window ends after it.
    const size_t end = static_cast<size_t>(next) + static_cast<size_t>(length);
    return {frames[channel == 1 && channels == 2 ? 1 : 0].data() + (end - filled),
            static_cast<size_t>(filled)};
}
