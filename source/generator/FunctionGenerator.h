// The function generator: what the card's output plays, two channels of a sine, square, triangle, sawtooth,
// pulse, noise, DC, sweep, multitone or a wave from a file, each alone or in bursts. No Qt.
//
// Two threads use it. The GUI thread sets what is played (SetSettings and the rest below), turns the output
// on and off and reads back what it set; the output device's real-time thread calls Render. Nothing the GUI
// thread does makes Render wait: settings reach it through a triple buffer of plain values, on/off and the
// level limit through atomics, and Render takes up a change at the start of its next block. Render allocates
// nothing and takes no lock.
//
// Safety of ears and speakers: the generator starts off and silent; turning it on or off fades in or out; no
// sample it writes goes beyond the level limit (default -6 dBFS, settable), whatever the settings.
//
// Every change of frequency, level, waveform or phase is phase-continuous and ramped over a few ms (or a
// period, when that is longer), so that it makes no click. Waveforms with edges (square, sawtooth, pulse) and
// kinks (triangle) are band-limited: each edge and kink is a band-limited step or ramp, so nothing above half
// the rate folds back. The phase accumulates in double precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "WaveTable.h"
#include "platform/audio/OutputRenderer.h"

namespace generator {

enum class TWaveform : std::uint8_t {
    Sine,
    Square,      // +level for the duty cycle's part of the period, then -level
    Triangle,    // rises for the symmetry's part of the period, falls for the rest
    Sawtooth,    // rises through the whole period, drops at its middle (in phase with the sine)
    Pulse,       // unipolar: +level for the pulse width, 0 for the rest of the period
    WhiteNoise,  // Gaussian, flat spectrum
    PinkNoise,   // -3 dB an octave
    Dc,          // the level itself, constant
    Sweep,       // exponential sine sweep
    Multitone,   // a sum of sines
    Arbitrary,   // one period from a WAV or CSV file, looped
};

// The exponential sine sweep: from startHz to stopHz (either way) in durationSeconds, the frequency rising
// by the same ratio each second; then again from the start, or silence.
struct TSweep {
    double startHz = 20;
    double stopHz = 20000;
    double durationSeconds = 10;
    bool repeat = true;
    bool operator==(const TSweep&) const = default;
};

// One sine of a multitone: its frequency and its level in dB against the channel's level.
struct TTone {
    double frequencyHz = 1000;
    double levelDb = 0;
    bool operator==(const TTone&) const = default;
};
inline constexpr std::size_t kMaxTones = 16;
struct TMultitone {
    std::array<TTone, kMaxTones> tones{};
    std::size_t count = 0;
    bool operator==(const TMultitone&) const = default;
};

// A burst: `cyclesOn` periods of the waveform, then `cyclesOff` periods of silence, over and over (for noise,
// DC, sweeps and multitones the periods are those of the channel's frequency). Off: the waveform plays on.
struct TBurst {
    bool on = false;
    unsigned cyclesOn = 10;
    unsigned cyclesOff = 10;
    bool operator==(const TBurst&) const = default;
};

// What one output channel plays.
struct TChannelSettings {
    TWaveform waveform = TWaveform::Sine;
    double frequencyHz = 1000;  // 0.01 Hz to 0.49 x the rate, to 0.001 Hz
    // The peak of the waveform's ideal shape in dBFS (full scale is 1.0): 0 dBFS is a sine from -1 to 1; for
    // noise, the level of the sine of the same RMS (a noise at -20 dBFS reads -20 dBFS in the readouts). See
    // OutputCalibration.h for a level in volts.
    double levelDbfs = -20;
    double offset = 0;                // added to every sample, in full scale (-1 to 1)
    double dutyCycle = 0.5;           // square: the part of the period at +level, 0.01 to 0.99
    double symmetry = 0.5;            // triangle: the part of the period it rises, 0.01 to 0.99
    double pulseWidthSeconds = 1e-4;  // pulse: how long it stays at +level (at most the period)
    TSweep sweep;
    TMultitone multitone;
    TBurst burst;
    // Arbitrary: one period of the wave, peak 1.0; the generator keeps it alive while it plays it.
    std::shared_ptr<const TWaveTable> table;
    bool operator==(const TChannelSettings&) const = default;
};

inline constexpr double kLeastFrequencyHz = 0.01;
inline constexpr double kGreatestFrequencyPerRate = 0.49;
inline constexpr double kFrequencyStepHz = 0.001;
inline constexpr double kDefaultLevelLimitDbfs = -6;
inline constexpr double kDefaultRateHz = 48000;

// Both channels, and how far channel 2 lags channel 1 (degrees: positive when channel 2 comes later, as the
// readouts' "Phase 1→2" counts it). While both play the same frequency the lag holds exactly; otherwise it
// is channel 2's phase at the moment the channels began.
struct TGeneratorSettings {
    std::array<TChannelSettings, 2> channels;
    double channel2PhaseDegrees = 0;
    bool operator==(const TGeneratorSettings&) const = default;
};

// Why `settings` cannot be played at `rateHz` (a sentence for the user, naming the channel), or empty.
std::string Refusal(const TGeneratorSettings& settings, double rateHz);

// Where channel 1's present period began, for a trigger that locks to the generator: the output frame
// (counted from the first frame Render wrote), as a whole frame and the part of a frame before it at which
// the period began, and the period's length in frames. In a burst the period is the whole burst, on and off.
// `valid` is false until something periodic has been rendered (noise, DC, sweeps and multitones have no
// period).
struct TPeriodSnapshot {
    std::uint64_t periodStartFrame = 0;
    double periodStartFraction = 0;  // in [0, 1): the period began this much before periodStartFrame
    double periodFrames = 0;
    std::uint64_t framesRendered = 0;
    bool valid = false;
};

class TFunctionGenerator final : public platform::audio::OutputRenderer {
  public:
    TFunctionGenerator();
    ~TFunctionGenerator() override;
    TFunctionGenerator(const TFunctionGenerator&) = delete;
    TFunctionGenerator& operator=(const TFunctionGenerator&) = delete;

    // ---- The GUI thread ----

    // The rate Render's frames are played at; set before the output starts (a change is taken up, with the
    // phase kept, at the next block). Default 48,000 Hz.
    void SetSampleRate(double rateHz);
    double SampleRate() const;

    // What to play. Values beyond their bounds are brought within them (see Refusal for a message instead);
    // the frequency is rounded to 0.001 Hz.
    void SetSettings(const TGeneratorSettings& settings);
    void SetChannel(int channel, const TChannelSettings& settings);
    void SetChannel2Phase(double degrees);
    const TGeneratorSettings& Settings() const;

    // On fades in, off fades out (kFadeSeconds); the generator starts off and silent.
    static constexpr double kFadeSeconds = 0.02;
    void SetOutputOn(bool on);
    bool IsOutputOn() const;  // what was last asked
    // Off was asked and its fade has ended: Render writes silence alone, and the stream can stop.
    bool FadeOutEnded() const;

    // No sample goes beyond this level (peak, dBFS, offset included); at most 0 dBFS.
    void SetLevelLimitDbfs(double dbfs);
    double LevelLimitDbfs() const;

    // The wave's start, time 0 of its formula, is the frame this many frames after the first Render wrote
    // (the edges' band-limiting looks this far ahead).
    static constexpr std::size_t kLatencyFrames = 63;

    // For an output that rounds what it is given to steps of `step` of full scale (1/32,768 for one of 16
    // bits): TPDF dither of that step is added to every sample while the output sounds, so that the
    // rounding leaves a steady noise and no distortion (Dither.h says more). 0, the default: none (a float
    // output). Silence after a fade-out stays exact silence.
    void SetDitherStep(double step);

    // ---- Any thread ----

    TPeriodSnapshot PeriodSnapshot() const;

    // ---- The output's real-time thread ----

    // Channels beyond the second are written silent; one channel plays channel 1.
    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override;

  private:
    struct TEngine;  // the real-time side's state
    struct TShared;  // what both sides see
    std::unique_ptr<TShared> m_shared;
    std::unique_ptr<TEngine> m_engine;
    TGeneratorSettings m_settings;  // the GUI thread's copy
    double m_rateHz = kDefaultRateHz;
    double m_levelLimitDbfs = kDefaultLevelLimitDbfs;
    unsigned m_onRequests = 0;  // each SetOutputOn counts one
};

}  // namespace generator
