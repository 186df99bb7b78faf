// A recorded sine against its ideal: its frequency from the drift of its phase block after block, its level,
// its THD+N (all but the fitted sine, against the whole), and the largest sample of the residue, where a gap
// or a click would stand out by thousands of codes against the dither's few.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testing_support {

struct ToneReading {
    double frequencyHz = 0;
    double levelDbfs = 0;  // of the fitted sine's peak against full scale (32,768)
    double thdPlusNoiseDb = 0;
    double largestResidue = 0;  // in codes
    double levelSpreadDb = 0;   // between the loudest and the softest block
};

// `samples` of one channel at `rateHz`, around `nominalHz`, in blocks of `blockFrames` (a whole number of
// the nominal periods).
inline ToneReading ReadTone(const std::vector<double>& samples, double rateHz, double nominalHz,
                            size_t blockFrames) {
    const size_t blocks = samples.size() / blockFrames;
    const auto fit = [&](double hz, size_t block, double& a, double& b) {
        a = b = 0;
        for (size_t i = 0; i < blockFrames; ++i) {
            const size_t n = block * blockFrames + i;
            const double angle = 2 * std::numbers::pi * hz * static_cast<double>(n) / rateHz;
            a += samples[n] * std::cos(angle);
            b += samples[n] * std::sin(angle);
        }
        a *= 2.0 / static_cast<double>(blockFrames);
        b *= 2.0 / static_cast<double>(blockFrames);
    };
    // The phase of each block at the nominal frequency drifts by 2π·Δf·block length: a line fitted to it.
    std::vector<double> phases(blocks);
    double previous = 0, unwrap = 0;
    for (size_t k = 0; k < blocks; ++k) {
        double a, b;
        fit(nominalHz, k, a, b);
        const double phase = std::atan2(b, a);
        if (k > 0) {
            double step = phase - previous;
            while (step > std::numbers::pi) step -= 2 * std::numbers::pi;
            while (step < -std::numbers::pi) step += 2 * std::numbers::pi;
            unwrap += step;
        }
        previous = phase;
        phases[k] = unwrap;
    }
    double sumK = 0, sumP = 0, sumKK = 0, sumKP = 0;
    for (size_t k = 0; k < blocks; ++k) {
        sumK += k;
        sumP += phases[k];
        sumKK += double(k) * k;
        sumKP += k * phases[k];
    }
    const double slope = (blocks * sumKP - sumK * sumP) / (blocks * sumKK - sumK * sumK);
    ToneReading reading;
    // a·cos(θ) + b·sin(θ) = r·cos(θ − φ): φ falls as the tone runs ahead of the nominal one.
    reading.frequencyHz =
        nominalHz - slope * rateHz / (2 * std::numbers::pi * static_cast<double>(blockFrames));

    double residue = 0, whole = 0, amplitudes = 0, loudest = 0, softest = 1e30;
    for (size_t k = 0; k < blocks; ++k) {
        double a, b;
        fit(reading.frequencyHz, k, a, b);
        const double amplitude = std::hypot(a, b);
        amplitudes += amplitude;
        loudest = std::max(loudest, amplitude);
        softest = std::min(softest, amplitude);
        for (size_t i = 0; i < blockFrames; ++i) {
            const size_t n = k * blockFrames + i;
            const double angle = 2 * std::numbers::pi * reading.frequencyHz * static_cast<double>(n) / rateHz;
            const double rest = samples[n] - a * std::cos(angle) - b * std::sin(angle);
            residue += rest * rest;
            whole += samples[n] * samples[n];
            reading.largestResidue = std::max(reading.largestResidue, std::fabs(rest));
        }
    }
    reading.levelDbfs = 20 * std::log10(amplitudes / static_cast<double>(blocks) / 32768.0);
    reading.thdPlusNoiseDb = 10 * std::log10(residue / whole);
    reading.levelSpreadDb = 20 * std::log10(loudest / softest);
    return reading;
}

// The largest step from one sample to the next; a click or a gap in a sine steps further than the sine's own
// largest step, 2·A·sin(π·f/rate) for a peak A.
inline double LargestStep(const std::vector<double>& samples) {
    double largest = 0;
    for (size_t n = 1; n < samples.size(); ++n)
        largest = std::max(largest, std::fabs(samples[n] - samples[n - 1]));
    return largest;
}

}  // namespace testing_support
