// The waveform-audio input device on the system's default input, through PortAudio (ALSA's default device,
// and through it PulseAudio or PipeWire), or on a capture device chosen by its PortAudio name. A reader
// thread per open records with PortAudio's blocking reads and fills the queued buffers; when the stream fails
// for good, the device reports it through MarkFailed.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/QueuedWaveIn.h"

namespace platform::audio {

class PortAudioWaveIn : public QueuedWaveIn {
  public:
    PortAudioWaveIn();
    ~PortAudioWaveIn() override;

    // The devices with at least one input channel, PortAudio's default input first.
    std::vector<std::string> InputDeviceNames() override;
    void ChooseInputDevice(const std::string& name) override;
    std::string ChosenInputDevice() override;

  protected:
    uint32_t OpenSource(WaveInHandle handle, const WaveFormat& format) override;
    uint32_t StartSource(WaveInHandle handle) override;
    void StopSource(WaveInHandle handle) override;
    void CloseSource(WaveInHandle handle) override;

  private:
    struct Stream;
    void Record(Stream& stream);
    Stream* Find(WaveInHandle handle);

    std::mutex streamsMutex_;
    std::map<WaveInHandle, std::unique_ptr<Stream>> streams_;
    std::string chosenDevice_;  // under streamsMutex_
};

}  // namespace platform::audio
