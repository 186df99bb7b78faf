// The capture devices for a window that must never wait for the sound system: Latest answers at once with the
// last listing and starts a fresh one in the background, on a thread of its own; when it has finished, its
// listing becomes the latest (its generation one higher) and the refresh notice runs, on that thread. A
// listing asked for while one runs follows it, once. A sound system that does not answer holds that thread
// alone, for at most SILENT_DEVICE_LIMIT.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio/WaveIn.h"

namespace platform::audio {

class InputDeviceLister {
  public:
    explicit InputDeviceLister(std::shared_ptr<WaveInDriver> driver);
    // Returns once no notice runs: a listing still running finishes on its own, and gives no notice.
    ~InputDeviceLister();
    InputDeviceLister(const InputDeviceLister&) = delete;
    InputDeviceLister& operator=(const InputDeviceLister&) = delete;

    // The last finished listing (generation 0, and no devices, before the first), and a refresh begun.
    InputDeviceListing Latest();
    // Whether a listing runs (or one more is to follow it).
    bool Listing();
    // The last finished listing alone, beginning nothing.
    InputDeviceListing Last();
    // Begins a refresh without asking for the list.
    void Refresh();
    // Runs on the lister's thread after each refresh, with the new listing's generation.
    void OnRefreshed(std::function<void(uint64_t generation)> notice);

  private:
    struct Shared;
    const std::shared_ptr<Shared> shared_;
};

}  // namespace platform::audio
