// The output side of a session: the output device and format chosen, and the one stream it plays.
//
// Nothing plays until Start: the signal is turned on only once the stream runs, so it fades in from silence.
// Stop turns the signal off and returns at once; a thread of the output's own waits until the fade-out has
// ended and its last frame has been heard, and only then stops the stream, so that the stream never ends
// in the middle of a fade. A Start meanwhile waits for that stop first.
//
// Called on one thread (the GUI thread), but for the counts, which any thread may read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "PlayedSignal.h"
#include "platform/audio/WaveOut.h"

class TOutput {
  public:
    explicit TOutput(std::shared_ptr<platform::audio::WaveOutDriver> device);
    // Stops as Stop does, waiting for the fade.
    ~TOutput();
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    // The signal to play from the next Start: null plays nothing (Start fails). The one playing, if any, is
    // faded out and its stream stopped first, before the call returns, so that its owner may free it then.
    void Play(TPlayedSignal* signal);
    TPlayedSignal* Signal() const { return next; }

    // The output and the format the next Start plays at.
    void ChooseDevice(const std::string& name) { device->ChooseOutputDevice(name); }
    std::string ChosenDevice() const { return device->ChosenOutputDevice(); }
    void SetFormat(const platform::audio::OutputFormat& chosen) { format = chosen; }
    const platform::audio::OutputFormat& Format() const { return format; }

    // Starts the stream and fades the signal in: WAVE_OK, or why not (the device's answer; WAVE_INVALID_PARAM
    // with no signal to play). Nothing while on.
    uint32_t Start();
    // Fades out, and stops the stream once the fade has been heard. Nothing while off.
    void Stop();
    // From Start until Stop, or until the stream failed.
    bool On();
    // The stream plays (a fade-out after Stop included).
    bool Streaming() { return device->Playing(); }

    // The signal's present period in the stream's frames (counted from the stream's first), while on.
    TSignalPeriod Period() const;
    // Starts so far: a new stream counts its frames afresh.
    int Starts() const { return starts; }

    uint64_t Underruns() { return device->Underruns(); }
    std::chrono::microseconds Latency() { return device->Latency(); }
    platform::audio::OutputClock Clock() { return device->Clock(); }
    const std::shared_ptr<platform::audio::WaveOutDriver>& Device() const { return device; }

  private:
    void EndStopping();
    // The stopper's work: waits for the fade to end and be heard, then stops the stream.
    static void StopAfterFade(platform::audio::WaveOutDriver& device, TPlayedSignal& signal);

    const std::shared_ptr<platform::audio::WaveOutDriver> device;
    platform::audio::OutputFormat format;
    TPlayedSignal* next = nullptr;     // to be played from the next Start
    TPlayedSignal* playing = nullptr;  // the stream's, from Start until its stop
    bool on = false;
    uint64_t signalFramesBefore = 0;  // what the signal had rendered when the stream started
    int starts = 0;
    std::thread stopper;
};
