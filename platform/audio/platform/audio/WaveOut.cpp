/*
 * Checks output formats, converts samples to 16 bits and keeps the process's one output driver
 * behind a mutex, shared with whoever asks for it.
 */
#include "platform/audio/WaveOut.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::audio {

namespace {

std::mutex driverMutex;
std::shared_ptr<WaveOutDriver> installedDriver;

}  // namespace

bool IsOutputFormat(const OutputFormat& format) {
    const bool knownRate = std::find(std::begin(kOutputRatesHz), std::end(kOutputRatesHz), format.rateHz) !=
                           std::end(kOutputRatesHz);
    return knownRate && (format.channels == 1 || format.channels == 2);
}

int16_t ToInt16(float value) {
    // Full scale is 32768, so 1.0 lands one above the largest value and is clipped to 32767, while
    // -1.0 fits exactly. Clipping comes before the cast, which is undefined out of range.
    const float scaled = std::nearbyint(value * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

uint32_t NoOutputDevice::Start(const OutputFormat& format, OutputRenderer&) {
    return IsOutputFormat(format) ? WAVE_BAD_DEVICE : WAVE_BAD_FORMAT;
}

std::shared_ptr<WaveOutDriver> WaveOutDriver::Current() {
    std::lock_guard lock(driverMutex);
    // Created on first demand and then kept until Install replaces it.
    if (!installedDriver) installedDriver = std::make_shared<NoOutputDevice>();
    return installedDriver;
}

void WaveOutDriver::Install(std::shared_ptr<WaveOutDriver> driver) {
    std::lock_guard lock(driverMutex);
    installedDriver = std::move(driver);
}

}  // namespace platform::audio
