// One measurement's excitation played on the output while the input records what comes back: the input is
// started first, and once its first buffer has come the excitation is armed, so that the recording handed
// back begins no later than the excitation's first frame could come back. It ends once as many frames as
// the excitation has have come after that, or at a stop asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Output.h"
#include "platform/audio/WaveIn.h"

struct TRunFormat {
    uint32_t rateHz = 48000;
    uint16_t channels = 1;  // recorded; the output plays one channel, which the sound system spreads
    uint16_t bits = 16;
};

// Below this share of the rate the measurements keep clear of the converters' filters.
inline constexpr double kHighestShareOfRate = 0.45;
// The lowest of the output's rates whose kHighestShareOfRate reaches `stopHz` (the highest if none does).
uint32_t OutputRateFor(double stopHz);

enum class TRunOutcome {
    Recorded,
    NoInputDevice,   // the input could not be opened or started
    NoOutputDevice,  // the output could not be started
    InputFailed,     // the input stopped working while recording
    // The output ran dry, or the input lost frames, while the excitation played: what came back is shifted
    // against it from there on. Measuring again usually succeeds.
    Interrupted,
    Stopped,  // a stop was asked for
};

struct TRecording {
    TRunOutcome outcome = TRunOutcome::Recorded;
    std::string why;                        // what went wrong, in a sentence
    std::vector<float> channel1, channel2;  // full scale 1; channel 2 with two channels recorded
    double clipLevel = 1;                   // the input's largest code, as the analysis takes it
};

// A run under way: made on the output's thread (the GUI thread), which it holds for as long as the input
// takes to start; then the recording goes on by itself, and the owner looks at Done and Progress now and
// then (a window's timer) and calls Finish, on the same thread, once it is done or stopped.
class TPlayAndRecord {
  public:
    // `progress` (if any) is told the share recorded after each buffer, on the recorder's thread; `stop`
    // (if any) ends the run early as Stop does.
    TPlayAndRecord(TOutput& output, platform::audio::WaveInDriver& input, const TRunFormat& format,
                   std::vector<float> excitation, std::function<void(double)> progress = {},
                   const std::atomic<bool>* stop = nullptr);
    // Stops and finishes, if Finish was not called.
    ~TPlayAndRecord();
    TPlayAndRecord(const TPlayAndRecord&) = delete;
    TPlayAndRecord& operator=(const TPlayAndRecord&) = delete;

    // The recording has ended: whole, stopped or failed.
    bool Done() const;
    // The share of the excitation recorded, from 0 to 1.
    double Progress() const;
    // Ends the recording at its next buffer, the excitation fading out.
    void Stop();
    // Waits for the recording's end, fades the excitation out and hands the output back; once.
    TRecording Finish();

  private:
    struct TShared;  // the signal and what the recorder's thread writes
    TOutput& output;
    const TRunFormat format;
    const size_t length;
    std::unique_ptr<TShared> shared;
    std::thread recorder;
    bool finished = false;
};

// A whole run at once, on the output's thread: `progress` is told the share of the excitation recorded,
// from 0 to 1, after each buffer; `stop`, when set, ends the run early (the excitation fading out).
TRecording PlayAndRecord(TOutput& output, platform::audio::WaveInDriver& input, const TRunFormat& format,
                         const std::vector<float>& excitation, const std::function<void(double)>& progress,
                         const std::atomic<bool>* stop = nullptr);
