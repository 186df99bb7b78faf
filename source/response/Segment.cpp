#include "Segment.h"

#include <cmath>
#include <numbers>

TSegment CutSegment(std::span<const double> signal, int origin, int before, int after, int taperBefore,
                    int taperAfter) {
    const int length = static_cast<int>(signal.size());
    TSegment segment;
    segment.origin = before;
    segment.values.resize(static_cast<size_t>(before + after));
    for (int n = 0; n < before + after; ++n) {
        const int index = ((origin - before + n) % length + length) % length;
        double weight = 1;
        if (n < taperBefore) weight = 0.5 - 0.5 * std::cos(std::numbers::pi * (n + 0.5) / taperBefore);
        const int fromEnd = before + after - 1 - n;
        if (fromEnd < taperAfter)
            weight = 0.5 - 0.5 * std::cos(std::numbers::pi * (fromEnd + 0.5) / taperAfter);
        segment.values[static_cast<size_t>(n)] = weight * signal[static_cast<size_t>(index)];
    }
    return segment;
}

std::complex<double> Transform(const TSegment& segment, double radiansPerSample) {
    // A phasor turned by one sample's step at a time, set afresh from the exact angle now and then so that
    // rounding does not build up over a long segment.
    constexpr int kExactEvery = 512;
    const std::complex<double> step = std::polar(1.0, -radiansPerSample);
    std::complex<double> sum, phasor;
    const int length = static_cast<int>(segment.values.size());
    for (int n = 0; n < length; ++n) {
        if (n % kExactEvery == 0) phasor = std::polar(1.0, -radiansPerSample * (n - segment.origin));
        sum += segment.values[static_cast<size_t>(n)] * phasor;
        phasor *= step;
    }
    return sum;
}
