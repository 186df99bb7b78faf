// The waveform-audio input device of a build without a back end on a real sound system (one configured
// without libpulse): it knows of no capture device, like a machine whose sound server does not run. Every
// open fails with WAVE_BAD_DEVICE, so that Start on the sound card says so, and no handle is ever valid.
#pragma once

#include "platform/audio/WaveIn.h"

namespace platform::audio {

class NoInputDevice final : public WaveInDriver {
  public:
    uint32_t Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) override;
    uint32_t PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t Start(WaveInHandle handle) override;
    uint32_t Reset(WaveInHandle handle) override;
    uint32_t Close(WaveInHandle handle) override;
    uint32_t GetDroppedFrames(WaveInHandle handle, uint64_t* frames) override;
    // Listed, with no device in it.
    InputDeviceListing ListInputDevices() override;
};

}  // namespace platform::audio
