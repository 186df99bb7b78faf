// The playback devices, listed in the background as the capture devices are (DeviceLister.h).
#pragma once

#include <memory>

#include "platform/audio/DeviceLister.h"
#include "platform/audio/WaveOut.h"

namespace platform::audio {

class OutputDeviceLister : public DeviceLister<OutputDeviceListing> {
  public:
    explicit OutputDeviceLister(std::shared_ptr<WaveOutDriver> driver)
        : DeviceLister([driver = std::move(driver)] { return driver->ListOutputDevices(); },
                       "output lister") {}
};

}  // namespace platform::audio
