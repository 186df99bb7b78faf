// The sweep rules of a bench scope, apart from any thread: frames go in one at a time and come out as full
// sweeps of one or two channels.
//
// - The trigger: a rising or falling crossing of the level on the trigger's channel restarts the sweep.
// - Trigger position (pre-trigger), 0 to 90 % of the sweep: the crossing lands that far into the sweep, and
// the
//   frames before it are the stream's own that led up to it, kept in a history as long as the longest
//   pre-trigger. A crossing can fire once the history holds them.
// - Hysteresis, a band in sample units: a rising trigger fires only when the signal has been below the level
//   minus the band and then reaches the level (falling mirrored), so that noise around the level does not.
//   With no band the rule is the plain crossing: the sample reaches the level from the other side.
// - Mode: Auto hands over every full sweep, crossing or not; Normal only sweeps that began at a crossing.
// - Hold-off: for that many frames after a triggered sweep is handed over, no crossing fires.
//
// The position, band, mode and hold-off are read from TTriggerRules when a sweep begins (its first frame), so
// a change takes effect at the next sweep; the trigger's type and level are taken at every frame, as always.
// Whoever gathers on another thread than the one that sets the trigger takes it whole (TTriggerSettings).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "Settings.h"

enum class TTriggerMode : uint8_t { Auto, Normal };

enum TTriggerType : uint8_t { TRIGGER_NONE = 0, TRIGGER_RISING = 1, TRIGGER_FALLING = 2 };

// Read by the gatherer when a sweep begins.
struct TTriggerRules {
    static constexpr int kMaxPositionPercent = settings::kTriggerPosition.max;

    int positionPercent = 0;  // 0..90; beyond is taken as the nearest end
    float hysteresis = 0;     // sample units; 0 is none
    TTriggerMode mode = TTriggerMode::Auto;
    int holdOffMs = 0;
};

// The whole trigger as the window sets it: its type, level and channel and the rules. Small enough (8 bytes)
// to go from the GUI thread to the painter as one lock-free atomic value, so that no frame, and no sweep,
// ever sees half of a change.
struct TTriggerSettings {
    TTriggerType type = TRIGGER_NONE;
    int8_t level = 0;
    uint8_t channel = 0;  // the channel (0 or 1) whose crossings the trigger looks for
    TTriggerMode mode = TTriggerMode::Auto;
    uint8_t positionPercent = 0;  // 0..90
    uint8_t hysteresis = 0;       // the band in sample units; 0 is none
    uint16_t holdOffMs = 0;

    bool operator==(const TTriggerSettings&) const = default;
    TTriggerRules Rules() const { return {positionPercent, static_cast<float>(hysteresis), mode, holdOffMs}; }
};
static_assert(sizeof(TTriggerSettings) == 8 && std::atomic<TTriggerSettings>::is_always_lock_free);

// The crossing rule without a band: does `sample`, after `previous`, cross `level` in the direction of
// `type`?
bool CrossingFires(TTriggerType type, float level, float previous, float sample);

// Frames before the crossing for a position of `percent` on a sweep of `length` frames.
int32_t PreTriggerFrames(int32_t length, int percent);

class TSweepGatherer {
  public:
    // What a frame did to the sweep in progress.
    enum class Outcome : uint8_t {
        Gathering,  // the sweep goes on
        Full,       // it is full and to be handed over (Sweep(), AtTrigger())
        Dropped,    // it is full, began at no crossing, and Normal mode lets it pass unseen
    };
    struct Step {
        bool began;  // a sweep began with this frame (its first frame, or a crossing restarted it)
        Outcome outcome;
    };

    // `channels` (1 or 2) of sweeps up to `longestSweep` frames, at `rateHz` (for the hold-off's frames);
    // every buffer is sized here, none per frame.
    TSweepGatherer(int channels, int32_t longestSweep, uint32_t rateHz, const TTriggerRules& rules);

    // Sizes the buffers for sweeps of up to `longestSweep` frames, if they are shorter: the sweep in
    // progress goes on, and the pre-trigger's history starts afresh.
    void Fit(int32_t longestSweep);
    int32_t LongestSweep() const { return static_cast<int32_t>(sweep[0].size()); }

    // One frame (a sample per channel) into a sweep of `last` + 1 frames (at most LongestSweep()); the
    // crossing is looked for on `triggerChannel`'s sample, or on `triggerSample` when one is given (a signal
    // that is not recorded, as the generator's phase).
    Step Add(const float* frame, int32_t last, TTriggerType type, float level, int triggerChannel,
             const float* triggerSample = nullptr);

    // The sweep just filled, `length` frames of a channel.
    std::span<const float> Sweep(int channel, int32_t length) const {
        return {sweep[channel].data(), static_cast<size_t>(length)};
    }
    // Whether the sweep just filled began at a crossing.
    bool FilledAtTrigger() const { return filledAtTrigger; }
    // Whether the sweep in progress has been restarted at a crossing.
    bool Triggered() const { return triggered; }
    int32_t Index() const { return index; }
    int Channels() const { return channels; }

  private:
    void BeginSweep();
    bool Crossing(TTriggerType type, float level, float sample);
    void RestartAtCrossing(const float* frame, int32_t last);
    void Remember(const float* frame);
    Outcome EndSweep();

    const int channels;
    const uint32_t rateHz;
    const TTriggerRules& rules;
    // A channel each, as long as the longest sweep.
    std::array<std::vector<float>, 2> sweep;
    int32_t index = 0;
    bool triggered = false;
    bool filledAtTrigger = false;
    float previous = 0;

    // The rules of the sweep in progress.
    int position = 0;
    float band = 0;
    TTriggerMode mode = TTriggerMode::Auto;
    int32_t holdOffFrames = 0;

    // The stream's latest frames, a ring per channel, for the pre-trigger.
    std::array<std::vector<float>, 2> history;
    int32_t historyNext = 0;
    int32_t historyFilled = 0;

    // Hysteresis: the signal has gone beyond the band on the far side of the level since it last reached it.
    bool belowBand = false, aboveBand = false;
    // Frames still held off.
    int32_t holdOffLeft = 0;
};
