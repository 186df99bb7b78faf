// What each channel goes through before the trigger looks at it and the sweep takes it: AC coupling, a
// DC-blocking high-pass, and inversion. A bench scope's channel input does the same in front of its trigger,
// so the trace, the trigger and the readouts all see the channel as it is shown; the recording and the
// spectrum keep the samples as they came. No Qt.
//
// The high-pass is the one-pole DC blocker y[n] = a·(y[n-1] + x[n] - x[n-1]), with a = exp(-2π·fc/fs): a
// step of the input leaves a remainder that falls as a^(n+1), by 1/e every τ = 1/(2π·fc) seconds (0.159 s at
// 1 Hz), whatever the rate. Switched on, it starts from the first sample it sees, as if the level before it
// had always been that sample's, so that a steady level shows none of the step it would make from zero.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The DC blocker of one channel.
class TDcBlocker {
  public:
    TDcBlocker(double cutoffHz, double rateHz);

    float Step(float sample);
    // The next sample starts the filter afresh.
    void Restart() { fresh = true; }
    double Pole() const { return pole; }

  private:
    double pole;
    double previousInput = 0, output = 0;
    bool fresh = true;
};

// How many samples after its start the DC blocker needs before what is left of a step at its start falls
// below `fraction` of that step: the least n with a^n < fraction.
int64_t SettlingSamples(double cutoffHz, double rateHz, double fraction);
// The part of a step left when the channel's settling ends.
constexpr double kSettledFraction = 0.01;

// Each channel's coupling and inversion, as the GUI thread sets them.
struct TConditioning {
    std::array<bool, 2> ac{};
    std::array<bool, 2> inverted{};

    bool operator==(const TConditioning&) const = default;
    uint8_t Bits() const;
    static TConditioning FromBits(uint8_t bits);
};

class TChannelConditioning {
  public:
    // For `channels` (1 or 2) at `rateHz`, with a cut-off of `cutoffHz`.
    TChannelConditioning(int channels, double rateHz, double cutoffHz);

    // From one thread (the GUI's): taken at the next frame. A channel whose AC coupling is switched on starts
    // its filter afresh there, and settles from then on.
    void Set(const TConditioning& conditioning);
    TConditioning Get() const { return TConditioning::FromBits(bits.load(std::memory_order_relaxed)); }

    // On the painter thread: one frame, a sample per channel, conditioned in place.
    void Apply(float* frame);

    // From any thread: whether a channel is AC coupled and its filter has not yet settled (SettlingSamples to
    // kSettledFraction since its start).
    bool Settling(int channel) const;

  private:
    const int channels;
    const int64_t settlingSamples;
    std::atomic<uint8_t> bits{0};
    uint8_t applied = 0;  // the bits of the last frame, on the painter thread
    std::array<TDcBlocker, 2> blockers;
    std::array<std::atomic<int64_t>, 2> sinceStart{};
};
