// Systems with a response known by formula, for the measurements to recover: a biquad (the audio cookbook's
// filters), a whole delay and a gain, run over an excitation sample by sample; and a polynomial distortion.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

namespace synthetic {

struct TBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // a0 = 1

    // H(e^jw) = (b0 + b1 e^-jw + b2 e^-2jw) / (1 + a1 e^-jw + a2 e^-2jw).
    std::complex<double> At(double hz, double rateHz) const {
        const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rateHz), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};

// The cookbook's peaking equaliser: `gainDb` at `hz`, bandwidth set by `q`.
inline TBiquad Peaking(double hz, double q, double gainDb, double rateHz) {
    const double a = std::pow(10.0, gainDb / 40), w = 2 * std::numbers::pi * hz / rateHz;
    const double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
            (1 - alpha / a) / a0};
}

inline TBiquad HighPass(double hz, double q, double rateHz) {
    const double w = 2 * std::numbers::pi * hz / rateHz, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

inline TBiquad LowPass(double hz, double q, double rateHz) {
    const double w = 2 * std::numbers::pi * hz / rateHz, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The biquad, then `delay` samples later, times `gain`, over `input`; as long as the input.
inline std::vector<float> Through(std::span<const float> input, const TBiquad& filter, int delay,
                                  double gain) {
    std::vector<float> output(input.size(), 0.0f);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < input.size(); ++n) {
        const double x = input[n];
        const double y = filter.b0 * x + filter.b1 * x1 + filter.b2 * x2 - filter.a1 * y1 - filter.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        if (n + static_cast<size_t>(delay) < output.size())
            output[n + static_cast<size_t>(delay)] = static_cast<float>(gain * y);
    }
    return output;
}

// x + b x^2 + c x^3 of each sample.
inline std::vector<float> Distorted(std::span<const float> input, double b, double c) {
    std::vector<float> output;
    for (const float sample : input) {
        const double x = sample;
        output.push_back(static_cast<float>(x + b * x * x + c * x * x * x));
    }
    return output;
}

// Degrees apart round the circle.
inline double PhaseDistance(std::complex<double> a, std::complex<double> b) {
    return std::fabs(std::remainder(std::arg(a) - std::arg(b), 2 * std::numbers::pi)) * 180 /
           std::numbers::pi;
}

inline double DbApart(std::complex<double> a, std::complex<double> b) {
    return std::fabs(20 * std::log10(std::abs(a) / std::abs(b)));
}

}  // namespace synthetic
