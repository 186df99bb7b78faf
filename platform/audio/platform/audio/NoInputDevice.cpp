/*
 * Stands in for a capture driver where there is none: opening fails, calls on a handle are
 * refused, and the device listing is empty.
 */
#include "platform/audio/NoInputDevice.h"

namespace platform::audio {

// Missing arguments are reported before the missing device. `*handle` is never written, so the
// caller must go by the result.
uint32_t NoInputDevice::Open(WaveInHandle* handle, const WaveFormat* format, ThreadId) {
    if (handle == nullptr || format == nullptr) return WAVE_INVALID_PARAM;
    return WAVE_BAD_DEVICE;
}

uint32_t NoInputDevice::PrepareHeader(WaveInHandle, WaveHeader*, uint32_t) { return WAVE_INVALID_HANDLE; }
uint32_t NoInputDevice::UnprepareHeader(WaveInHandle, WaveHeader*, uint32_t) { return WAVE_INVALID_HANDLE; }
uint32_t NoInputDevice::AddBuffer(WaveInHandle, WaveHeader*, uint32_t) { return WAVE_INVALID_HANDLE; }
uint32_t NoInputDevice::Start(WaveInHandle) { return WAVE_INVALID_HANDLE; }
uint32_t NoInputDevice::Reset(WaveInHandle) { return WAVE_INVALID_HANDLE; }
uint32_t NoInputDevice::Close(WaveInHandle) { return WAVE_INVALID_HANDLE; }
// `*frames` stays as the caller left it.
uint32_t NoInputDevice::GetDroppedFrames(WaveInHandle, uint64_t*) { return WAVE_INVALID_HANDLE; }

InputDeviceListing NoInputDevice::ListInputDevices() { return InputDeviceListing::Listed({}); }

}  // namespace platform::audio
