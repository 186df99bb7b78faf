#include "Deconvolution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "RealTransform.h"

namespace {

// A length that FFTW transforms quickly: a power of two.
int TransformLength(int least) {
    int length = 1;
    while (length < least) length *= 2;
    return length;
}

// 0 inside the band, rising as a raised cosine to 1 an octave outside it (above it, by half the rate if
// that comes sooner): how much of the inverse filter to give up at `hz`.
double OutOfBand(double hz, double lowHz, double highHz, double nyquistHz) {
    constexpr double kTransitionOctaves = 1;
    double x = 0;
    if (hz <= 0) return 1;
    if (hz < lowHz) x = std::log2(lowHz / hz) / kTransitionOctaves;
    if (hz > highHz)
        x = highHz < nyquistHz ? (hz - highHz) / (std::min(nyquistHz, 2 * highHz) - highHz)
                               : std::log2(hz / highHz) / kTransitionOctaves;
    x = std::min(1.0, x);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

}  // namespace

TDeconvolver::TDeconvolver(std::span<const float> excitation, int recordingLength, double rateHz,
                           double lowHz, double highHz)
    : rateHz(rateHz),
      // The linear convolution of a recording with the inverse filter, which reaches back the excitation's
      // length, without wrapping onto itself.
      transform(std::make_unique<RealTransform>(
          TransformLength(recordingLength + 2 * static_cast<int>(excitation.size())))) {
    // The high-pass by the bilinear transform, prewarped.
    const double k = std::tan(std::numbers::pi * 2 * lowHz / rateHz), root2 = std::sqrt(2.0);
    const double norm = 1 / (1 + root2 * k + k * k);
    b0 = norm, b1 = -2 * norm, b2 = norm;
    a1 = 2 * (k * k - 1) * norm, a2 = (1 - root2 * k + k * k) * norm;

    const int points = transform->points;
    std::fill(transform->real, transform->real + points, 0.0);
    std::copy(excitation.begin(), excitation.end(), transform->real);
    transform->Forward();
    const int bins = points / 2 + 1;
    double peakPower = 0;
    for (int bin = 0; bin < bins; ++bin) peakPower = std::max(peakPower, transform->Power(bin));
    // Inside the band the regularisation is far below the excitation's weakest bin (a sweep's falls 3 dB an
    // octave): the inverse is exact there to a part in 10^6. Outside it, the inverse gives way.
    constexpr double kInBand = 1e-10;
    inverseFilter.resize(static_cast<size_t>(bins));
    for (int bin = 0; bin < bins; ++bin) {
        const double hz = bin * rateHz / points;
        const double regularisation =
            peakPower * (kInBand + (1 - kInBand) * OutOfBand(hz, lowHz, highHz, rateHz / 2));
        const std::complex<double> x(transform->spectrum[bin][0], transform->spectrum[bin][1]);
        inverseFilter[static_cast<size_t>(bin)] =
            BandEdgeAt(hz) * std::conj(x) / (std::norm(x) + regularisation) / double(points);
    }
}

TDeconvolver::~TDeconvolver() = default;

int TDeconvolver::Length() const { return transform->points; }

std::complex<double> TDeconvolver::BandEdgeAt(double hz) const {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rateHz), z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

std::vector<double> TDeconvolver::Deconvolve(std::span<const float> recording) {
    const int points = transform->points;
    const size_t used = std::min(recording.size(), static_cast<size_t>(points));
    std::fill(transform->real, transform->real + points, 0.0);
    std::copy(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(used), transform->real);
    transform->Forward();
    for (size_t bin = 0; bin < inverseFilter.size(); ++bin) {
        const std::complex<double> y(transform->spectrum[bin][0], transform->spectrum[bin][1]);
        const std::complex<double> response = y * inverseFilter[bin];
        transform->spectrum[bin][0] = response.real();
        transform->spectrum[bin][1] = response.imag();
    }
    transform->Inverse();
    return std::vector<double>(transform->real, transform->real + points);
}

int ArrivalIndex(std::span<const double> signal, int from, int to) {
    const int peak = PeakIndex(signal, from, to);
    const double half = std::fabs(signal[static_cast<size_t>(peak)]) / 2;
    int arrival = peak;
    while (arrival > from && std::fabs(signal[static_cast<size_t>(arrival - 1)]) >= half) --arrival;
    return arrival;
}

int PeakIndex(std::span<const double> signal, int from, int to) {
    from = std::clamp(from, 0, static_cast<int>(signal.size()));
    to = std::clamp(to, from, static_cast<int>(signal.size()));
    int peak = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(signal[static_cast<size_t>(i)]) > std::fabs(signal[static_cast<size_t>(peak)]))
            peak = i;
    return peak;
}
