#include "platform/audio/WaveIn.h"

#include <mutex>

#include "platform/Assertions.h"

namespace platform::audio {

namespace {

std::mutex driverMutex;
std::shared_ptr<WaveInDriver> installedDriver;

}  // namespace

std::shared_ptr<WaveInDriver> WaveInDriver::Current() {
    std::lock_guard lock(driverMutex);
    PLATFORM_ASSERT(installedDriver != nullptr, "No waveform-audio input device was installed");
    return installedDriver;
}

void WaveInDriver::Install(std::shared_ptr<WaveInDriver> driver) {
    std::lock_guard lock(driverMutex);
    installedDriver = std::move(driver);
}

}  // namespace platform::audio
