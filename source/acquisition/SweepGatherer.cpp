#include "SweepGatherer.h"

#include <algorithm>

bool CrossingFires(TTriggerType type, float level, float previous, float sample) {
    switch (type) {
        case TRIGGER_RISING:
            return sample >= level && sample > previous && previous < level;
        case TRIGGER_FALLING:
            return sample <= level && sample < previous && previous > level;
        default:
            return false;
    }
}

int32_t PreTriggerFrames(int32_t length, int percent) {
    const int clamped = std::clamp(percent, 0, TTriggerRules::kMaxPositionPercent);
    return static_cast<int32_t>(int64_t{length} * clamped / 100);
}

TSweepGatherer::TSweepGatherer(int channelCount, int32_t longestSweep, uint32_t rate,
                               const TTriggerRules& triggerRules)
    : channels(channelCount == 2 ? 2 : 1), rateHz(rate), rules(triggerRules) {
    Fit(longestSweep);
}

void TSweepGatherer::Fit(int32_t longestSweep) {
    if (longestSweep <= LongestSweep()) return;
    // The longest pre-trigger, and one frame more, so that a ring of it is never empty.
    const auto historyLength = static_cast<size_t>(PreTriggerFrames(longestSweep, 100) + 1);
    for (int c = 0; c < channels; ++c) {
        sweep[c].resize(static_cast<size_t>(longestSweep));
        history[c].assign(historyLength, 0.0f);
    }
    historyNext = 0;
    historyFilled = 0;
}

TSweepGatherer::Step TSweepGatherer::Add(const float* frame, int32_t last, TTriggerType type, float level,
                                         int triggerChannel, const float* triggerSample) {
    bool began = false;
    if (index == 0) {
        BeginSweep();
        began = true;
    }
    // A frame within the hold-off fires nothing; the hold-off counts frames whatever else happens.
    const bool heldOff = holdOffLeft > 0;
    if (heldOff) --holdOffLeft;

    for (int c = 0; c < channels; ++c) sweep[c][index] = frame[c];
    // index stays below the longest sweep whatever `last` does, so sweep is never written outside.
    index = (index + 1) % (last + 1);
    const float s = triggerSample
                        ? *triggerSample
                        : frame[triggerChannel >= 0 && triggerChannel < channels ? triggerChannel : 0];
    // The band's state follows the signal at every frame, not only while a crossing may fire.
    const bool crossing = Crossing(type, level, s);
    Outcome outcome = Outcome::Gathering;
    if (index == 0) {
        outcome = EndSweep();
    } else if (!triggered && !heldOff && crossing &&
               historyFilled >= std::min(PreTriggerFrames(last + 1, position), last - 1)) {
        RestartAtCrossing(frame, last);
        began = true;
    }
    previous = s;
    Remember(frame);
    return {began, outcome};
}

void TSweepGatherer::BeginSweep() {
    position = rules.positionPercent;
    band = std::max(0.0f, rules.hysteresis);
    mode = rules.mode;
    const int holdOffMs = std::max(0, rules.holdOffMs);
    holdOffFrames = static_cast<int32_t>(int64_t{rateHz} * holdOffMs / 1000);
}

bool TSweepGatherer::Crossing(TTriggerType type, float level, float sample) {
    if (band <= 0) return CrossingFires(type, level, previous, sample);
    // A Schmitt trigger: armed beyond the band on one side, it fires on reaching the level.
    bool fires = false;
    if (sample < level - band) belowBand = true;
    if (sample > level + band) aboveBand = true;
    if (sample >= level) {
        fires = type == TRIGGER_RISING && belowBand;
        belowBand = false;
    }
    if (sample <= level) {
        fires = fires || (type == TRIGGER_FALLING && aboveBand);
        aboveBand = false;
    }
    return fires;
}

void TSweepGatherer::RestartAtCrossing(const float* frame, int32_t last) {
    triggered = true;
    // At least the crossing and one frame after it fit in the sweep.
    const int32_t before = std::min(PreTriggerFrames(last + 1, position), last - 1);
    const auto length = static_cast<int32_t>(history[0].size());
    const int32_t from = (historyNext - before + length) % length;
    for (int c = 0; c < channels; ++c) {
        const std::vector<float>& past = history[c];
        // The ring's oldest wanted frames up to its end, then on from its start.
        const int32_t tail = std::min(before, length - from);
        std::copy_n(past.begin() + from, tail, sweep[c].begin());
        std::copy_n(past.begin(), before - tail, sweep[c].begin() + tail);
        sweep[c][before] = frame[c];
    }
    index = before + 1;
}

void TSweepGatherer::Remember(const float* frame) {
    const auto length = static_cast<int32_t>(history[0].size());
    for (int c = 0; c < channels; ++c) history[c][historyNext] = frame[c];
    if (++historyNext == length) historyNext = 0;
    if (historyFilled < length) ++historyFilled;
}

TSweepGatherer::Outcome TSweepGatherer::EndSweep() {
    filledAtTrigger = triggered;
    triggered = false;
    if (filledAtTrigger) {
        holdOffLeft = holdOffFrames;
        return Outcome::Full;
    }
    return mode == TTriggerMode::Normal ? Outcome::Dropped : Outcome::Full;
}
