// One measurement's excitation played on the output while the input records what comes back: the input is
// started first, and once its first buffer has come the excitation is armed, so that the recording handed
// back begins no later than the excitation's first frame could come back. It ends once as many frames as
// the excitation has have come after that, or at a stop asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Output.h"
#include "platform/audio/WaveIn.h"

struct TRunFormat {
    uint32_t rateHz = 48000;
    uint16_t channels = 1;  // recorded; the output plays one channel, which the sound system spreads
    uint16_t bits = 16;
};

enum class TRunOutcome {
    Recorded,
    NoInputDevice,   // the input could not be opened or started
    NoOutputDevice,  // the output could not be started
    InputFailed,     // the input stopped working while recording
    Stopped,         // a stop was asked for
};

struct TRecording {
    TRunOutcome outcome = TRunOutcome::Recorded;
    std::string why;                        // what went wrong, in a sentence
    std::vector<float> channel1, channel2;  // full scale 1; channel 2 with two channels recorded
    double clipLevel = 1;                   // the input's largest code, as the analysis takes it
};

// `progress` is told the share of the excitation recorded, from 0 to 1, after each buffer; `stop`, when
// set, ends the run early (the excitation fading out).
TRecording PlayAndRecord(TOutput& output, platform::audio::WaveInDriver& input, const TRunFormat& format,
                         const std::vector<float>& excitation, const std::function<void(double)>& progress,
                         const std::atomic<bool>* stop = nullptr);
