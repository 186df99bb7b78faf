// The playback devices for a window that must never wait for the sound system, as InputDeviceLister gives the
// capture devices: Latest answers at once with the last listing and starts a fresh one on a thread of its
// own; once that has finished, it becomes the latest (its generation one higher) and the refresh notice runs,
// on that thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio/WaveOut.h"

namespace platform::audio {

class OutputDeviceLister {
  public:
    explicit OutputDeviceLister(std::shared_ptr<WaveOutDriver> driver);
    // Returns once no notice runs: a listing still running finishes on its own, and gives no notice.
    ~OutputDeviceLister();
    OutputDeviceLister(const OutputDeviceLister&) = delete;
    OutputDeviceLister& operator=(const OutputDeviceLister&) = delete;

    // The last finished listing (generation 0, and no devices, before the first), and a refresh begun.
    OutputDeviceListing Latest();
    // The last finished listing alone, beginning nothing.
    OutputDeviceListing Last();
    void Refresh();
    // Runs on the lister's thread after each refresh, with the new listing's generation.
    void OnRefreshed(std::function<void(uint64_t generation)> notice);

  private:
    struct Shared;
    const std::shared_ptr<Shared> shared_;
};

}  // namespace platform::audio
