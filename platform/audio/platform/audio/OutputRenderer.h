// What an output device plays: the program's side of the output's real-time callback.
//
// An output device asks its renderer for the next frames from its own real-time thread, as many as its
// buffer has room for. A renderer answers at once: it takes no lock, allocates nothing and never throws, as a
// late answer is heard as a click. What it writes is float, one value per channel of each frame interleaved
// (left first), full scale at -1 and +1; the device converts to its own sample format.
#pragma once

#include <cstddef>

namespace platform::audio {

class OutputRenderer {
  public:
    virtual ~OutputRenderer() = default;
    // Writes `frames` frames of `channels` interleaved values each to `interleaved`.
    virtual void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept = 0;
};

}  // namespace platform::audio
