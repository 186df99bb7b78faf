// The waveform-audio input device on the system's default input, through PortAudio (ALSA's default device,
// and through it PulseAudio or PipeWire), or on a capture device chosen by its name.
//
// PortAudio starts once per driver, at the first open, and ends with the driver. Its stream calls back from a
// thread of PortAudio's own with what it has recorded, which fills the queued buffers. A sound server that
// stalls must never hold the caller: every PortAudio call runs on a thread of the driver's
// (SerialCallThread); an open or a start waits for its answer for at most SILENT_DEVICE_LIMIT, stopping and
// closing do not wait at all, and a stream stops delivering the moment it is stopped, whatever PortAudio is
// still doing with it. A stream that delivers nothing for SILENT_DEVICE_LIMIT, or that PortAudio ends by
// itself, has stopped working.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/QueuedWaveIn.h"
#include "platform/audio/SerialCallThread.h"

namespace platform::audio {

class PortAudioWaveIn : public QueuedWaveIn {
  public:
    PortAudioWaveIn();
    ~PortAudioWaveIn() override;

    // The devices with at least one input channel, the default input first.
    InputDeviceListing ListInputDevices() override;
    void ChooseInputDevice(const std::string& name) override;
    std::string ChosenInputDevice() override;

  protected:
    uint32_t OpenSource(WaveInHandle handle, const WaveFormat& format) override;
    uint32_t StartSource(WaveInHandle handle) override;
    void StopSource(WaveInHandle handle) override;
    void CloseSource(WaveInHandle handle) override;

  private:
    struct Library;
    struct Stream;
    std::shared_ptr<Stream> Find(WaveInHandle handle);
    void Close(std::shared_ptr<Stream> stream);

    const std::shared_ptr<Library> library_;
    std::mutex streamsMutex_;
    std::map<WaveInHandle, std::shared_ptr<Stream>> streams_;
    std::string chosenDevice_;  // under streamsMutex_; empty for the default input
    SerialCallThread portAudio_;  // the last member: it goes first, after the calls posted to it have run
};

}  // namespace platform::audio
