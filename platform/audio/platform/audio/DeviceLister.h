// The devices of one side of the sound device (capture or playback) for a window that must never wait for the
// sound system: Latest answers at once with the last listing and starts a fresh one in the background, on a
// thread of its own; when it has finished, its listing becomes the latest (its generation one higher) and the
// refresh notice runs, on that thread. A listing asked for while one runs follows it, once. A sound system
// that does not answer holds that thread alone, for at most SILENT_DEVICE_LIMIT. InputDeviceLister and
// OutputDeviceLister are its two sides.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::audio {

// `DeviceListing` is InputDeviceListing or OutputDeviceListing (instantiated in DeviceLister.cpp).
template <class DeviceListing>
class DeviceLister {
  public:
    // `list` asks the sound system for a listing; it runs on the lister's thread, named `threadName`.
    DeviceLister(std::function<DeviceListing()> list, const char* threadName);
    // Returns once no notice runs: a listing still running finishes on its own, and gives no notice.
    ~DeviceLister();
    DeviceLister(const DeviceLister&) = delete;
    DeviceLister& operator=(const DeviceLister&) = delete;

    // The last finished listing (generation 0, and no devices, before the first), and a refresh begun.
    DeviceListing Latest();
    // Whether a listing runs (or one more is to follow it).
    bool Listing();
    // The last finished listing alone, beginning nothing.
    DeviceListing Last();
    // Begins a refresh without asking for the list.
    void Refresh();
    // Runs on the lister's thread after each refresh, with the new listing's generation.
    void OnRefreshed(std::function<void(uint64_t generation)> notice);

  private:
    struct Shared;
    const std::shared_ptr<Shared> shared_;
};

}  // namespace platform::audio
