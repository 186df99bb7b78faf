// The output device on the system's default output, or a playback device chosen by its name, through
// PulseAudio's own client library (PipeWire serves it as well), with a threaded main loop of its own.
//
// The library's thread asks for frames when the server's buffer has room: the callback renders straight into
// the library's write buffer (floats), or into a buffer made at Start and converted (16 bits); it takes no
// lock and allocates nothing of the program's. The server's buffer is asked to hold 100 ms, refilled in
// pieces of 20 ms: a loaded machine may hold the library's thread up for tens of milliseconds. A server that
// does not answer holds no caller for longer than SILENT_DEVICE_LIMIT; a server that went away is connected
// to afresh at the next Start or listing.
#pragma once

#include <memory>

#include "platform/audio/WaveOut.h"

namespace platform::audio {

class PulseAudioWaveOut : public WaveOutDriver {
  public:
    PulseAudioWaveOut();
    ~PulseAudioWaveOut() override;

    uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) override;
    void Stop() override;
    bool Playing() override;
    uint64_t Underruns() override;
    uint64_t FramesRendered() override;
    std::chrono::microseconds Latency() override;
    OutputClock Clock() override;

    // Every sink of the server, the default first, with its description; no server is no output at all.
    OutputDeviceListing ListOutputDevices() override;
    void ChooseOutputDevice(const std::string& name) override;
    std::string ChosenOutputDevice() override;

  private:
    class Impl;
    const std::unique_ptr<Impl> impl;
};

}  // namespace platform::audio
