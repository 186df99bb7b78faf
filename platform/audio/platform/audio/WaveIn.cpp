/*
 * Builds and checks PCM formats, matches them against what a device records, and keeps the
 * process's one input driver behind a mutex. Current hands out shared ownership, so a driver
 * replaced through Install lives until its last holder lets go.
 */
#include "platform/audio/WaveIn.h"

#include <algorithm>
#include <mutex>

#include "platform/Assertions.h"

namespace platform::audio {

namespace {

std::mutex driverMutex;
std::shared_ptr<WaveInDriver> installedDriver;

}  // namespace

WaveFormat PcmFormat(uint32_t samplesPerSecond, uint16_t channels, uint16_t bitsPerSample) {
    // One frame in bytes: 2 channels of 16 bits make 4, and at 44100 frames a second the byte rate
    // is 176400.
    const auto blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    return {PCM_FORMAT_TAG, channels, samplesPerSecond, samplesPerSecond * blockAlign, blockAlign,
            bitsPerSample,  0};
}

bool IsPcmFormat(const WaveFormat& format) {
    const bool knownShape = (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
                            (format.nChannels == 1 || format.nChannels == 2);
    if (format.wFormatTag != PCM_FORMAT_TAG || !knownShape || format.nSamplesPerSec == 0) return false;
    const uint32_t blockAlign = format.nChannels * format.wBitsPerSample / 8u;
    // Both sizes follow from the other fields, so a header that contradicts itself is refused;
    // cbSize is not looked at.
    return format.nBlockAlign == blockAlign && format.nAvgBytesPerSec == format.nSamplesPerSec * blockAlign;
}

bool RecordableFormats::Includes(const WaveFormat& format) const {
    const uint32_t rate = format.nSamplesPerSec;
    // A list of rates, when there is one, overrides the range entirely.
    const bool rateRecorded = rates.empty() ? lowestRate <= rate && rate <= highestRate
                                            : std::find(rates.begin(), rates.end(), rate) != rates.end();
    return IsPcmFormat(format) && format.nChannels <= channels && rateRecorded;
}

InputDeviceListing InputDeviceListing::Listed(std::vector<InputDevice> devices) {
    InputDeviceListing listing;
    // The names are copied before the move below empties the vector.
    for (const InputDevice& device : devices) listing.names.push_back(device.name);
    listing.devices = std::move(devices);
    return listing;
}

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
