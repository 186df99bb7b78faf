// The output device: the contract the program's output side relies on.
//
// A device plays one stream at a time: Start opens the chosen output (or the system's default) at a format
// and plays what an OutputRenderer renders, asked for from the device's own real-time thread, until Stop.
// The renderer must outlive the stream; once Stop has returned it is asked for nothing more. The device
// converts the renderer's floats to its sample format (16-bit or float), rounding and clipping at full scale;
// it adds nothing of its own to what is played: before Start and after Stop the output is silent.
//
// The device counts its underruns (each time the sound system found nothing to play, as when the renderer's
// thread was held up), tells the frames it has asked the renderer for, and its latency: the time from a
// frame's rendering until it is heard. Its clock tells which frame is heard at a moment of the steady clock,
// from which the input side finds where the output's frames arrive.
//
// Every call returns WAVE_OK (0) or one of the numbers of WaveInResult (WaveIn.h), and may come from any
// thread. Recording and playing are independent: each has its own device and format.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/OutputRenderer.h"
#include "platform/audio/WaveIn.h"

namespace platform::audio {

enum class OutputSample : uint8_t { Int16, Float32 };

// The rates an output plays at.
inline constexpr uint32_t kOutputRatesHz[] = {44100, 48000, 96000, 192000};

struct OutputFormat {
    uint32_t rateHz = 48000;
    uint16_t channels = 2;
    OutputSample sample = OutputSample::Int16;

    bool operator==(const OutputFormat&) const = default;
    uint32_t BytesPerFrame() const { return channels * (sample == OutputSample::Int16 ? 2u : 4u); }
};

// One of kOutputRatesHz, one or two channels.
bool IsOutputFormat(const OutputFormat& format);

// A sample as a 16-bit output plays it: `value` of full scale ±1, rounded, clipped to the 16-bit range.
int16_t ToInt16(float value);

// A playback device as the sound system gives it: the name it is chosen by and the description the desktop
// shows ("Built-in Audio Analog Stereo").
struct OutputDevice {
    std::string name;
    std::string description;
    bool operator==(const OutputDevice&) const = default;
};

// A look for the playback devices, with the outcomes of an input listing.
struct OutputDeviceListing {
    using Outcome = InputDeviceListing::Outcome;
    Outcome outcome = Outcome::Listed;
    std::vector<OutputDevice> devices;  // the system's default first; none unless Listed
    uint64_t generation = 0;            // counts the listings an OutputDeviceLister has finished
};

// Which output frame is heard at a moment: `frame` counts from the stream's first one.
struct OutputClock {
    bool known = false;  // false before the first frame is heard
    uint64_t frame = 0;
    std::chrono::steady_clock::time_point at;
};

class WaveOutDriver {
  public:
    virtual ~WaveOutDriver() = default;

    // Opens the chosen output at `format` and starts playing `renderer` (nothing while playing, which
    // fails with WAVE_DEVICE_BUSY). Fails with WAVE_BAD_FORMAT for a format IsOutputFormat refuses,
    // WAVE_BAD_DEVICE when there is no such output, WAVE_NO_DRIVER when the sound system does not answer
    // within SILENT_DEVICE_LIMIT.
    virtual uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) = 0;
    // Stops at once and closes the stream; what the sound system still holds is dropped, so a caller that
    // wants it heard (a fade's end) waits Latency() first. Nothing while stopped.
    virtual void Stop() = 0;
    // From Start until Stop, or until the stream failed (the sound server went away).
    virtual bool Playing() = 0;
    // Underruns since the last Start.
    virtual uint64_t Underruns() = 0;
    // Frames asked of the renderer since the last Start.
    virtual uint64_t FramesRendered() = 0;
    // From a frame's rendering until it is heard: what the device and its sound system hold.
    virtual std::chrono::microseconds Latency() = 0;
    virtual OutputClock Clock() = 0;

    // The outputs a user may choose from, the system's default first: never longer than SILENT_DEVICE_LIMIT.
    virtual OutputDeviceListing ListOutputDevices() { return {}; }
    // The output the next Start plays to; an empty name is the system's default.
    virtual void ChooseOutputDevice(const std::string& name) { (void)name; }
    virtual std::string ChosenOutputDevice() { return {}; }

    // The process's output device, installed at start-up; with none installed, a device that has no output
    // (every Start fails with WAVE_BAD_DEVICE).
    static std::shared_ptr<WaveOutDriver> Current();
    static void Install(std::shared_ptr<WaveOutDriver> driver);
};

// The device of a build without a sound system of its own, and of a process that installed none.
class NoOutputDevice final : public WaveOutDriver {
  public:
    uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) override;
    void Stop() override {}
    bool Playing() override { return false; }
    uint64_t Underruns() override { return 0; }
    uint64_t FramesRendered() override { return 0; }
    std::chrono::microseconds Latency() override { return {}; }
    OutputClock Clock() override { return {}; }
};

}  // namespace platform::audio
