// The waveform-audio input device on the system's default input, or a capture device chosen by its name,
// through PulseAudio's own client library (PipeWire serves it as well, through pipewire-pulse).
//
// The library runs a thread of its own (its threaded main loop), which talks to the sound server and calls
// back with what it has recorded. That callback takes no lock and allocates nothing: it copies the recorded
// frames into a ring of the stream's own (ByteRing) and wakes the stream's filler thread, which fills the
// queued buffers from the ring. Frames that find no room in the ring, or that the server reports lost, are
// counted as dropped, like those that find no queued buffer, and so are those the server never hands over
// (SourceGaps): it keeps at most 4 MiB for a client that does not read, such as a process that was stopped.
//
// A sound server that stalls must never hold the caller: every request to it is sent without waiting, and
// an open or a listing waits for the answer for at most SILENT_DEVICE_LIMIT; stopping and closing do not
// wait at all. A stream that delivers nothing for SILENT_RECORDING_LIMIT, or that the server fails or drops,
// has stopped working. A server that went away is connected to afresh at the next open or listing.
//
// Each open asks the server for periods of 10 ms at 16 bits and of 40 ms at 8 bits, the server converting
// the source's own rate, width and channels to those asked for.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/QueuedWaveIn.h"

namespace platform::audio {

namespace pulse {
class Server;
}  // namespace pulse

class PulseAudioWaveIn : public QueuedWaveIn {
  public:
    PulseAudioWaveIn();
    ~PulseAudioWaveIn() override;

    // Every source of the server, monitors of its outputs included, the default first: its name and its
    // description. No server to connect to is no device at all.
    InputDeviceListing ListInputDevices() override;
    void ChooseInputDevice(const std::string& name) override;
    std::string ChosenInputDevice() override;
    // From the last listing: no more channels than the source has (the server would only copy one channel
    // into the other), two for a source the listing did not find (the open judges it); every rate the server
    // can convert to.
    RecordableFormats FormatsOf(const std::string& name) override;

  protected:
    uint32_t OpenSource(WaveInHandle handle, const WaveFormat& format) override;
    uint32_t StartSource(WaveInHandle handle) override;
    void StopSource(WaveInHandle handle) override;
    void CloseSource(WaveInHandle handle) override;

  private:
    class Stream;
    std::shared_ptr<Stream> Find(WaveInHandle handle);

    const std::unique_ptr<pulse::Server> server_;
    std::mutex listingMutex_;  // one listing at a time
    std::mutex stateMutex_;    // guards what follows
    std::map<WaveInHandle, std::shared_ptr<Stream>> streams_;
    std::string chosenDevice_;  // empty for the default input
    std::string defaultSource_;
    std::map<std::string, uint8_t> sourceChannels_;  // of each source, as the last listing found it
};

}  // namespace platform::audio
