// An output device for tests: it asks its renderer for frames on a clock of its own, as a sound card does,
// and keeps what it was given and what it played.
//
// The device holds a buffer of `bufferFrames`, filled from the renderer when the stream starts. At each tick
// of its clock it plays `periodFrames` from the buffer, then fills the buffer up again from the renderer.
// A test may hold the renderer back (HoldRenderer), as a real-time thread that was kept from running: the
// buffer then drains, and a tick that finds fewer frames than it plays plays silence for the rest and counts
// one underrun (one per run of ticks that come short). The clock runs in real time on a thread of the
// device's own (Pace::RealTime), or a test advances it (Pace::Manual, Advance).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/WaveOut.h"

namespace platform::audio {

class ScriptedWaveOut : public WaveOutDriver {
  public:
    enum class Pace { RealTime, Manual };
    struct Timing {
        uint32_t periodFrames = 480;
        uint32_t bufferFrames = 1920;
        Pace pace = Pace::RealTime;
    };

    explicit ScriptedWaveOut(Timing timing);
    ScriptedWaveOut() : ScriptedWaveOut(Timing{}) {}
    ~ScriptedWaveOut() override;

    uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) override;
    void Stop() override;
    bool Playing() override;
    uint64_t Underruns() override;
    uint64_t FramesRendered() override;
    // The buffer's length.
    std::chrono::microseconds Latency() override;
    OutputClock Clock() override;

    OutputDeviceListing ListOutputDevices() override;
    void ChooseOutputDevice(const std::string& name) override;
    std::string ChosenOutputDevice() override;

    // The devices a listing gives (the first is the default); Start fails with WAVE_BAD_DEVICE when one
    // that is not among them is chosen.
    void SetDevices(std::vector<OutputDevice> devices);
    // The next Start fails with `result`.
    void FailNextStart(uint32_t result);

    // Plays `frames` frames, in ticks of periodFrames (Pace::Manual); nothing while stopped.
    void Advance(uint64_t frames);
    // While held, the buffer is not filled from the renderer.
    void HoldRenderer(bool held);
    // Every value the renderer gave since the last Start, interleaved as rendered.
    std::vector<float> Rendered();
    // Every value played since the last Start, with silence where the buffer ran dry.
    std::vector<float> Heard();
    // What each tick plays, handed over on the clock's thread as it plays it (`frames` interleaved frames):
    // a loop-back into an input device. Set while stopped.
    void OnHeard(std::function<void(const float* interleaved, size_t frames)> listener);
    // The format of the stream started last.
    OutputFormat Format();
    // Starts so far.
    int Starts();

  private:
    void Tick(uint32_t frames);  // with the lock held
    void Fill();                 // with the lock held
    void RunClock();

    const Timing timing;
    std::mutex mutex;  // guards what follows
    std::condition_variable stopping;
    bool playing = false;
    bool held = false;
    OutputRenderer* renderer = nullptr;
    OutputFormat format;
    std::vector<float> buffer;   // the frames the device holds, interleaved, oldest first
    std::vector<float> scratch;  // what the renderer writes into
    std::vector<float> rendered, heard;
    uint64_t framesRendered = 0, framesHeard = 0, underruns = 0;
    bool dry = false;  // the last tick came short
    std::chrono::steady_clock::time_point lastTick;
    std::function<void(const float*, size_t)> heardListener;
    std::vector<OutputDevice> devices{{"scripted", "Scripted output"}};
    std::string chosen;
    std::optional<uint32_t> failNextStart;
    int starts = 0;
    std::thread clock;
};

}  // namespace platform::audio
