// The capture devices, listed in the background (DeviceLister.h).
#pragma once

#include <memory>

#include "platform/audio/DeviceLister.h"
#include "platform/audio/WaveIn.h"

namespace platform::audio {

class InputDeviceLister : public DeviceLister<InputDeviceListing> {
  public:
    explicit InputDeviceLister(std::shared_ptr<WaveInDriver> driver)
        : DeviceLister([driver = std::move(driver)] { return driver->ListInputDevices(); }, "device lister") {
    }
};

}  // namespace platform::audio
