/*
 * Each channel's frames pass through a DC-blocking filter and then an optional sign flip. Set
 * packs both channels' switches into one atomic byte, which Apply loads once per frame, so a frame
 * never mixes old and new settings. Apply compares that byte with the last frame's to see which
 * couplings have just come on. Both reset the per-channel sample counts that Settling reads.
 */
#include "ChannelConditioning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TDcBlocker::TDcBlocker(double cutoffHz, double rateHz)
    : pole(std::exp(-2.0 * std::numbers::pi * cutoffHz / rateHz)) {}

float TDcBlocker::Step(float sample) {
    if (fresh) {
        previousInput = sample;
        output = 0;
        fresh = false;
    }
    // With a pole of 0.9, an input that steps from 0 to 10 and stays there gives 9, 8.1, 7.29 and
    // so on.
    output = pole * (output + sample - previousInput);
    previousInput = sample;
    return static_cast<float>(output);
}

// For a pole of 0.5 and a fraction of 0.01 the quotient is 6.64, so the result is 7 (0.5^7 is
// 0.0078). The cut-off must be above 0, or the pole is 1 and its logarithm 0.
int64_t SettlingSamples(double cutoffHz, double rateHz, double fraction) {
    const double pole = std::exp(-2.0 * std::numbers::pi * cutoffHz / rateHz);
    // a^n < fraction  <=>  n > ln(fraction) / ln(a)
    return static_cast<int64_t>(std::floor(std::log(fraction) / std::log(pole))) + 1;
}

// Channel 1 on AC with channel 2 inverted gives 1 | 8 = 9. Set, Apply and Settling test these
// positions directly, so the layout must change in all of them together.
uint8_t TConditioning::Bits() const {
    return static_cast<uint8_t>(ac[0] | ac[1] << 1 | inverted[0] << 2 | inverted[1] << 3);
}

TConditioning TConditioning::FromBits(uint8_t bits) {
    TConditioning conditioning;
    conditioning.ac = {(bits & 1) != 0, (bits & 2) != 0};
    conditioning.inverted = {(bits & 4) != 0, (bits & 8) != 0};
    return conditioning;
}

TChannelConditioning::TChannelConditioning(int channelCount, double rateHz, double cutoffHz)
    : channels(channelCount == 2 ? 2 : 1),
      settlingSamples(SettlingSamples(cutoffHz, rateHz, kSettledFraction)),
      blockers{TDcBlocker(cutoffHz, rateHz), TDcBlocker(cutoffHz, rateHz)} {}

void TChannelConditioning::Set(const TConditioning& conditioning) {
    const uint8_t before = bits.load(std::memory_order_relaxed);
    const uint8_t after = conditioning.Bits();
    // Settling from the switch on, not from a settling that an earlier coupling finished.
    for (int c = 0; c < channels; ++c)
        if ((after & (1 << c)) != 0 && (before & (1 << c)) == 0)
            sinceStart[c].store(0, std::memory_order_relaxed);
    bits.store(after, std::memory_order_relaxed);
}

void TChannelConditioning::Apply(float* frame) {
    const uint8_t now = bits.load(std::memory_order_relaxed);
    if (now == 0 && applied == 0) return;  // as recorded: the default costs a load and a test
    for (int c = 0; c < channels; ++c) {
        const uint8_t acBit = static_cast<uint8_t>(1 << c);
        if ((now & acBit) != 0) {
            if ((applied & acBit) == 0) {
                blockers[c].Restart();
                sinceStart[c].store(0, std::memory_order_relaxed);
            }
            frame[c] = blockers[c].Step(frame[c]);
            const int64_t since = sinceStart[c].load(std::memory_order_relaxed);
            // The count stops at settlingSamples, so a settled channel costs no further store.
            if (since < settlingSamples) sinceStart[c].store(since + 1, std::memory_order_relaxed);
        }
        // Inverting after the filter means that switching the inversion puts no step into the
        // filter's state.
        if ((now & (acBit << 2)) != 0) frame[c] = -frame[c];
    }
    // The first frame with every bit off gets past the early return to clear this; otherwise AC
    // switched on again later would not restart the filter.
    applied = now;
}

bool TChannelConditioning::Settling(int channel) const {
    if (channel < 0 || channel >= channels) return false;
    const bool ac = (bits.load(std::memory_order_relaxed) & (1 << channel)) != 0;
    return ac && sinceStart[channel].load(std::memory_order_relaxed) < settlingSamples;
}
